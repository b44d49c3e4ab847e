#pragma once

// The keys of an array shape while one is typed inside quotes after a
// variable's bracket ($row['na, $_SERVER["HTTP_): the variable's inferred
// shape at that place, else the built-in shape of the superglobal.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/records.h"
#include "types/type.h"

namespace phpq::lsp::completion {

inline constexpr std::string_view kOptionalKeyMark = " (optional)";

struct ShapeKeyPlace {
  int64_t bracket = 0;   // offset of the "["
  std::string variable;  // without "$"
  bool operator==(const ShapeKeyPlace&) const = default;
};

// The variable's type at the offset; absent when none is known.
using VarTypeSource = std::function<types::Type(std::string_view name, int64_t offset)>;

// None when the cursor is not inside a quoted key right after a bracket.
std::optional<ShapeKeyPlace> ShapeKeyContext(std::string_view text, int64_t offset);
// One item per field of the shape, of a nullable's inner type, or of each
// member of a union in turn (duplicates stay); none for other types.
std::vector<CompletionItem> ShapeKeyItemsOfType(const types::Type& type);
// None: no key context, or no shape to offer; completion goes on.
std::optional<std::vector<CompletionItem>> ArrayShapeKeyItems(std::string_view text, int64_t offset,
                                                              const VarTypeSource& source);

}  // namespace phpq::lsp::completion
