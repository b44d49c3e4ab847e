/*
 * Turns a cursor position in a PHP document into hover Markdown. FindHover settles which text to
 * read, hands templates to their own hover, refuses inline HTML and waits a bounded time for the
 * project's index. It then runs one Sequence over a Document. Run classifies the place under the
 * cursor. Variables, members and comments get their own lookups, and the rest goes through
 * General, where the order of the steps decides which answer wins. The helpers above Sequence find
 * the declaration a bare name denotes, using the word before it to rule out unfitting kinds.
 */
#include "lsp/hover/hover.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ast/nodes.h"
#include "base/text.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/formatting/template_hover.h"
#include "lsp/hover/construct_hovers.h"
#include "lsp/hover/context_hovers.h"
#include "lsp/hover/hover_texts.h"
#include "lsp/hover/symbol_hover.h"
#include "lsp/hover/type_hover.h"
#include "lsp/log.h"
#include "lsp/lookups/attributes.h"
#include "lsp/lookups/hover_context.h"
#include "lsp/lookups/inline_html.h"
#include "lsp/lookups/name_context.h"
#include "lsp/lookups/ranking.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/marshal.h"
#include "lsp/records.h"
#include "lsp/text_positions.h"
#include "symbols/reference_collector.h"
#include "typecache/cache_records.h"

namespace phpq::lsp::hover {
namespace {

using lookups::Document;
using lookups::HoverContextKind;
using lookups::LookupEnv;
using lookups::ProjectPtr;
using lookups::SymbolList;
using lookups::SymbolListLease;
using lookups::SymbolPtr;
using symbols::SymbolKind;

// How long a hover waits for a project's index before it answers from what
// is indexed.
constexpr std::chrono::seconds kIndexWait{2};

// The backslash counts, so a qualified name is one word, and so do bytes from 0x80, so a UTF-8
// name is not cut in the middle. The cast is needed because isalnum is undefined for negative
// values.
bool IsNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '_' || c == '\\' || u >= 0x80;
}

// The lower-cased word ending before `pos`, blanks skipped; `*start` gets
// its first byte.
std::string WordEndingBefore(std::string_view text, int64_t pos, int64_t* start) {
  // A position past the end is clamped. When a byte such as a comma stands before the blanks, the
  // word is empty and `*start` equals its end.
  int64_t i = std::min<int64_t>(pos, static_cast<int64_t>(text.size()));
  while (i > 0 && std::isspace(static_cast<unsigned char>(text[i - 1])) != 0) --i;
  const int64_t end = i;
  while (i > 0 && IsNameByte(text[i - 1])) --i;
  *start = i;
  return base::AsciiLowerText(text.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
}

// The kind of declaration the word before a name requires.
enum class ExpectedKind { kAny, kClassLike, kFunction, kConstant };

// In `use function foo`, the word before `foo` is "function" and the one before that is "use", so
// a function is expected. In a plain `function foo` declaration the second check fails and the
// result is kAny. The second name in `use A, B` also gives kAny, because the comma ends the
// backward scan.
ExpectedKind KeywordContextAt(std::string_view text, int64_t word_start) {
  int64_t start = 0;
  const std::string word = WordEndingBefore(text, word_start, &start);
  if (word == "new" || word == "use" || word == "catch" || word == "extends" ||
      word == "implements" || word == "instanceof")
    return ExpectedKind::kClassLike;
  if (word == "function" || word == "const") {
    int64_t ignored = 0;
    if (WordEndingBefore(text, start, &ignored) == "use")
      return word == "function" ? ExpectedKind::kFunction : ExpectedKind::kConstant;
  }
  return ExpectedKind::kAny;
}

// A null symbol fits nothing, not even kAny, so callers can pass a lookup's result straight in
// without testing it first.
bool Fits(const SymbolPtr& s, ExpectedKind kind) {
  if (s == nullptr) return false;
  switch (kind) {
    case ExpectedKind::kAny:
      return true;
    case ExpectedKind::kClassLike:
      return s->kind == SymbolKind::kClass || s->kind == SymbolKind::kInterface ||
             s->kind == SymbolKind::kTrait || s->kind == SymbolKind::kEnum ||
             s->kind == SymbolKind::kTypeAlias || s->kind == SymbolKind::kClassAlias;
    case ExpectedKind::kFunction:
      return s->kind == SymbolKind::kFunction;
    case ExpectedKind::kConstant:
      return s->kind == SymbolKind::kClassConst || s->kind == SymbolKind::kConst;
  }
  return false;
}

// The comparison ignores case. A match keeps SymbolAtCursor from looking for a class of that name
// and lets the type hover answer instead.
bool IsScalarTypeName(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "int",    "bool",  "real",     "float",    "double",   "boolean", "integer",
      "string", "array", "object",   "mixed",    "void",     "null",    "never",
      "false",  "true",  "iterable", "callable", "resource", "scalar",  "numeric"};
  const std::string lower = base::AsciiLowerText(word);
  for (std::string_view w : kWords)
    if (lower == w) return true;
  return false;
}

bool InStringLiteral(const Document& doc, int64_t offset) {
  bool inside = false;
  lookups::WalkNodesAround(doc.root(), offset, offset, [&](const ast::Node* n) {
    if (ast::As<ast::ScalarString>(n) != nullptr) inside = true;
    return !inside;
  });
  return inside;
}

// Null when no constant is found at the offset, so callers can keep the candidate they already
// have.
SymbolPtr FirstConstantTarget(const Document& doc, int64_t offset) {
  SymbolListLease list;
  lookups::ConstantTargets(doc, offset, *list);
  return list->empty() ? nullptr : list->front();
}

// The declaration of the file on the request's line whose name is the word;
// a function counts only when the function keyword precedes the name, so
// that a call on a declaration's line is not taken for it.
SymbolPtr DeclarationOnLine(const Document& doc, int64_t line, int64_t word_start,
                            std::string_view name) {
  for (const SymbolPtr& s : lookups::SymbolsOfFile(doc.project().get(), doc.path())) {
    if (s == nullptr || !s->pos || s->pos->StartLine != line + 1) continue;
    if (s->kind == SymbolKind::kProperty || s->kind == SymbolKind::kVar) continue;
    std::string_view own = s->name;
    if (own.starts_with('$')) own.remove_prefix(1);
    if (!base::EqualsAsciiFold(own, name)) continue;
    if (s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod) {
      int64_t ignored = 0;
      // In `function a() { return a(); }` on one line, the second `a` follows "return", so the
      // declaration is passed over for it and the search goes on.
      if (WordEndingBefore(doc.text(), word_start, &ignored) != "function") continue;
    }
    return s;
  }
  return nullptr;
}

// Tries, in order, a built-in of exactly this global name, the project's candidates in this file,
// its candidates in other files, and a built-in found by short name. GlobalNameMatch keeps a
// namespaced built-in that merely ends in the same word from being taken. The project must not be
// null here; FindHover returns before that can happen.
SymbolPtr LookupWithExpectedKind(const Document& doc, std::string_view name, ExpectedKind kind) {
  const auto* project = doc.project().get();
  SymbolPtr s = lookups::LookupBuiltin(doc.env(), project, name);
  if (Fits(s, kind) && GlobalNameMatch(s, name)) return s;
  for (const SymbolPtr& c : project->LookupSymbolByShortNameCandidates(name)) {
    if (c != nullptr && std::string_view(c->file) == doc.path() && Fits(c, kind)) return c;
  }
  for (const SymbolPtr& c : project->LookupSymbolByShortNameCandidates(name)) {
    if (Fits(c, kind)) return c;
  }
  s = lookups::LookupBuiltinByShortName(doc.env(), project, name);
  if (Fits(s, kind) && GlobalNameMatch(s, name)) return s;
  return nullptr;
}

// Only `resolved` loses a leading backslash, as the caller has already stripped it from `name`.
// "Foo" matches "\Foo" and "foo", but not "App\Foo".
bool SameName(std::string_view name, std::string_view resolved) {
  if (resolved.starts_with('\\')) resolved.remove_prefix(1);
  return base::EqualsAsciiFold(name, resolved);
}

// The class-like, function or constant that the name under the cursor
// denotes.
SymbolPtr SymbolAtCursor(const Document& doc, int64_t line, int64_t offset) {
  const std::string_view text = doc.text();
  const auto span = lookups::WordSpanAt(text, offset);
  if (!span) return nullptr;
  const int64_t start = span->start;
  // A word after `$` is a variable and one after `::` is a member. Neither may be looked up as a
  // class, function or constant that happens to share the name.
  if (start >= 1 && text[start - 1] == '$') return nullptr;
  if (start >= 2 && text.substr(start - 2, 2) == "::") return nullptr;
  std::string_view word = text.substr(start, span->end - start);
  const bool fully_qualified = word.starts_with('\\');
  std::string name(fully_qualified ? word.substr(1) : word);
  const ExpectedKind kind = KeywordContextAt(text, start);
  if (IsScalarTypeName(name)) return nullptr;
  const LookupEnv& env = doc.env();
  SymbolListLease scratch;
  // A name with a leading backslash is already complete, so neither the namespace nor the imports
  // are applied to it.
  if (fully_qualified) {
    SymbolPtr s = lookups::LookupSymbolEverywhere(env, doc.project(), doc.path(), name, *scratch);
    return s != nullptr ? lookups::ResolveImportTarget(env, doc.project(), doc.path(), s) : nullptr;
  }
  // Comes before name resolution, so that a name at its own declaration shows that declaration and
  // not another symbol the resolved name would find.
  if (SymbolPtr s = DeclarationOnLine(doc, line, start, name))
    return lookups::ResolveImportTarget(env, doc.project(), doc.path(), s);
  const std::string resolved = lookups::ResolveNameInContext(doc, name, offset);
  Log().debug("hover: {} resolves {} to {}", std::filesystem::path(doc.path()).filename().string(),
              name, resolved);
  const bool constant = lookups::IsConstantContext(doc, offset);
  SymbolPtr candidate;
  if (!resolved.empty()) {
    candidate = lookups::LookupSymbolEverywhere(env, doc.project(), doc.path(), resolved, *scratch);
    if (candidate == nullptr) {
      SymbolPtr b = lookups::LookupBuiltin(env, doc.project().get(), resolved);
      if (Fits(b, kind)) candidate = b;
    }
  }
  if (candidate == nullptr && constant) candidate = FirstConstantTarget(doc, offset);
  // In a constant's place, a function, or a class reached by expanding an unqualified name, is
  // probably the wrong symbol. For example, `FOO` resolved to `App\FOO` may find a class. The
  // constant target replaces it if there is one; otherwise the candidate stays.
  if (candidate != nullptr && constant &&
      ((candidate->kind == SymbolKind::kClass && name.find('\\') == std::string::npos &&
        name != resolved) ||
       candidate->kind == SymbolKind::kFunction)) {
    if (SymbolPtr c = FirstConstantTarget(doc, offset)) candidate = c;
  }
  if (candidate == nullptr && !resolved.empty()) {
    // When `Foo` resolves to `App\Foo` and that is unknown, the search stops here, because a
    // different `Foo` found by short name would mislead. Only a name that resolves to itself goes
    // on to the short-name lookup and to the other projects.
    if (!SameName(name, resolved)) {
      Log().debug("hover: {}: {} resolves to unknown {}",
                  std::filesystem::path(doc.path()).filename().string(), name, resolved);
      return nullptr;
    }
    Log().debug("hover: {}: global name {}", std::filesystem::path(doc.path()).filename().string(),
                name);
    candidate = LookupWithExpectedKind(doc, name, kind);
  }
  // Last, every open project in the registry's order.
  if (candidate == nullptr && !resolved.empty() && env.projects != nullptr) {
    env.projects->registry().ForEach([&](const ProjectPtr& p) {
      // The callback cannot end the iteration, so this check keeps the first fitting symbol from
      // being overwritten by a later project.
      if (candidate != nullptr) return;
      if (SymbolPtr s = p->LookupSymbol(resolved); Fits(s, kind)) candidate = std::move(s);
    });
  }
  if (candidate == nullptr) return nullptr;
  return lookups::ResolveImportTarget(env, doc.project(), doc.path(), candidate);
}

// One hover request over one document. It keeps references to the document and the options, so
// both must outlive it.
class Sequence {
 public:
  Sequence(const Document& doc, int64_t line, int64_t character, int64_t offset,
           const HoverOptions& options)
      : doc_(doc), line_(line), character_(character), offset_(offset), options_(options) {}

  HoverAnswer Run();

 private:
  // A null symbol gives an answer without Markdown. Passing it on to SymbolMarkdown would give an
  // empty string instead, which HoverAnswerJson would send as a result rather than as null.
  HoverAnswer Symbol(const SymbolPtr& s) const {
    if (s == nullptr) return {};
    return {SymbolMarkdown(doc_.env(), doc_.project().get(), s)};
  }
  HoverAnswer General(const lookups::HoverContext& hc);
  HoverAnswer DiagnosticFallback() const;
  bool TypeHoverApplies(const lookups::HoverContext& hc, bool in_string) const;

  const Document& doc_;
  int64_t line_;
  int64_t character_;  // as the request gave it
  int64_t offset_;
  const HoverOptions& options_;
};

// The numbers are the protocol's diagnostic severities. Any other value gives an empty word, and
// the line then starts with the code or the source.
std::string_view SeverityWord(int64_t severity) {
  switch (severity) {
    case 1:
      return "Error";
    case 2:
      return "Warning";
    case 3:
      return "Info";
    case 4:
      return "Hint";
    default:
      return {};
  }
}

// Each part is left out when empty, and a separator is added only after something already written.
// With code `x.y`, source `src` and no known severity, the first line is "`x.y` _src_".
std::string DiagnosticHoverLine(const typecache::CachedDiagnostic& d) {
  std::string out;
  if (const std::string_view word = SeverityWord(d.severity); !word.empty()) {
    out += kSeverityEmphasis;
    out += word;
    out += kSeverityEmphasis;
  }
  if (!d.code.empty()) {
    if (!out.empty()) out.push_back(' ');
    out += "`" + d.code + "`";
  }
  if (!d.source.empty()) {
    if (!out.empty()) out.push_back(' ');
    out += "_" + d.source + "_";
  }
  if (!d.message.empty()) {
    if (!out.empty()) out += kParagraphBreak;
    out += d.message;
  }
  return out;
}

// The diagnostics last published for the file that cover the position,
// both ends inclusive, in their stored order.
HoverAnswer Sequence::DiagnosticFallback() const {
  if (!options_.diagnostic_fallback) return {};
  const auto [list, known] = doc_.project()->DiagnosticsOf(doc_.path());
  // No diagnostics are known for the file, so there is nothing to fall back on.
  if (!known) return {};
  const int64_t character = character_;
  std::string out;
  for (const typecache::CachedDiagnostic& d : list) {
    if (line_ < d.start_line || line_ > d.end_line) continue;
    if (line_ == d.start_line && character < d.start_character) continue;
    if (line_ == d.end_line && character > d.end_character) continue;
    out += DiagnosticHoverLine(d);
    out += kDiagnosticEntrySeparator;
  }
  if (out.empty()) return {};
  return {std::move(out)};
}

HoverAnswer Sequence::Run() {
  const LookupEnv& env = doc_.env();
  const std::function<std::string(const SymbolPtr&)> attribute_text = [&](const SymbolPtr& s) {
    return SymbolMarkdown(env, doc_.project().get(), s);
  };
  // Attributes are tried before the classification, so their answer wins over whatever kind the
  // word would be given.
  if (auto md = lookups::AttributeHoverAt<std::string>(doc_, offset_, attribute_text))
    return {std::move(*md)};
  const lookups::HoverContext hc =
      lookups::ClassifyHoverContext(doc_.project().get(), doc_.path(), doc_.text(), offset_);
  Log().debug("hover context: kind {} word {} {}..{} at {}", static_cast<int>(hc.kind), hc.word,
              hc.start, hc.end, hc.offset);
  switch (hc.kind) {
    case HoverContextKind::kVariable: {
      SymbolPtr d =
          lookups::DeclarationAtCursor(doc_.project().get(), doc_.path(), doc_.text(), offset_);
      // A property's name in its declaration also looks like a variable, so it is caught here and
      // shown as a property. Other declarations go on to the doc tag and then to the variable's
      // type.
      if (d != nullptr && d->kind == SymbolKind::kProperty) return Symbol(d);
      if (auto md = DocTagVariableHover(doc_.text(), line_, hc.word)) return {std::move(*md)};
      return {VariableHover(doc_, offset_, hc.word)};
    }
    // Members, variables and comments end here even without an answer: neither the type hover nor
    // the diagnostics are tried for them.
    case HoverContextKind::kMember:
      return {MemberHover(doc_, hc)};
    case HoverContextKind::kComment:
      return {HoverInComment(doc_, offset_, line_)};
    case HoverContextKind::kNewClass:
      // Without a known class, or for `new static`, this gives nothing and the general sequence
      // takes over.
      if (auto md = NewExpressionMarkdown(doc_, offset_)) return {std::move(*md)};
      return General(hc);
    default:
      return General(hc);
  }
}

HoverAnswer Sequence::General(const lookups::HoverContext& hc) {
  const LookupEnv& env = doc_.env();
  // Runs before the string check, since an include's path is usually a string literal and the name
  // lookups below are skipped inside strings.
  if (auto md = IncludeHover(doc_, offset_)) return {std::move(*md)};
  const bool in_string = InStringLiteral(doc_, offset_);
  if (!in_string) {
    if (hc.kind == HoverContextKind::kKeyword) {
      if (auto md = KeywordHover(doc_.text(), offset_)) return {std::move(*md)};
    }
    SymbolPtr d =
        lookups::DeclarationAtCursor(doc_.project().get(), doc_.path(), doc_.text(), offset_);
    if (d != nullptr) {
      // On an import of a constant, the constant itself is preferred to the `use` entry; without a
      // target the entry is resolved as usual.
      if (d->kind == SymbolKind::kUse && lookups::IsConstantContext(doc_, offset_)) {
        if (SymbolPtr c = FirstConstantTarget(doc_, offset_)) return Symbol(c);
      }
      return Symbol(lookups::ResolveImportTarget(env, doc_.project(), doc_.path(), d));
    }
    // A call is settled here: several targets become a numbered list, one is shown alone, and none
    // leads straight to the diagnostics. The name lookups and the type hover below are not
    // reached.
    if (hc.kind == HoverContextKind::kCall) {
      SymbolListLease targets;
      lookups::FunctionCallTargets(doc_, offset_, *targets);
      if (targets->size() > 1) return {MultiSymbolMarkdown(env, doc_.project().get(), *targets)};
      if (targets->size() == 1) return Symbol(targets->front());
      return DiagnosticFallback();
    }
    const std::string q = lookups::QualifiedNameAt(doc_.text(), offset_);
    if (!q.empty()) {
      SymbolListLease scratch;
      if (SymbolPtr s =
              lookups::LookupSymbolEverywhere(env, doc_.project(), doc_.path(), q, *scratch))
        return Symbol(s);
    }
    if (!hc.word.empty()) {
      // Tried before SymbolAtCursor, so a class name in front of `::` is looked up as a class
      // first.
      if (SymbolPtr s = doc_.project()->ClassBeforeStaticOperator(
              doc_.path(), doc_.text(), static_cast<int32_t>(hc.start), hc.word))
        return Symbol(s);
    }
    if (SymbolPtr s = SymbolAtCursor(doc_, line_, offset_)) return Symbol(s);
  }
  if (TypeHoverApplies(hc, in_string)) {
    if (auto md = TypeAtPositionMarkdown(doc_, offset_)) return {std::move(*md)};
  }
  return DiagnosticFallback();
}

// Names and calls are not typed expressions, except a scalar type word, a
// name inside a string, or a name written fully qualified.
bool Sequence::TypeHoverApplies(const lookups::HoverContext& hc, bool in_string) const {
  // General has already returned for a call outside a string, so from there this line only matters
  // for one inside a string literal.
  if (hc.kind == HoverContextKind::kCall) return false;
  if (hc.kind != HoverContextKind::kName) return true;
  if (in_string || IsScalarTypeName(hc.word)) return true;
  const std::string_view text = doc_.text();
  // The backslash may be part of the word or stand just before it, depending on where the word's
  // range starts.
  return hc.word.starts_with('\\') ||
         (hc.start >= 1 && text[static_cast<size_t>(hc.start - 1)] == '\\');
}

// The file on disk, for a buffer the editor has not yet sent in full.
std::optional<std::string> ReadDiskFile(const std::string& path) {
  // Binary mode keeps line endings as they are on disk, so byte offsets match the file. An empty
  // file gives an empty string, which the caller must test for.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

HoverAnswer FindHover(const LookupEnv& env, const std::string& path, int64_t line,
                      int64_t character, const HoverOptions& options) {
  if (env.projects == nullptr || path.empty()) return {};
  const Text buffer = lookups::ReadDocumentText(env, path);
  if (buffer == nullptr) return {};
  Text text = buffer;
  int64_t offset = OffsetAt(*text, line, character);
  // A position past the end of a stale buffer: the longer file on disk.
  if (line > 0 && offset >= static_cast<int64_t>(text->size())) {
    if (auto disk = ReadDiskFile(path); disk && !disk->empty()) {
      const int64_t disk_offset = OffsetAt(*disk, line, character);
      if (disk_offset < static_cast<int64_t>(disk->size())) {
        text = std::make_shared<const std::string>(std::move(*disk));
        offset = disk_offset;
      }
    }
  }
  // A template is answered by the template hover alone.
  const std::string language = env.documents ? env.documents->LanguageIdOf(path) : std::string();
  if (formatting::IsTemplateDocument(language, path)) {
    const ProjectPtr owner = env.projects->ProjectFor(path);
    return {formatting::TemplateHover(owner.get(), path, *text, offset)};
  }
  if (lookups::IsInInlineHTML(env, path, *text, offset)) return {};
  ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return {};
  // The wait's outcome is not checked: after kIndexWait the hover goes on with an index that may
  // be partial.
  if (!project->IsReady())
    env.projects->WaitProjectReady(project, std::chrono::steady_clock::now() + kIndexWait);
  // Tested after the wait, during which the request may have been cancelled. The flag lets the
  // caller tell this apart from an ordinary empty answer.
  if (env.stop.stop_requested()) return {std::nullopt, true};
  Log().debug("hover {} at {}", path, offset);
  Document doc(env, project, path, *text);
  return Sequence(doc, line, character, offset, options).Run();
}

// Only a missing Markdown value, or a failure to serialise, gives "null". The cancelled flag is
// not written, so a caller that cares must read it from the answer.
std::string HoverAnswerJson(const HoverAnswer& answer) {
  if (!answer.markdown) return "null";
  HoverResult result;
  result.contents.kind = std::string(kMarkdownKind);
  result.contents.value = *answer.markdown;
  auto json = MarshalJSON(result);
  return json ? *json : std::string("null");
}

}  // namespace phpq::lsp::hover
