/*
 * Turns a cursor position in a template into a rename target, the edits of a rename, or a list of
 * occurrences. The three requests start in FindAt, which asks the workspace's template index for
 * the symbol at the offset; Related then gathers the visible entries of that kind and name.
 * Entries carry byte offsets and lines counted from 1, so OccurrenceRange converts them against
 * the text of the file they lie in. The request's own text serves for the current path and the
 * caller's reader for other files.
 */
#include "lsp/formatting/template_rename.h"

#include <algorithm>

#include "lsp/document_paths.h"
#include "lsp/formatting/front_texts.h"
#include "lsp/formatting/template_documents.h"
#include "lsp/text_positions.h"
#include "templates/visible.h"

namespace phpq::lsp::formatting {
namespace {

constexpr int kMacroKind = 2;

// The index is held next to the entry so that Related searches the same one the entry was found
// in.
struct Found {
  templates::TemplateIndexPtr index;
  std::string template_name;
  int kind = 0;
  templates::TemplateIndexEntry entry;
};

// None at the first thing lacking: a workspace, an index that names templates, a template name for
// the path, or a symbol at the offset. Callers can therefore rely on all four once they hold a
// result.
std::optional<Found> FindAt(const workspace::Workspace* workspace, std::string_view path,
                            std::string_view text, int64_t offset) {
  if (workspace == nullptr) return std::nullopt;
  Found found;
  found.index = templates::TemplateIndexFor(workspace);
  if (!found.index || templates::TemplateNames(found.index.get()).empty()) return std::nullopt;
  found.template_name = TemplateNameOf(workspace, path);
  if (found.template_name.empty()) return std::nullopt;
  auto [kind, entry] = templates::SymbolAt(found.index.get(), found.template_name, offset, text);
  if (!entry) return std::nullopt;
  found.kind = kind;
  found.entry = std::move(*entry);
  return found;
}

// Bytes from 0x80 up pass, so a UTF-8 letter is accepted byte by byte without decoding. The
// parameter is unsigned because a signed char would make that comparison fail.
bool IsNameByte(unsigned char c, bool first) {
  if (c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && c >= '0' && c <= '9';
}

// Kind 0 looks up variables and 1 blocks; any other value is taken as a macro.
std::vector<templates::TemplateIndexEntry> Related(const Found& found) {
  const templates::TemplateIndex* index = found.index.get();
  switch (found.kind) {
    case 0:
      return templates::FindVisibleVariables(index, found.template_name, found.entry.Name);
    case 1:
      return templates::FindVisibleBlocks(index, found.template_name, found.entry.Name);
    default:
      return templates::FindVisibleMacros(index, found.template_name, found.entry.Name);
  }
}

}  // namespace

Range OccurrenceRange(std::string_view text, const templates::TemplateIndexEntry& occurrence) {
  const int64_t size = static_cast<int64_t>(text.size());
  // The end is clamped against the clamped start, so the span counted below cannot run backwards
  // or leave the text, even when the entry's offsets do not fit it.
  const int64_t start = std::clamp<int64_t>(occurrence.Start, 0, size);
  const int64_t end = std::clamp<int64_t>(occurrence.End, start, size);
  Range r;
  r.start.line = std::max<int64_t>(0, occurrence.Line - 1);
  r.start.character = Utf16Column(text, start);
  r.end.line = r.start.line + std::count(text.begin() + start, text.begin() + end, '\n');
  r.end.character = Utf16Column(text, end);
  // An empty span at character 4 becomes 4 to 5.
  if (r.end.line == r.start.line && r.end.character <= r.start.character) {
    r.end.character = r.start.character + 1;
  }
  return r;
}

std::optional<std::string_view> ValidateTemplateName(std::string_view name) {
  // Has to come first: front() on an empty view is undefined.
  if (name.empty()) return kEmptyNameError;
  if (!IsNameByte(name.front(), true)) return kBadFirstByteError;
  for (unsigned char c : name.substr(1)) {
    if (!IsNameByte(c, false)) return kBadByteError;
  }
  return std::nullopt;
}

std::optional<TemplatePrepareResult> PrepareTemplateRename(const workspace::Workspace* workspace,
                                                           std::string_view path,
                                                           std::string_view text, int64_t offset) {
  const std::optional<Found> found = FindAt(workspace, path, text, offset);
  if (!found) return std::nullopt;
  TemplatePrepareResult result;
  result.range = OccurrenceRange(text, found->entry);
  result.placeholder = (found->kind == kMacroKind ? "@" : "") + found->entry.Name;
  return result;
}

std::optional<WorkspaceEdit> TemplateRename(const workspace::Workspace* workspace,
                                            std::string_view path, std::string_view text,
                                            int64_t offset, std::string_view new_name,
                                            const ReadTextFn& read) {
  const std::optional<Found> found = FindAt(workspace, path, text, offset);
  if (!found) return std::nullopt;
  // PrepareTemplateRename offers a macro as "@" plus its name, so the new name may come back with
  // the sigil, which the validation below would refuse.
  if (found->kind == kMacroKind && new_name.starts_with('@')) new_name.remove_prefix(1);
  if (ValidateTemplateName(new_name)) return std::nullopt;
  const std::vector<templates::TemplateIndexEntry> occurrences = Related(*found);
  if (occurrences.empty()) return std::nullopt;
  WorkspaceEdit edit;
  // Holds failed reads as well, so a file with many occurrences is asked for once.
  std::map<std::string, std::optional<std::string>> texts;
  for (const templates::TemplateIndexEntry& o : occurrences) {
    auto [it, fresh] = texts.try_emplace(o.File);
    if (fresh) {
      if (o.File == path) {
        it->second = std::string(text);
      } else if (read) {
        it->second = read(o.File);
      }
    }
    if (!it->second) continue;
    // A macro call's entry covers its "@": the sigil stays, the name changes.
    templates::TemplateIndexEntry at = o;
    // For "@box" at bytes 10 to 14 the start moves to 11 and the edit replaces "box". A lone "@"
    // is left as it is, since the step would leave an empty span.
    if (found->kind == kMacroKind && at.Start >= 0 &&
        at.Start < static_cast<int64_t>(it->second->size()) && (*it->second)[at.Start] == '@' &&
        at.End > at.Start + 1) {
      ++at.Start;
    }
    auto& list = edit.changes[PathToUri(o.File)];
    if (!list) list.emplace();
    list->push_back({OccurrenceRange(*it->second, at), std::string(new_name)});
  }
  return edit;
}

std::optional<std::vector<Location>> TemplateReferences(const workspace::Workspace* workspace,
                                                        std::string_view path,
                                                        std::string_view text, int64_t offset,
                                                        bool include_declaration,
                                                        const ReadTextFn& read) {
  const std::optional<Found> found = FindAt(workspace, path, text, offset);
  if (!found) return std::nullopt;
  std::vector<Location> out;
  std::map<std::string, std::optional<std::string>> texts;
  for (const templates::TemplateIndexEntry& e : Related(*found)) {
    // Skipped before the text is fetched, so a file that holds nothing but declarations is not
    // read for them.
    if (!include_declaration && e.Kind == templates::EntryKind::kDeclared) continue;
    auto [it, fresh] = texts.try_emplace(e.File);
    if (fresh)
      it->second = e.File == path ? std::optional<std::string>(std::string(text))
                                  : (read ? read(e.File) : std::nullopt);
    if (!it->second) continue;
    out.push_back({PathToUri(e.File), OccurrenceRange(*it->second, e)});
  }
  return out;
}

}  // namespace phpq::lsp::formatting
