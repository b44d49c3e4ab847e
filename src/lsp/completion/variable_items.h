#pragma once

// Variable names after a typed "$", from the text alone: $this inside a
// class, the superglobals, the file's top-level variables in a `global`
// statement, and every variable of the enclosing function, method or
// closure (those used after the cursor too). Grouped by sortText.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"

namespace phpq::lsp::completion {

inline constexpr std::string_view kSuperglobalDetail = "superglobal";
inline constexpr std::string_view kGlobalDetail = "global";
inline constexpr std::string_view kLocalDetail = "local";

// `prefix` is the typed word without "$", lower-cased; may be empty.
std::vector<CompletionItem> VariableCompletionItems(const lookups::Project* project,
                                                    const std::string& path, std::string_view text,
                                                    int64_t offset, std::string_view prefix,
                                                    bool label_details);

// The byte range whose variables belong to the function, method or closure
// around the offset; the whole text outside of one.
std::pair<int64_t, int64_t> VariableScopeRange(const lookups::Project* project,
                                               const std::string& path, std::string_view text,
                                               int64_t offset);
// The names (without "$") that `global` statements in [start, end) declare.
std::vector<std::string> GlobalStatementNames(std::string_view text, int64_t start, int64_t end);
// The variables (without "$", except `this`) at brace depth 0, each once.
std::vector<std::string> TopLevelVariableNames(std::string_view text);

}  // namespace phpq::lsp::completion
