#pragma once

// Fixed texts of the declaration collector that PHP itself does not spell
// out for us; stored Symbols depend on them.

#include <array>
#include <string_view>

namespace phpq::symbols::decl_texts {

// The words PHP reserves as type names; a hint spelled as one of them is
// kept as written instead of being resolved as a class.
inline constexpr std::array<std::string_view, 17> kReservedTypeWords = {
    "int",   "float",    "bool",   "string", "true",     "false", "null",   "void",   "never",
    "mixed", "iterable", "object", "array",  "callable", "self",  "parent", "static",
};

// A native hint so broad that any narrower doc type is the better type.
inline constexpr std::string_view kBroadNativeKeyword = "mixed";

// Stub attribute names, matched against the last segment of the name.
inline constexpr std::string_view kAttrArrayShape = "ArrayShape";
inline constexpr std::string_view kAttrDeprecated = "Deprecated";
inline constexpr std::string_view kAttrTentativeType = "TentativeType";
inline constexpr std::string_view kAttrReturnTypeWillChange = "ReturnTypeWillChange";
inline constexpr std::string_view kAttrAllowDynamicProperties = "AllowDynamicProperties";
inline constexpr std::string_view kAttrLanguageLevelTypeAware = "LanguageLevelTypeAware";
inline constexpr std::string_view kAttrElementAvailable = "PhpStormStubsElementAvailable";

// Argument names of those attributes.
inline constexpr std::string_view kArgDefault = "default";
inline constexpr std::string_view kArgFrom = "from";
inline constexpr std::string_view kArgTo = "to";
inline constexpr std::string_view kArgReason = "reason";
inline constexpr std::string_view kArgMessage = "message";
inline constexpr std::string_view kArgSince = "since";

// A deprecation without a known version.
inline constexpr std::string_view kNoVersion = "-";

// The properties PHP gives every enum case.
inline constexpr std::string_view kEnumNameProperty = "name";
inline constexpr std::string_view kEnumValueProperty = "value";

// Anonymous classes: prefix, hash of the path in hex, "_", start offset.
inline constexpr std::string_view kAnonymousClassPrefix = "class@anonymous#";

// The constant folder's function and magic constants.
inline constexpr std::string_view kDirnameFunction = "dirname";
inline constexpr std::string_view kMagicDir = "__DIR__";
inline constexpr std::string_view kMagicFile = "__FILE__";

}  // namespace phpq::symbols::decl_texts
