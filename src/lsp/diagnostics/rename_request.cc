/*
 * Answers both halves of a rename: what can be renamed at a cursor, and which edits and file moves
 * a new name leads to. Both halves open the project and the text, then try the same cases in the
 * same order: inline HTML, an import alias, a local variable, and last a symbol from
 * ResolveRenameTarget. Alias and variable edits stay in the one document, while a symbol goes
 * through a plan that can touch several files. Keep the order alike in both halves, or the name
 * offered to the user could differ from the one that is renamed.
 */
#include "lsp/diagnostics/rename_request.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "ast/name_text.h"
#include "ast/node.h"
#include "lsp/diagnostics/rename_aliases.h"
#include "lsp/diagnostics/rename_locals.h"
#include "lsp/diagnostics/rename_texts.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/hover_context.h"
#include "lsp/lookups/inline_html.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/navigation/definition.h"
#include "lsp/navigation/references.h"
#include "lsp/navigation/rename_plan.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {
namespace {

using lookups::Document;
using lookups::SymbolList;
using lookups::SymbolPtr;
using symbols::SymbolKind;

// Neither "$" nor the backslash is a name byte, so a range grown with this test stops at a
// variable's sign and at a namespace separator.
bool IsNameByte(unsigned char c) {
  return c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

int32_t Offset32(int64_t offset) {
  return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
}

RenameAnswer Error(int code, std::string message) {
  RenameAnswer a;
  a.kind = RenameAnswer::Kind::kError;
  a.code = code;
  a.message = std::move(message);
  return a;
}

// For a request that is well formed but cannot be carried out; an unusable new name is reported
// with kRenameInvalidParams instead.
RenameAnswer Failed(std::string message) { return Error(kRenameRequestFailed, std::move(message)); }

// The range comes from the text around `offset`, not from the placeholder, so the two may differ:
// for a variable the range leaves out the "$" that the placeholder shows.
RenameAnswer Prepare(std::string_view text, int64_t offset, std::string placeholder) {
  RenameAnswer a;
  a.kind = RenameAnswer::Kind::kPrepare;
  const NameRange r = NameRangeAt(text, offset);
  a.line = r.line;
  a.start_character = r.start_character;
  a.end_character = r.end_character;
  a.placeholder = std::move(placeholder);
  return a;
}

// Sorts here because the alias edits arrive with the alias itself first, not in document order,
// and because unique only drops neighbouring duplicates.
RenameAnswer Edits(const std::string& path, std::vector<RenameTextEdit> edits) {
  RenameAnswer a;
  a.kind = RenameAnswer::Kind::kEdit;
  std::sort(edits.begin(), edits.end());
  edits.erase(std::unique(edits.begin(), edits.end()), edits.end());
  a.edits.emplace(path, std::move(edits));
  return a;
}

std::string_view WithoutDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Removes repeated texts and sorts the rest, so the message does not depend on the order in which
// the candidates were found.
std::string Joined(std::vector<std::string> texts, std::string_view prefix) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  // insert copies the text into the set, so moving it into `unique` afterwards leaves the set's
  // entry intact.
  for (std::string& t : texts)
    if (seen.insert(t).second) unique.push_back(std::move(t));
  std::sort(unique.begin(), unique.end());
  std::string out(prefix);
  for (size_t i = 0; i < unique.size(); ++i) {
    if (i > 0) out += kAmbiguitySeparator;
    out += unique[i];
  }
  return out;
}

// What a request reads: the project, the document's text and the offset.
struct Setting {
  // Held as the project's own pointer type for the whole request; the views that the callers take
  // of `text` stay valid only while this Setting lives.
  lookups::ProjectPtr project;
  lsp::Text text;
  int64_t offset = 0;
};

// Empty when there is no path, no project for it or no text. The offset is computed last, since it
// needs the text that was read.
std::optional<Setting> Open(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                            int64_t character) {
  if (env.projects == nullptr || path.empty()) return std::nullopt;
  Setting s;
  s.project = env.projects->ProjectFor(path);
  if (s.project == nullptr) return std::nullopt;
  // The wait has a deadline and its outcome is not looked at: when time runs out, the request goes
  // on with whatever the index holds by then.
  if (!s.project->IsReady())
    env.projects->WaitProjectReady(s.project,
                                   std::chrono::steady_clock::now() + navigation::kIndexWait);
  s.text = lookups::ReadDocumentText(env, path);
  if (s.text == nullptr) return std::nullopt;
  s.offset = OffsetAt(*s.text, line, character);
  return s;
}

// The word under the cursor and where it starts; a "$" before it is not
// part of it.
struct Word {
  // False leaves `start` at 0, which is also a real offset, so test this field before using the
  // others.
  bool found = false;
  int64_t start = 0;
  std::string text;
};

Word WordUnder(std::string_view text, int64_t offset) {
  Word w;
  const auto span = lookups::WordSpanAt(text, offset);
  w.text = std::string(lookups::WordAt(text, offset));
  if (!span || w.text.empty()) return w;
  w.found = true;
  w.start = span->start;
  return w;
}

// Tells a plain "$name" from the other things written with a "$": a declaration such as a
// property, and a static access such as "Foo::$bar". Whatever is turned away here goes on to
// ResolveRenameTarget.
bool IsLocalVariable(const Document& doc, const Word& w, int64_t offset) {
  const std::string_view text = doc.text();
  // The check for a start above zero must come first, as the byte before the word is read next.
  if (!w.found || w.start <= 0 || text[static_cast<size_t>(w.start - 1)] != '$') return false;
  if (w.text.find('\\') != std::string::npos) return false;
  lookups::Project* project = doc.project().get();
  if (lookups::DeclarationAtCursor(project, doc.path(), text, offset) != nullptr) return false;
  const std::string source(text);
  // Static members are looked up from the "$", not from the first letter of the word, so the
  // offset has to include the sign.
  const int32_t dollar = Offset32(lookups::WordStartIncludingDollar(text, offset));
  if (project->StaticMemberAt(doc.path(), source, dollar, w.text) != nullptr) return false;
  // Even a single candidate from a class using the trait means a member, not a local variable.
  return project->TraitUserMembersAtStaticOperator(doc.path(), source, dollar, w.text).empty();
}

// The byte columns of a plan turned into UTF-16 ones on each file's text
// (the open buffer, else the file).
std::vector<RenameTextEdit> Utf16Edits(const lookups::LookupEnv& env, const std::string& path,
                                       const std::vector<navigation::RenameEdit>& edits) {
  const lsp::Text text = lookups::ReadDocumentText(env, path);
  std::vector<RenameTextEdit> out;
  for (const navigation::RenameEdit& e : edits) {
    RenameTextEdit t{e.line, e.start_column, e.end_column, e.new_text};
    if (text != nullptr) {
      // A byte column of 3 behind "é$" becomes column 2, as "é" takes two bytes but one UTF-16
      // unit. Columns past the line's end are cut to it; with no text or no such line, the byte
      // columns are kept.
      if (const auto bounds = lookups::LineBounds(*text, e.line)) {
        const int64_t len = bounds->end - bounds->start;
        t.start_character =
            Utf16Column(*text, bounds->start + std::clamp<int64_t>(e.start_column, 0, len));
        t.end_character =
            Utf16Column(*text, bounds->start + std::clamp<int64_t>(e.end_column, 0, len));
      }
    }
    out.push_back(std::move(t));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string_view WithoutLeadingBackslash(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// Builds a symbol by hand, carrying only kind, name and file. It is null unless the offset lies on
// the name of a namespace statement, both ends included; an unnamed "namespace { }" has no name to
// hit.
SymbolPtr NamespaceAt(const Document& doc, int64_t offset) {
  std::string name;
  lookups::WalkNodesAround(doc.root(), offset, offset, [&](const ast::Node* n) {
    const auto* ns = ast::As<ast::StmtNamespace>(n);
    const ast::Position* p =
        ns == nullptr || ns->Name == nullptr ? nullptr : ns->Name->GetPosition();
    if (p == nullptr || offset < p->StartPos || offset > p->EndPos) return true;
    name = ast::NameText(ns->Name);
    return false;
  });
  if (name.empty()) return nullptr;
  symbols::Symbol s;
  s.kind = SymbolKind::kNamespace;
  s.name = s.fqcn = name;
  s.file = doc.path();
  return symbols::Share(std::move(s));
}

}  // namespace

// Grows from the offset to both sides over name bytes. In "$user" offset 3 gives the bytes 1 to 5,
// without the sign; in "App\User" a cursor on the last part covers "User" alone. An offset that
// touches no name gives an empty range at that place.
NameRange NameRangeAt(std::string_view text, int64_t offset) {
  const int64_t size = static_cast<int64_t>(text.size());
  offset = std::clamp<int64_t>(offset, 0, size);
  int64_t start = offset;
  int64_t end = offset;
  while (start > 0 && text[static_cast<size_t>(start - 1)] != '\n' &&
         IsNameByte(static_cast<unsigned char>(text[static_cast<size_t>(start - 1)])))
    --start;
  while (end < size && IsNameByte(static_cast<unsigned char>(text[static_cast<size_t>(end)])))
    ++end;
  return {LineOf(text, offset), Utf16Column(text, start), Utf16Column(text, end)};
}

std::string AmbiguousMemberMessage(const SymbolList& candidates) {
  std::vector<std::string> texts;
  for (const SymbolPtr& s : candidates) {
    if (s == nullptr) continue;
    // The lead is cut from each text before joining, so two candidates that read alike afterwards
    // are listed once.
    std::string t = lookups::DeclarationText(*s);
    if (t.starts_with(kMemberTextLead)) t.erase(0, kMemberTextLead.size());
    texts.push_back(std::move(t));
  }
  return Joined(std::move(texts), kAmbiguousMember);
}

std::string AmbiguousSymbolMessage(const SymbolList& candidates) {
  std::vector<std::string> texts;
  for (const SymbolPtr& s : candidates) {
    if (s == nullptr) continue;
    std::string t = lookups::DeclarationText(*s);
    if (!s->file.empty()) {
      t += kFileOpener;
      // Only the last part of the path is shown, so "src/Model/User.php" appears as "User.php".
      // Equal declarations in files of the same name therefore merge into one entry.
      const std::string_view file = s->file;
      const size_t slash = file.find_last_of('/');
      t += slash == std::string_view::npos ? file : file.substr(slash + 1);
      t += ')';
    }
    texts.push_back(std::move(t));
  }
  return Joined(std::move(texts), kAmbiguousSymbol);
}

// Sets a symbol or a refusal, never both; neither means nothing was found. The lookups run from
// the most specific to the broadest and the first hit ends the search, so moving one changes what
// a cursor stands for.
RenameTarget ResolveRenameTarget(const Document& doc, int64_t line, int64_t offset) {
  (void)line;
  RenameTarget target;
  lookups::Project* project = doc.project().get();
  const std::string_view text = doc.text();
  const Word w = WordUnder(text, offset);
  if (project == nullptr || !w.found) return target;
  const std::string source(text);
  const std::string& path = doc.path();
  const int32_t dollar = Offset32(lookups::WordStartIncludingDollar(text, offset));
  // Refuses only from two candidates up. A single one is not taken here but left to the lookups
  // below.
  if (SymbolList list = project->TraitUserMembersAtStaticOperator(path, source, dollar, w.text);
      list.size() > 1) {
    target.refusal = AmbiguousMemberMessage(list);
    return target;
  }
  if ((target.symbol = project->StaticMemberAt(path, source, dollar, w.text))) return target;
  // Members behind an instance operator have no "$" before the name, so these lookups start at the
  // word itself.
  const int32_t at = Offset32(w.start);
  if (SymbolList list = project->TraitUserMembersAtInstanceOperator(path, source, at, w.text);
      list.size() > 1) {
    target.refusal = AmbiguousMemberMessage(list);
    return target;
  }
  if ((target.symbol = project->MemberAtInstanceOperator(path, source, at, w.text))) return target;
  if ((target.symbol = lookups::DeclarationAtCursor(project, path, text, offset))) return target;
  // A namespace's name: no symbol of the index, refused as a namespace.
  if (SymbolPtr ns = NamespaceAt(doc, offset)) {
    target.symbol = std::move(ns);
    return target;
  }
  // A name written in full.
  if (w.text.find(kQualifiedNameMarker) != std::string::npos) {
    // The name is looked up without its leading backslash, so "\App\User" and "App\User" find the
    // same candidates.
    const std::string_view bare = WithoutLeadingBackslash(w.text);
    SymbolList list;
    // Imports are skipped because they only refer to a class; counting them would make a class
    // that is imported somewhere look ambiguous. With no candidate left, the search goes on below.
    for (const SymbolPtr& s : project->LookupSymbolCandidates(bare))
      if (s != nullptr && !lookups::IsImportKind(s->kind) &&
          std::find(list.begin(), list.end(), s) == list.end())
        list.push_back(s);
    if (list.size() > 1) {
      target.refusal = AmbiguousSymbolMessage(list);
      return target;
    }
    if (list.size() == 1) {
      target.symbol = list.front();
      return target;
    }
  }
  // Calls, names resolved through the file's imports and namespace and the
  // declarations of the cursor's line, as find references reads them.
  lookups::SymbolListLease found;
  navigation::DeclarationsAtCursor(doc, offset, *found);
  SymbolList unique;
  // The same symbol can be reported more than once, and a repeat must not be taken for a second
  // candidate and cause a refusal.
  for (const SymbolPtr& s : *found)
    if (s != nullptr && std::find(unique.begin(), unique.end(), s) == unique.end())
      unique.push_back(s);
  if (unique.size() > 1) {
    target.refusal = AmbiguousSymbolMessage(unique);
  } else if (unique.size() == 1) {
    target.symbol = unique.front();
  }
  return target;
}

RenameAnswer PrepareRenameAt(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                             int64_t character) {
  const auto setting = Open(env, path, line, character);
  if (!setting) return {};
  const std::string_view text = *setting->text;
  const int64_t offset = setting->offset;
  // Checked before any name is looked at, as a word in the page's markup could match a symbol by
  // chance.
  if (lookups::IsInInlineHTML(env, path, text, offset))
    return Failed(std::string(kRenameNotPossible));
  Document doc(env, setting->project, path, text);
  // Comes before the symbol lookup: an alias is renamed within this file, while the class it
  // stands for would be renamed across the project.
  if (const auto alias = FindImportAliasAt(doc, offset))
    return Prepare(text, alias->start_pos, alias->alias);
  const Word w = WordUnder(text, offset);
  if (!w.found) return Failed(std::string(kRenameNotPossible));
  // The placeholder carries the "$" though the range does not. RenameAt accepts the new name with
  // or without the sign.
  if (IsLocalVariable(doc, w, offset)) return Prepare(text, offset, "$" + w.text);
  const RenameTarget target = ResolveRenameTarget(doc, line, offset);
  if (!target.refusal.empty()) return Failed(target.refusal);
  if (target.symbol == nullptr) return Failed(std::string(kNothingToRename) + w.text);
  // Two checks, the symbol itself first and then its references, so the user learns of a refusal
  // before typing a new name. The open documents are passed along for the second one.
  if (auto refused = navigation::CheckRenameTarget(setting->project.get(), target.symbol))
    return Failed(*refused);
  // What the rename would refuse for any new name is refused here already.
  if (auto refused = navigation::CheckRenameReferences(
          setting->project.get(), target.symbol,
          env.documents != nullptr ? env.documents->OpenKeys() : std::vector<std::string>{}))
    return Failed(*refused);
  return Prepare(text, offset, target.symbol->name);
}

RenameAnswer RenameAt(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                      int64_t character, std::string_view new_name) {
  // Lets the user type "$total" or "total" for a variable: both reach the check as "total", and
  // the edits put it behind the existing "$".
  const std::string_view checked = WithoutDollar(new_name);
  // Checked before the project is opened, so a bad name is reported at once, without waiting for
  // the index.
  if (auto bad = navigation::CheckNewName(checked)) return Error(kRenameInvalidParams, *bad);
  const auto setting = Open(env, path, line, character);
  if (!setting) return {};
  const std::string_view text = *setting->text;
  const int64_t offset = setting->offset;
  // Where PrepareRenameAt reports a failure, this and the other cases with nothing to rename
  // return a default answer without a message.
  if (lookups::IsInInlineHTML(env, path, text, offset)) return {};
  Document doc(env, setting->project, path, text);
  if (const auto alias = FindImportAliasAt(doc, offset))
    return Edits(path, ImportAliasEdits(doc, *alias, checked));
  const Word w = WordUnder(text, offset);
  if (!w.found) return {};
  if (IsLocalVariable(doc, w, offset)) {
    auto edits = LocalVariableEdits(doc, offset, w.text, checked);
    if (!edits) return {};
    return Edits(path, std::move(*edits));
  }
  const RenameTarget target = ResolveRenameTarget(doc, line, offset);
  if (!target.refusal.empty()) return Failed(target.refusal);
  if (target.symbol == nullptr) return {};
  // Only a property's name keeps its "$": no class or file gets one.
  const std::string_view planned =
      target.symbol->kind == SymbolKind::kProperty ? new_name : checked;
  const lsp::DocumentStore* documents = env.documents;
  const auto plan = navigation::ComputeRenameEdits(
      setting->project.get(), target.symbol, planned,
      [documents](const std::string& p) -> std::optional<std::string> {
        if (documents == nullptr) return std::nullopt;
        return documents->OpenTextCopy(p);
      },
      documents != nullptr ? documents->OpenKeys() : std::vector<std::string>{});
  if (!plan) return Failed(plan.error().message);
  RenameAnswer a;
  a.kind = RenameAnswer::Kind::kEdit;
  for (const auto& [file, edits] : plan->edits) {
    // The plan counts columns in bytes of each file, so every file is converted against its own
    // text, not the one under the cursor.
    std::vector<RenameTextEdit> converted = Utf16Edits(env, file, edits);
    auto& into = a.edits[file];
    into.insert(into.end(), converted.begin(), converted.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
  }
  // File moves travel beside the edits, which stay keyed by the path the plan lists them under.
  for (const navigation::FileRename& r : plan->renames) a.moves.push_back({r.old_path, r.new_path});
  return a;
}

}  // namespace phpq::lsp::diagnostics
