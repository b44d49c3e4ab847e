#pragma once

// The rename of a local variable: its occurrences in its flow scope (one
// variable across a closure's `use` list or an arrow function's reads), and
// its "$name" mentions on the tagged lines of the enclosing declaration's
// doc comment and of the inline doc comments in its body. A rename started
// on a parameter's mention in a doc comment renames the parameter.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lsp/diagnostics/rename_request.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::diagnostics {

// The edits in the document (each inserting `replacement` after a "$"),
// sorted and unique; none when the flow scope has no occurrence.
std::optional<std::vector<RenameTextEdit>> LocalVariableEdits(const lookups::Document& doc,
                                                              int64_t offset, std::string_view name,
                                                              std::string_view replacement);

// The mentions of "$name" on the lines of a doc comment that hold `tag`
// before them (`any_tag`: either tag), not those of longer names.
// `doc_start` is the comment's offset in `text`.
std::vector<RenameTextEdit> DocCommentVariableEdits(std::string_view text, int64_t doc_start,
                                                    std::string_view doc, std::string_view name,
                                                    std::string_view replacement, bool any_tag);

}  // namespace phpq::lsp::diagnostics
