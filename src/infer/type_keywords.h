#pragma once

#include <array>
#include <string_view>

// Fixed texts of type-text resolution, in lower case (they are compared with
// the ASCII-lowered whole text).
namespace phpq::infer::type_keywords {

// Resolve to the current class.
inline constexpr std::string_view kSelf = "self";
inline constexpr std::string_view kStatic = "static";
// Kept as written; "parent" is not resolved to a class.
inline constexpr std::array<std::string_view, 4> kKeptAsWritten = {"void", "mixed", "never",
                                                                   "parent"};
// The further built-in and PHPDoc type names that stay as they are.
inline constexpr std::array<std::string_view, 26> kBuiltinTypes = {"int",
                                                                   "integer",
                                                                   "float",
                                                                   "double",
                                                                   "string",
                                                                   "bool",
                                                                   "boolean",
                                                                   "true",
                                                                   "false",
                                                                   "null",
                                                                   "array",
                                                                   "object",
                                                                   "iterable",
                                                                   "callable",
                                                                   "resource",
                                                                   "list",
                                                                   "non-empty-list",
                                                                   "non-empty-array",
                                                                   "class-string",
                                                                   "numeric-string",
                                                                   "non-empty-string",
                                                                   "literal-string",
                                                                   "positive-int",
                                                                   "array-key",
                                                                   "scalar",
                                                                   "numeric"};

// The pseudo type whose one argument names a class.
inline constexpr std::string_view kClassString = "class-string";
// The built-in function that declares a class alias.
inline constexpr std::string_view kClassAliasFunction = "class_alias";
// The generic base of integer ranges, whose arguments are bounds.
inline constexpr std::string_view kIntRangeBase = "int";
// Openers of array shapes, compared ignoring case.
inline constexpr std::array<std::string_view, 5> kShapeOpeners = {
    "array{", "list{", "non-empty-list{", "non-empty-array{", "object{"};
// Openers of callable signatures, compared ignoring case.
inline constexpr std::array<std::string_view, 2> kCallableOpeners = {"callable(", "closure("};
// Ways `use` statements name what they import other than classes.
inline constexpr std::string_view kUseFunction = "function";
inline constexpr std::string_view kUseConst = "const";

}  // namespace phpq::infer::type_keywords
