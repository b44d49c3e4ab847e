#pragma once

#include <string_view>

// The fixed texts of type notation, chosen once. Printing, the type-text
// reader, the project cache and the stubs store all depend on them, so they
// must not change without a cache format bump. The reader cuts the shape
// opener as six bytes and the more marker as three.
namespace phpq::types::texts {

inline constexpr std::string_view kEmptyShape = "array{}";
inline constexpr std::string_view kShapeOpener = "array{";  // 6
inline constexpr std::string_view kListSeparator = ", ";
inline constexpr std::string_view kKeySeparator = ": ";
inline constexpr std::string_view kMoreMarker = "...";  // 3; also the variadic marker
inline constexpr std::string_view kUntypedArray = "array";
inline constexpr std::string_view kCallable = "callable";
inline constexpr std::string_view kCallableOpener = "callable(";
inline constexpr std::string_view kUnknown = "unknown";

// The expanded (multi-line) form of a shape.
inline constexpr std::string_view kExpandedOpener = "array{\n";
inline constexpr std::string_view kFieldOpener = "    ";
inline constexpr std::string_view kFieldCloser = ",\n";
inline constexpr std::string_view kExpandedMoreMarker = "    ...\n";

// Reader-only texts.
inline constexpr std::string_view kArraySuffix = "[]";
inline constexpr std::string_view kShapeOpenerB = "list{";             // 5
inline constexpr std::string_view kShapeOpenerC = "non-empty-list{";   // 15
inline constexpr std::string_view kShapeOpenerD = "non-empty-array{";  // 16
inline constexpr std::string_view kListBase1 = "list";
inline constexpr std::string_view kListBase2 = "non-empty-list";
inline constexpr std::string_view kCallableOpener2 = "closure(";
// A field written without a key gets its position in decimal as its key.
inline constexpr std::string_view kKeyQuotes = "'\"";

static_assert(kShapeOpener.size() == 6 && kMoreMarker.size() == 3);
static_assert(kShapeOpenerB.size() == 5 && kShapeOpenerC.size() == 15 &&
              kShapeOpenerD.size() == 16);

}  // namespace phpq::types::texts
