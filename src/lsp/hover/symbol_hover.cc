/*
 * Builds the Markdown cards for declarations. AppendSymbolMarkdown writes one card onto the end of
 * a string, and the other builders wrap it: alone, as a numbered list, or as a class followed by
 * its constructor. Because it appends, the callers place the separators between cards themselves.
 */
#include "lsp/hover/symbol_hover.h"

#include "base/text.h"
#include "lsp/hover/hover_texts.h"
#include "lsp/lookups/declaration_text.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/hover_context.h"
#include "lsp/lookups/symbol_texts.h"
#include "symbols/reference_collector.h"

namespace phpq::lsp::hover {
using lookups::SymbolPtr;

// The reader captures the raw store pointer, so it must not be used after the document store is
// gone. Without a store the reader is null.
lookups::FileTextReader OpenDocumentReader(const lookups::LookupEnv& env) {
  if (env.documents == nullptr) return nullptr;
  const DocumentStore* documents = env.documents;
  return [documents](std::string_view path) { return documents->OpenText(path); };
}

void AppendSymbolMarkdown(std::string& out, const lookups::LookupEnv& env,
                          const lookups::Project* project, const symbols::Symbol* symbol) {
  if (symbol == nullptr) return;
  out += kFenceOpen;
  out += lookups::DeclarationText(*symbol);
  // Added before the fence closes, so the inherited templates are highlighted together with the
  // declaration.
  for (const std::string& line : lookups::InheritedTemplateLines(*symbol, project)) {
    out.push_back('\n');
    out += line;
  }
  out += kFenceClose;
  const std::string notice =
      lookups::DeprecationNotice(*symbol, project != nullptr ? project->PHPVersion() : "");
  if (!notice.empty()) {
    out += kSectionSeparator;
    out += notice;
  }
  const std::string doc =
      lookups::DocToMarkdown(lookups::SymbolDocComment(project, *symbol, OpenDocumentReader(env)));
  if (!doc.empty()) {
    out += kSectionSeparator;
    out += doc;
  }
}

std::string SymbolMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                           const SymbolPtr& symbol) {
  std::string out;
  AppendSymbolMarkdown(out, env, project, symbol.get());
  return out;
}

// Two candidates give "**1.**", the first card, a rule, "**2.**" and the second card. The
// paragraph break after each card is needed: a `---` directly below a line of text would turn that
// line into a Markdown heading.
std::string MultiSymbolMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                                const lookups::SymbolList& symbols) {
  std::string out;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) out += kItemSeparator;
    out += kListLead;
    out += std::to_string(i + 1);
    out += kListNumberEnd;
    out += kParagraphBreak;
    AppendSymbolMarkdown(out, env, project, symbols[i].get());
    out += kParagraphBreak;
  }
  out += kListTrailer;
  return out;
}

std::optional<std::string> NewExpressionMarkdown(const lookups::Document& doc, int64_t offset) {
  std::string name =
      lookups::NewExpressionClassAt(doc.project().get(), doc.path(), doc.text(), offset);
  if (name.empty() || doc.root() == nullptr) return std::nullopt;
  // The late-bound class is not known from the text.
  if (base::EqualsAsciiFold(name, "static")) return std::nullopt;
  // The name is resolved at the offset, since the namespace and imports in force depend on the
  // place. If that gives nothing, the written name is used.
  std::string full =
      symbols::ResolveClassNameAtOffset(doc.root(), &doc.project()->Symbols(), name, offset);
  if (full.empty()) full = name;
  // The leading backslash is dropped before the lookups, so the constructor's key reads
  // `App\Foo::__construct`.
  if (full.starts_with('\\')) full.erase(0, 1);
  lookups::SymbolListLease scratch;
  const SymbolPtr cls =
      lookups::LookupSymbolEverywhere(doc.env(), doc.project(), doc.path(), full, *scratch);
  if (cls == nullptr) return std::nullopt;
  const std::string key = full + "::__construct";
  SymbolPtr ctor = doc.project()->LookupSymbol(key);
  if (ctor == nullptr) ctor = lookups::LookupBuiltin(doc.env(), doc.project().get(), key);
  std::string out = SymbolMarkdown(doc.env(), doc.project().get(), cls);
  // A class without a constructor found in the project or the built-ins is shown alone, with no
  // trailing separator.
  if (ctor != nullptr) {
    out += kConstructorSeparator;
    AppendSymbolMarkdown(out, doc.env(), doc.project().get(), ctor.get());
  }
  return out;
}

}  // namespace phpq::lsp::hover
