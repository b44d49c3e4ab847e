#pragma once

// How a name at a cursor reads in its file: whether PHP takes it as a
// constant there, and the full name the namespace and imports in force give
// it. Hover, definition and completion ask both.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

// A constant fetch, or an import of constants (`use const`), holds the
// offset; false when the document does not parse.
bool IsConstantContext(const Document& doc, int64_t offset);

// The name resolved against the namespace and `use` imports in force at the
// offset, as class names resolve; empty for an empty name, without a
// project or when the document does not parse.
std::string ResolveNameInContext(const Document& doc, std::string_view name, int64_t offset);

}  // namespace phpq::lsp::lookups
