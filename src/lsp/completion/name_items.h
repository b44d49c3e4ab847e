#pragma once

// Names while a word is typed outside a member access: namespaces, the
// project's and libraries' classes, functions and constants (with their
// imports), the file's import aliases, language constructs, keywords and,
// inside a class, magic methods; scored for the ranking.

#include <cstdint>
#include <string_view>

#include "lsp/completion/cursor_context.h"
#include "lsp/completion/ranking.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::completion {

inline constexpr std::string_view kParameterHintsTitle = "Trigger Parameter Hints";
inline constexpr std::string_view kParameterHintsCommand = "editor.action.triggerParameterHints";

// Appends to `out`; the cursor's word is not empty.
void NameCompletionItems(const lookups::Document& doc, std::string_view uri, int64_t offset,
                         const CursorContext& cursor, bool label_details, ScoredItems& out);

}  // namespace phpq::lsp::completion
