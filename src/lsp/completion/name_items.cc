/*
 * Collects scored items for a bare or qualified name from several sources in turn. Namespace names
 * come first; a word with a backslash then gets the symbols of that one namespace and the work
 * ends there. A bare word goes on to the project's symbols, the file's renamed imports, constructs
 * and keywords, and magic methods. What a symbol inserts depends on where the cursor stands: on an
 * import line, after `use function` or `use const`, or in ordinary code. The sources append to the
 * same list without sorting it.
 */
#include "lsp/completion/name_items.h"

#include "base/text.h"
#include "lsp/assist/import_context.h"
#include "lsp/completion/completion.h"
#include "lsp/completion/completion_items.h"
#include "lsp/lookups/locations.h"
#include "lsp/lookups/symbol_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/navigation/keyword_items.h"
#include "lsp/projects/namespace_completion.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::completion {
namespace {

using symbols::SymbolKind;

// Values of the Language Server Protocol: the item kind for a class and the insert text format for
// a snippet.
constexpr int64_t kClassKind = 7;
constexpr int64_t kSnippetFormat = 2;

// Keeps methods, properties and other members out of the name lists.
bool IsNameKind(SymbolKind kind) {
  return kind == SymbolKind::kClass || kind == SymbolKind::kInterface ||
         kind == SymbolKind::kTrait || kind == SymbolKind::kEnum || kind == SymbolKind::kFunction ||
         kind == SymbolKind::kConst;
}

bool IsClassLikeKind(SymbolKind kind) {
  return kind == SymbolKind::kClass || kind == SymbolKind::kInterface ||
         kind == SymbolKind::kTrait || kind == SymbolKind::kEnum;
}

Position PositionAt(std::string_view text, int64_t offset) {
  return {LineOf(text, offset), Utf16Column(text, offset)};
}

Command ParameterHints() {
  Command c;
  c.title = std::string(kParameterHintsTitle);
  c.command = std::string(kParameterHintsCommand);
  return c;
}

// Walks outwards from the innermost scope, and the nearest class-like one decides: if it has
// neither a name nor an fqcn the answer is false, even when a named class encloses it.
bool InClass(const lookups::Document& doc, int64_t offset) {
  const auto scope = lookups::ClassScopeAt(doc.project().get(), doc.path(), doc.text(), offset);
  for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
    const symbols::ScopeKind k = s->kind;
    if (k == symbols::ScopeKind::kClass || k == symbols::ScopeKind::kInterface ||
        k == symbols::ScopeKind::kTrait || k == symbols::ScopeKind::kEnum) {
      return !std::string_view(s->name).empty() || !std::string_view(s->fqcn).empty();
    }
  }
  return false;
}

void AppendRanked(navigation::RankedItems ranked, ScoredItems& out) {
  for (navigation::RankedCompletionItem& r : ranked) out.push_back(std::move(r));
}

}  // namespace

void NameCompletionItems(const lookups::Document& doc, std::string_view uri, int64_t offset,
                         const CursorContext& cursor, bool label_details, ScoredItems& out) {
  const lookups::Project* project = doc.project().get();
  if (project == nullptr) return;
  const std::string_view text = doc.text();
  const std::string& path = doc.path();
  const std::string& word = cursor.word;
  const std::string w = base::AsciiLowerText(word);

  for (const projects::NamespaceItem& n : projects::CompleteNamespaceNames(
           project, path, text, offset, word, cursor.word_start, label_details)) {
    out.push_back({CompletionItemForNamespace(n), static_cast<int>(n.score)});
  }

  // A qualified name: the names of the namespace it names, and nothing else.
  if (const size_t last = word.rfind('\\'); last != std::string::npos) {
    // For `Foo\Ba` the qualifier is `Foo\`, the namespace to resolve is `Foo` and the segment is
    // `Ba`. For `\Ba` the namespace part is empty and the leading backslash marks the name as
    // fully qualified.
    const bool fully_qualified = word.starts_with('\\');
    const std::string_view qualifier = std::string_view(word).substr(0, last + 1);
    const std::string namespace_name = projects::ResolveNamespacePrefix(
        project, path, text, offset, std::string_view(word).substr(0, last), fully_qualified);
    const std::string segment = word.substr(last + 1);
    // The range spans the whole typed word, qualifier included, so label, filter text and edit all
    // repeat the qualifier as the user wrote it.
    const Range range{PositionAt(text, cursor.word_start), PositionAt(text, offset)};
    lookups::SymbolListLease buffer;
    *buffer = project->NamespaceSymbolsByPrefix(path, namespace_name, segment, std::move(*buffer));
    const std::string segment_lower = base::AsciiLowerText(segment);
    for (const lookups::SymbolPtr& s : *buffer) {
      if (s == nullptr || !IsNameKind(s->kind)) continue;
      const std::string label = std::string(qualifier).append(s->name);
      ScoredItem scored;
      scored.item = CompletionItemForSymbol(uri, label_details, *s, label, false, offset);
      scored.item.filter_text = label;
      scored.item.text_edit = TextEdit{range, label};
      scored.item.insert_text.clear();
      // Scored by the last segment alone, since the qualifier has already picked the namespace.
      scored.score = lookups::CompletionScore(*s, segment_lower, path, false);
      out.push_back(std::move(scored));
    }
    return;
  }

  const std::optional<navigation::ScanSpan> import_span = navigation::ImportLineSpan(text, offset);
  std::optional<Range> import_range;
  // The range is set exactly when the span is, which is what lets the loop below dereference it
  // after testing only `import_span`.
  if (import_span) {
    import_range = Range{PositionAt(text, import_span->start), PositionAt(text, import_span->end)};
  }
  // `use function` and `use const` name a full name: no call, no import.
  const bool member_import = [&] {
    // Reads backwards from the typed word: in `use function ru` it meets `function`, then `use`. A
    // declaration such as `function ru` fails at the second step.
    const auto [keyword, start] = navigation::WordBeforeOffset(text, cursor.word_start);
    if (keyword != "function" && keyword != "const") return false;
    return navigation::WordBeforeOffset(text, start).first == "use";
  }();
  const Range word_range{PositionAt(text, cursor.word_start), PositionAt(text, offset)};
  const ast::Node* root = doc.root();
  const assist::ImportContext imports =
      root != nullptr ? assist::ImportContextAt(root, offset) : assist::ImportContext{};
  {
    lookups::SymbolListLease buffer;
    *buffer = project->SymbolsByPrefix(path, word, std::move(*buffer));
    for (const lookups::SymbolPtr& s : *buffer) {
      if (s == nullptr || !IsNameKind(s->kind)) continue;
      // Narrows the lookup's result to symbols whose own short name begins with the typed word,
      // ignoring ASCII case.
      if (!base::AsciiLowerText(s->name).starts_with(w)) continue;
      // A symbol with an owner, or without a full name, cannot be the target of an import.
      const bool importable = std::string_view(s->owner_fqcn).empty() && !s->fqcn.empty();
      const bool function_or_const =
          s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kConst;
      // PHP falls back to the global function or constant of a bare name,
      // never to another namespace's: those are written fully qualified, and
      // no import is asked for them.
      const bool needs_import = importable && !import_span && !function_or_const && !member_import;
      ScoredItem scored;
      scored.item = CompletionItemForSymbol(uri, label_details, *s, s->name, needs_import, offset);
      std::string inserted = s->name;
      const std::string_view ns = base::TrimBytes(s->namespace_name, "\\");
      // In namespace `App`, the function `Lib\run` is inserted as `\Lib\run`. One declared in
      // `App` itself stays bare, and so does a global one, whose namespace is empty.
      if (function_or_const && !import_span && !member_import && !ns.empty() &&
          !base::EqualsAsciiFold(ns, imports.namespace_name)) {
        inserted = "\\" + std::string(base::TrimBytes(s->fqcn, "\\"));
        scored.item.insert_text = inserted;
      }
      // A class-like on an import line replaces the whole span with its full name, not just the
      // typed word.
      if (import_span && IsClassLikeKind(s->kind)) {
        scored.item.text_edit = TextEdit{*import_range, s->fqcn};
        scored.item.insert_text.clear();
      }
      // Tested before the function case so that an import gets the plain name and no call snippet:
      // `ru` becomes `Lib\run`, without a leading backslash.
      if (member_import) {
        scored.item.text_edit = TextEdit{word_range, std::string(base::TrimBytes(s->fqcn, "\\"))};
        scored.item.insert_text.clear();
      } else if (s->kind == SymbolKind::kFunction) {
        // The snippet grammar reads a backslash as an escape.
        scored.item.insert_text =
            navigation::CallSnippet(EscapeSnippetOutsideTabStops(inserted), s->params).first;
        scored.item.insert_text_format = kSnippetFormat;
        scored.item.command = ParameterHints();
      }
      scored.score = lookups::CompletionScore(*s, w, path, false);
      out.push_back(std::move(scored));
    }
  }

  // Offers renames only: `use Lib\Foo as Bar` passes, while an alias equal to the short name, in
  // whatever case, is skipped.
  for (const auto& [alias, full] : imports.imports) {
    if (base::EqualsAsciiFold(alias, lookups::ShortName(full))) continue;
    const std::string alias_lower = base::AsciiLowerText(alias);
    if (!alias_lower.starts_with(w)) continue;
    ScoredItem scored;
    const lookups::SymbolPtr s = project->LookupSymbol(full);
    // An alias whose target the project cannot find is still offered, as a plain item shown as a
    // class.
    if (s != nullptr) {
      scored.item = CompletionItemForSymbol(uri, label_details, *s, alias, false, offset);
    } else {
      scored.item.label = scored.item.insert_text = scored.item.filter_text = alias;
      scored.item.kind = kClassKind;
    }
    // With the alias `Bar`, typing `bar` gives 20 and typing `ba` gives 15.
    int match = 0;
    if (alias_lower == w) {
      match = 20;
    } else if (alias_lower.starts_with(w)) {
      match = 15;
    } else if (alias_lower.find(w) != std::string::npos) {
      match = 8;
    }
    // The symbol is scored against an empty word, because the typed text matches the alias and
    // need not resemble the symbol's own name.
    scored.score = match + (s != nullptr ? lookups::CompletionScore(*s, "", path, false) : 0);
    out.push_back(std::move(scored));
  }

  AppendRanked(navigation::KeywordCompletions(word, navigation::ConstructCompletions(word, {})),
               out);
  // Magic method names start with an underscore, so the scope lookup is made only once one is
  // typed.
  if (w.starts_with('_') && InClass(doc, offset)) {
    AppendRanked(navigation::MagicMethodCompletions(word), out);
  }
}

}  // namespace phpq::lsp::completion
