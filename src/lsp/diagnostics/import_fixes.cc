/*
 * Builds the code actions that add, remove or organize imports, and decides from the text at the
 * cursor whether looking for them is worthwhile. New imports come from ImportEditFor, which asks
 * the symbols library for a line edit and converts it to the protocol's form. With a single class
 * to import, the undefined-class path puts that edit straight into the action; with several,
 * PickCommand packs the names and their edits into a command's arguments. The appending functions
 * add to the caller's list and leave its earlier actions alone.
 */
#include "lsp/diagnostics/import_fixes.h"

#include <algorithm>
#include <boost/json.hpp>
#include <utility>

#include "base/text.h"
#include "inspect/texts.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/text_positions.h"
#include "symbols/add_import.h"
#include "types/intern.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace texts = inspect::texts;

// Bytes from 0x80 up count as word bytes, so a name with multibyte characters is taken whole.
bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' ||
                        s.front() == '\n' || s.front() == '\f' || s.front() == '\v'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n' || s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// Class aliases count as well, since an import can name them like a class; symbols of kinds not
// listed here are turned down.
bool IsImportableClassLike(symbols::SymbolKind kind) {
  switch (kind) {
    case symbols::SymbolKind::kClass:
    case symbols::SymbolKind::kInterface:
    case symbols::SymbolKind::kTrait:
    case symbols::SymbolKind::kEnum:
    case symbols::SymbolKind::kClassAlias:
      return true;
    default:
      return false;
  }
}

// Command arguments are plain JSON, so the edit is written out by hand here, with the field names
// the protocol uses for a text edit.
boost::json::object EditJson(const TextEdit& e) {
  auto pos = [](const Position& p) {
    boost::json::object o;
    o["line"] = p.line;
    o["character"] = p.character;
    return o;
  };
  boost::json::object range;
  range["start"] = pos(e.range.start);
  range["end"] = pos(e.range.end);
  boost::json::object o;
  o["range"] = std::move(range);
  o["newText"] = e.new_text;
  return o;
}

// Names and edits are parallel arrays: the entry at one index of both belongs to the same
// candidate. With A\Foo importable and B\Foo not, the names are both listed and the edits are a
// one-edit list followed by null.
Command PickCommand(const std::string& uri, std::string_view name, std::string_view text,
                    const ast::Node* root, int64_t offset,
                    const std::vector<symbols::SymbolPtr>& candidates) {
  boost::json::array names;
  boost::json::array edits;
  for (const symbols::SymbolPtr& c : candidates) {
    // A null candidate becomes an empty name, for which ImportEditFor gives no edit, so it still
    // fills its place in both arrays.
    const std::string fqcn = c ? c->fqcn.str() : std::string();
    names.emplace_back(fqcn);
    const std::vector<TextEdit> list = ImportEditFor(text, root, fqcn, offset);
    if (list.empty()) {
      // The null holds the place; leaving it out would shift the edits of the later candidates
      // onto the wrong names.
      edits.emplace_back(nullptr);
    } else {
      boost::json::array one;
      for (const TextEdit& e : list) one.emplace_back(EditJson(e));
      edits.emplace_back(std::move(one));
    }
  }
  boost::json::object args;
  args["uri"] = uri;
  args["bareName"] = name;
  args["candidates"] = std::move(names);
  args["editsPerCandidate"] = std::move(edits);
  Command command;
  command.title = FillText(kImportTitle, {name});
  command.command = std::string(kPickImportCommand);
  command.arguments.emplace_back(std::move(args));
  return command;
}

}  // namespace

TextEdit ToTextEdit(const symbols::LineEdit& e) {
  TextEdit edit;
  edit.range.start = {e.start_line, e.start_character};
  edit.range.end = {e.end_line, e.end_character};
  edit.new_text = e.new_text;
  return edit;
}

std::vector<TextEdit> ToTextEdits(const std::vector<symbols::LineEdit>& edits) {
  std::vector<TextEdit> out;
  out.reserve(edits.size());
  for (const symbols::LineEdit& e : edits) out.push_back(ToTextEdit(e));
  return out;
}

WorkspaceEdit SingleDocumentEdit(const std::string& uri, std::vector<TextEdit> edits) {
  WorkspaceEdit edit;
  edit.changes.emplace(uri, std::move(edits));
  return edit;
}

// Gives one edit or none. A missing tree, an empty name and a refused import all look the same to
// the callers: an empty list.
std::vector<TextEdit> ImportEditFor(std::string_view text, const ast::Node* root,
                                    std::string_view fqcn, int64_t offset) {
  if (root == nullptr || fqcn.empty()) return {};
  const symbols::AddImportResult r = symbols::AddImportEdit(text, root, fqcn, offset);
  if (!r.ok) return {};
  return {ToTextEdit(r.edit)};
}

std::string LineTextAt(std::string_view text, int64_t line) {
  const int64_t start = OffsetAt(text, line, 0);
  if (start >= static_cast<int64_t>(text.size())) return {};
  // The next line's start, found by the line break itself: OffsetAt gives
  // the text's end for a line past the last.
  size_t end = text.find('\n', static_cast<size_t>(start));
  end = end == std::string_view::npos ? text.size() : end;
  std::string_view s = text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The keywords and modifiers are searched for anywhere in the trimmed line, not as whole words, so
// this is a cheap hint and no parse.
bool LooksLikeDeclaration(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return false;
  for (std::string_view k : kDeclarationKeywords)
    if (line.find(k) != std::string_view::npos) return true;
  for (std::string_view k : kDeclarationModifiers)
    if (line.find(k) != std::string_view::npos) return true;
  return false;
}

// Stricter than IsWordByte: ASCII letters, digits and "_" alone, and no digit in front. "Foo2"
// passes; "2Foo", "A\B" and a name with high bytes do not.
bool IsPlainIdentifier(std::string_view text) {
  if (text.empty()) return false;
  auto letter = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Works on the selection, or on the word at the cursor when nothing but blanks is selected. In
// "new Foo;" with the cursor on the ";" at 7, the word before it is taken: it starts at 4 and ends
// at 7, the bytes before it are no variable sign or member operator, and the result is proceed and
// identifier.
CursorName ClassifyCursorName(std::string_view text, const Range& range) {
  const bool declaration = LooksLikeDeclaration(LineTextAt(text, range.start.line));
  const int64_t a = OffsetAt(text, range.start.line, range.start.character);
  const int64_t b = OffsetAt(text, range.end.line, range.end.character);
  // An end before the start counts as an empty selection; without the max the length would wrap
  // round to a huge value.
  std::string_view selection =
      Trim(text.substr(static_cast<size_t>(a), static_cast<size_t>(std::max(a, b) - a)));
  int64_t test = a;
  if (selection.empty()) {
    // The word at the offset: letters, digits, "_", "\" and high bytes; a
    // "$" steps onto the name it starts, a non-word byte takes the word
    // before it.
    const int64_t n = static_cast<int64_t>(text.size());
    auto word = [&](int64_t i) {
      return i >= 0 && i < n &&
             (IsWordByte(static_cast<unsigned char>(text[i])) ||
              text[static_cast<size_t>(i)] == '\\');
    };
    int64_t at = a;
    // For "$foo" with the cursor on the "$", the word starts at 1, and the test of the byte before
    // it then rules out an import.
    if (at < n && text[static_cast<size_t>(at)] == '$' && word(at + 1)) ++at;
    if (!word(at)) {
      if (word(at - 1)) {
        --at;
      } else {
        // No word on either side of the cursor: a line that looks like a declaration is the sole
        // reason left to go on.
        return {declaration, false};
      }
    }
    int64_t s = at, e = at;
    while (word(s - 1)) --s;
    while (word(e)) ++e;
    selection = text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
    test = s;
  }
  // A qualified name is worth the analysis, yet it is no short name that an import could supply.
  if (selection.find('\\') != std::string_view::npos) return {true, false};
  // The selection cannot be empty here: either it held text or the word search found at least one
  // byte.
  if (selection.front() == '$') return {declaration, false};
  bool may_import = test == 0;
  if (!may_import && text[static_cast<size_t>(test - 1)] != '$') {
    // With just one byte in front there is no room for a two-byte operator, and reading from test
    // - 2 would start before the text.
    may_import = test == 1;
    if (!may_import) {
      const std::string_view before = text.substr(static_cast<size_t>(test - 2), 2);
      may_import = std::find(kMemberOperators.begin(), kMemberOperators.end(), before) ==
                   kMemberOperators.end();
    }
  }
  if (!may_import) return {declaration, false};
  const bool identifier = IsPlainIdentifier(selection);
  return {declaration || identifier, identifier};
}

bool IsUnusedImportDiagnostic(const Diagnostic& d) {
  return d.message.starts_with(texts::kUnusedImportPrefix);
}

// Reads the name back out of the message text, so it depends on the wording constants the message
// is built from. The prefix, a kind word and the opening quote must follow each other directly; if
// the closing quote is missing, the rest of the message is taken.
std::optional<std::string> UndefinedClassName(std::string_view message) {
  if (!message.starts_with(texts::kUndefinedClassPrefix)) return std::nullopt;
  std::string_view rest = message.substr(texts::kUndefinedClassPrefix.size());
  for (std::string_view word :
       {texts::kKindClass, texts::kKindInterface, texts::kKindTrait, texts::kKindEnum}) {
    if (!rest.starts_with(word) ||
        !rest.substr(word.size()).starts_with(texts::kUndefinedNameQuote))
      continue;
    std::string_view name = rest.substr(word.size() + texts::kUndefinedNameQuote.size());
    // The name ends at its closing quote.
    if (const size_t quote = name.find('\''); quote != std::string_view::npos)
      name = name.substr(0, quote);
    return std::string(name);
  }
  return std::nullopt;
}

CodeAction RemoveUnusedImportAction(const std::string& uri, const std::vector<TextEdit>& edits,
                                    const std::vector<Diagnostic>& diagnostics) {
  CodeAction action;
  action.title = std::string(kRemoveUnusedImportTitle);
  action.kind = std::string(kQuickFixKind);
  // The action carries just the reports it answers; other diagnostics of the request are left off.
  for (const Diagnostic& d : diagnostics)
    if (IsUnusedImportDiagnostic(d)) action.diagnostics.push_back(d);
  action.edit = SingleDocumentEdit(uri, edits);
  return action;
}

CodeAction OrganizeImportsAction(const std::string& uri, const std::vector<TextEdit>& edits) {
  CodeAction action;
  action.title = std::string(kOrganizeImportsTitle);
  action.kind = std::string(kOrganizeImportsKind);
  action.edit = SingleDocumentEdit(uri, edits);
  return action;
}

// Each name yields an action, even when none of its candidates has an edit. The edits are all
// worked out for the one offset given.
void AppendPickImportActions(const std::string& uri, std::string_view text, const ast::Node* root,
                             int64_t offset, const std::vector<UnresolvedName>& names,
                             std::vector<CodeAction>* out) {
  for (const UnresolvedName& n : names) {
    CodeAction action;
    action.title = FillText(kPickImportTitle, {n.name});
    action.kind = std::string(kQuickFixKind);
    action.command = PickCommand(uri, n.name, text, root, offset, n.candidates);
    out->push_back(std::move(action));
  }
}

// Goes from report to action in steps, and a report that fails one is skipped without ending the
// loop: own source, a readable name, not among the given names, and at least one class-like
// candidate.
void AppendUndefinedClassImports(const std::string& uri, std::string_view text,
                                 const ast::Node* root, const workspace::Workspace& project,
                                 const std::vector<Diagnostic>& diagnostics,
                                 const std::vector<UnresolvedName>& names,
                                 std::vector<CodeAction>* out) {
  for (const Diagnostic& d : diagnostics) {
    if (!IsOwnSource(d)) continue;
    std::optional<std::string> name = UndefinedClassName(d.message);
    if (!name || name->empty()) continue;
    // An import is looked up by the last part: "App\Models\User" becomes "User". A name that ends
    // in a backslash leaves nothing and is skipped below.
    if (const size_t slash = name->rfind('\\'); slash != std::string::npos)
      *name = name->substr(slash + 1);
    if (name->empty()) continue;
    const std::string lower = types::LowerText(*name);
    // PHP class names ignore case, so "user" and "User" count as the same name here.
    if (std::any_of(names.begin(), names.end(),
                    [&](const UnresolvedName& u) { return types::LowerText(u.name) == lower; }))
      continue;
    std::vector<symbols::SymbolPtr> candidates;
    for (const symbols::SymbolPtr& c : project.LookupSymbolByShortNameCandidates(*name))
      if (c != nullptr && IsImportableClassLike(c->kind)) candidates.push_back(c);
    if (candidates.empty()) continue;
    // The place of the report, not of the cursor, decides which namespace receives the import.
    const int64_t offset = OffsetAt(text, d.range.start.line, d.range.start.character);
    CodeAction action;
    action.kind = std::string(kQuickFixKind);
    action.diagnostics.push_back(d);
    if (candidates.size() == 1) {
      std::vector<TextEdit> edits = ImportEditFor(text, root, candidates.front()->fqcn, offset);
      // Nothing to insert (already imported, the file's own namespace): no
      // action that would do nothing.
      if (edits.empty()) continue;
      action.title = FillText(kImportTitle, {*name});
      action.edit = SingleDocumentEdit(uri, std::move(edits));
    } else {
      action.title = FillText(kPickImportTitle, {*name});
      // Several candidates mean a choice, so the action carries a command in place of an edit, and
      // candidates without an edit stay in it as null.
      action.command = PickCommand(uri, *name, text, root, offset, candidates);
    }
    out->push_back(std::move(action));
  }
}

}  // namespace phpq::lsp::diagnostics
