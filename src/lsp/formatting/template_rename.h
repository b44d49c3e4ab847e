#pragma once

// Rename inside Tessary templates: the name under the cursor found in the
// project's template index, its range and placeholder, and the edits of
// every occurrence across the templates that share it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/records.h"
#include "templates/template_index.h"
#include "workspace/workspace.h"

namespace phpq::lsp::formatting {

struct TemplatePrepareResult {
  Range range;
  std::string placeholder;
};

// The text of a file: the open document's or the disk's; none when it
// cannot be read (its edits are left out).
using ReadTextFn = std::function<std::optional<std::string>(const std::string& path)>;

// None leaves the request to the handler's refusal.
std::optional<TemplatePrepareResult> PrepareTemplateRename(const workspace::Workspace* workspace,
                                                           std::string_view path,
                                                           std::string_view text, int64_t offset);
// None: not a template name here, a refused new name, or no occurrence.
std::optional<WorkspaceEdit> TemplateRename(const workspace::Workspace* workspace,
                                            std::string_view path, std::string_view text,
                                            int64_t offset, std::string_view new_name,
                                            const ReadTextFn& read);

// The locations of every entry of the same kind and name as the one under
// the cursor, declarations only with `include_declaration`; none when the
// index holds no name there (the references request goes its own way).
std::optional<std::vector<Location>> TemplateReferences(const workspace::Workspace* workspace,
                                                        std::string_view path,
                                                        std::string_view text, int64_t offset,
                                                        bool include_declaration,
                                                        const ReadTextFn& read);

// Lines from 0, UTF-16 characters; a range on one line is at least one
// character wide.
Range OccurrenceRange(std::string_view text, const templates::TemplateIndexEntry& occurrence);
// The refusal of a new name; none when it may be used.
std::optional<std::string_view> ValidateTemplateName(std::string_view name);

}  // namespace phpq::lsp::formatting
