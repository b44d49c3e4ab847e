/*
 * Turns the import organiser's line edits for one document into a workspace change keyed by that
 * document's URI. The request finds the project, reads and parses the text, then hands the tree to
 * the organiser with a lookup that asks the project's index first and the built-in one second. A
 * step that yields nothing ends the request with an empty change.
 */
#include "lsp/navigation/organize_imports_request.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lsp/document_paths.h"
#include "types/intern.h"

namespace phpq::lsp::navigation {

symbols::SymbolPtr IndexImportCandidates::Lookup(std::string_view fqcn) const {
  symbols::SymbolPtr found = index_.Lookup(fqcn);
  // The built-in index is asked only on a miss, so a polyfill in the project hides the built-in
  // class of its name.
  if (found == nullptr && builtins_ != nullptr) found = builtins_->Lookup(fqcn);
  return found;
}

std::vector<symbols::SymbolPtr> IndexImportCandidates::ShortNameCandidates(
    std::string_view short_name) const {
  symbols::SymbolList found = index_.AppendByShortName(short_name, {});
  if (builtins_ == nullptr) return found;
  // A project's own declaration of a built-in name (a polyfill) is listed
  // once.
  for (const symbols::SymbolPtr& b : builtins_->AppendByShortName(short_name, {})) {
    // Names are compared lower-cased, so `Str\Foo` and `str\foo` count as one. `found` grows in
    // this loop, so built-ins added earlier are compared as well.
    const bool listed = std::any_of(found.begin(), found.end(), [&](const symbols::SymbolPtr& s) {
      return s != nullptr && b != nullptr && types::LowerText(s->fqcn) == types::LowerText(b->fqcn);
    });
    if (!listed) found.push_back(b);
  }
  return found;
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
  const auto builtins = lookups::BuiltinIndex(env, project.get());
  // Borrows both indexes: `project` and `builtins` must stay alive until the organiser returns.
  const IndexImportCandidates candidates(project->Symbols(), builtins.get());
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
