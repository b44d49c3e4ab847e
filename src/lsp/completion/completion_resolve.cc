#include "lsp/completion/completion_resolve.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "lsp/completion/completion_items.h"
#include "lsp/document_paths.h"
#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/ranking.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/text_positions.h"
#include "symbols/add_import.h"
#include "symbols/import_statements.h"

namespace phpq::lsp::completion {
namespace {

using symbols::SymbolKind;

constexpr std::string_view kMarkdown = "markdown";

Position PositionAt(std::string_view text, int64_t offset) {
  return {LineOf(text, offset), Utf16Column(text, offset)};
}

TextEdit ToTextEdit(const symbols::LineEdit& e) {
  return TextEdit{Range{{e.start_line, e.start_character}, {e.end_line, e.end_character}},
                  e.new_text};
}

// The namespace a class name is in: the name without its last segment.
std::string_view NamespaceOf(std::string_view fqcn) {
  fqcn = base::TrimBytes(fqcn, "\\");
  const size_t last = fqcn.rfind('\\');
  return last == std::string_view::npos ? std::string_view() : fqcn.substr(0, last);
}

// The import of the class at the item's offset: on an import line the full
// name replaces the typed one; elsewhere the use statement goes with the
// item, and the item inserts the name the statement makes usable.
void AddImport(const lookups::LookupEnv& env, const lookups::ProjectPtr& project,
               const std::string& path, const symbols::Symbol& symbol, int64_t offset,
               CompletionItem& item) {
  const Text text = lookups::ReadDocumentText(env, path);
  if (text == nullptr) return;
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text->size()));
  if (const std::optional<navigation::ScanSpan> span = navigation::ImportLineSpan(*text, offset)) {
    item.text_edit = TextEdit{Range{PositionAt(*text, span->start), PositionAt(*text, span->end)},
                              std::string(base::TrimBytes(symbol.fqcn, "\\"))};
    item.insert_text.clear();
    return;
  }
  const lookups::Document doc(env, project, path, *text);
  const ast::Node* root = doc.root();
  if (root == nullptr) return;
  // A class of the namespace the cursor is in is named without an import;
  // importing it would only add a statement, or an alias for a class the
  // file declares itself.
  const std::vector<symbols::NamespaceSection> sections = symbols::NamespaceSections(root);
  const symbols::NamespaceSection* section = symbols::SectionAt(sections, offset);
  if (section == nullptr ||
      base::EqualsAsciiFold(NamespaceOf(symbol.fqcn), base::TrimBytes(section->name, "\\")))
    return;
  const symbols::AddImportResult added = symbols::AddImportEdit(*text, root, symbol.fqcn, offset);
  if (!added.ok) return;
  item.additional_text_edits = {ToTextEdit(added.edit)};
  if (!added.alias.empty() && added.alias != symbol.name) item.insert_text = added.alias;
}

}  // namespace

CompletionItem ResolveCompletionItem(const lookups::LookupEnv& env, CompletionItem item) {
  const std::optional<CompletionItemData> data = DecodeCompletionData(item.data.bytes);
  if (!data || env.projects == nullptr) return item;
  const std::string path = UriToPath(data->uri);
  if (path.empty()) return item;
  const lookups::ProjectPtr project = env.projects->ProjectFor(path);
  if (project == nullptr) return item;
  const lookups::SymbolPtr symbol =
      lookups::LookupSymbolWithKey(env, project, path, data->fqcn, data->candidate_key);
  if (symbol == nullptr) return item;

  if (!item.documentation) {
    std::string markdown = lookups::DocToMarkdown(
        lookups::SymbolDocComment(project.get(), *symbol, lookups::FileTextReader{}));
    if (!markdown.empty()) item.documentation = MarkupContent{std::string(kMarkdown), markdown};
  }

  // Functions and constants are never imported: the bare name of another
  // namespace's would call the global one, or none.
  if (data->needs_import && item.additional_text_edits.empty() &&
      symbol->kind != SymbolKind::kFunction && symbol->kind != SymbolKind::kConst) {
    AddImport(env, project, path, *symbol, data->offset, item);
  }
  return item;
}

}  // namespace phpq::lsp::completion
