#pragma once

// Hover over PHP documents: the cursor's position turned into an offset,
// inline HTML refused, what stands under the cursor classified, then a fixed
// sequence of lookups until one of them gives Markdown.

#include <cstdint>
#include <optional>
#include <string>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::hover {

struct HoverOptions {
  // The diagnostics at the position as the last resort.
  bool diagnostic_fallback = true;
};

struct HoverAnswer {
  // The Markdown shown; none: the answer is null.
  std::optional<std::string> markdown;
  bool cancelled = false;
};

// The answer for a protocol position of the document at `path`.
HoverAnswer FindHover(const lookups::LookupEnv& env, const std::string& path, int64_t line,
                      int64_t character, const HoverOptions& options);

// The result as the server sends it: a HoverResult with `contents` only, or
// null.
std::string HoverAnswerJson(const HoverAnswer& answer);

}  // namespace phpq::lsp::hover
