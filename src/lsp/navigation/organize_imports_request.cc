#include "lsp/navigation/organize_imports_request.h"

#include <utility>
#include <vector>

#include "lsp/document_paths.h"

namespace phpq::lsp::navigation {

symbols::SymbolPtr IndexImportCandidates::Lookup(std::string_view fqcn) const {
  return index_.Lookup(fqcn);
}

std::vector<symbols::SymbolPtr> IndexImportCandidates::ShortNameCandidates(
    std::string_view short_name) const {
  return index_.AppendByShortName(short_name, {});
}

WorkspaceEdit OrganizeDocumentImports(const lookups::LookupEnv& env, const std::string& path) {
  WorkspaceEdit result;
  if (env.stop.stop_requested() || env.projects == nullptr) return result;
  const lookups::ProjectPtr project = env.projects->ProjectFor(path);
  if (!project) return result;
  const Text text = lookups::ReadDocumentText(env, path);
  if (!text) return result;
  const parsecache::ParsedFilePtr parsed = lookups::ParseDocument(project.get(), path, *text);
  // Imports are never reorganised in a document that does not parse
  // cleanly: the organiser would drop what it cannot see.
  if (parsed == nullptr || parsed->root == nullptr || !parsed->errors.empty()) return result;
  const IndexImportCandidates candidates(project->Symbols());
  const symbols::OrganizeResult organized =
      symbols::OrganizeImports(*text, parsed->root, &candidates);
  if (organized.edits.empty()) return result;
  std::vector<TextEdit> edits;
  edits.reserve(organized.edits.size());
  for (const symbols::LineEdit& e : organized.edits) {
    TextEdit edit;
    edit.range.start = {e.start_line, e.start_character};
    edit.range.end = {e.end_line, e.end_character};
    edit.new_text = e.new_text;
    edits.push_back(std::move(edit));
  }
  result.changes.emplace(PathToUri(path), std::move(edits));
  return result;
}

}  // namespace phpq::lsp::navigation
