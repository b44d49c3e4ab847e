#pragma once

// The two checks that read a document's text and include records rather
// than its tree: "<?php" glued to what follows (PHP takes it for HTML), and
// includes whose target the index could not work out.

#include <functional>
#include <string_view>
#include <vector>

#include "includes/include_info.h"
#include "inspect/settings.h"
#include "lsp/diagnostics/document_diagnostic.h"

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kInvalidOpenTagCode = "InvalidPHPOpenTag";
inline constexpr std::string_view kInvalidOpenTagMessage =
    "Invalid PHP open tag '<?php': expected a space, tab, or newline after '<?php'. PHP treats "
    "this as HTML.";
inline constexpr std::string_view kDynamicIncludeCode = "DynamicInclude";
inline constexpr std::string_view kDynamicIncludeDefaultMessage =
    "The target of this include can not be determined statically";
// At most this many open-tag reports per document.
inline constexpr int kMaxOpenTagReports = 8;

// The length of the open tag at `i` ("<?=" 3, "<?php" followed by a blank
// or the end 5), else 0.
int ValidOpenTagLength(std::string_view text, int64_t i);

// Appends a warning for each "<?php" in HTML that is glued to the next
// byte, after a blank, a ">" or at the start; `config` may be null.
void CheckOpenTags(std::string_view text, const inspect::InspectionSettings* config,
                   std::vector<DocumentDiagnostic>* out);

// True when the include expression at the byte offset resolves after all.
using IncludeResolver = std::function<bool(int32_t offset)>;

// Appends one report per dynamic include of `record` that `resolver` (may
// be empty) does not resolve; `record` and `config` may be null.
void CheckDynamicIncludes(const includes::IncludeInfo* record, std::string_view text,
                          const IncludeResolver& resolver,
                          const inspect::InspectionSettings* config,
                          std::vector<DocumentDiagnostic>* out);

}  // namespace phpq::lsp::diagnostics
