#pragma once

#include <string_view>

// The fixed texts of type notation, chosen once, here. Printing and the
// type-text reader share them, and the project cache, the stubs store and
// every module that shows types depend on them: changing one changes stored
// and shown texts, so it needs a cache format bump.
//
// The notations are the ones PHPDoc users already write. Texts the reader
// compares "without regard to case" are matched against the ASCII-lowered
// text, so they are kept in lower case here ("closure(" also matches the
// usual "Closure(").
namespace phpq::types::texts {

// --- Printed and read -------------------------------------------------------

// The whole text of a sealed shape without fields.
inline constexpr std::string_view kEmptyShape = "array{}";
// First part of a shape with fields; the reader cuts it as six bytes and
// compares it without regard to case.
inline constexpr std::string_view kShapeOpener = "array{";
// Between shape fields, callable parameters and the arguments of a generic
// from the fourth on (the first three always take ", ").
inline constexpr std::string_view kListSeparator = ", ";
// Between a shape key (and its "?") and the field type.
inline constexpr std::string_view kKeySeparator = ": ";
// A shape's unsealed marker; the reader also strips it from the end of a
// callable parameter (variadic) and cuts it as three bytes.
inline constexpr std::string_view kMoreMarker = "...";
// An array with no usable element type; as a generic base ("array<...>") it
// makes the reader build an array.
inline constexpr std::string_view kUntypedArray = "array";
// A callable without parameters.
inline constexpr std::string_view kCallable = "callable";
// First part of a callable with parameters, up to the first parameter; the
// reader compares it without regard to case.
inline constexpr std::string_view kCallableOpener = "callable(";
// The unknown type, and an untyped callable parameter.
inline constexpr std::string_view kUnknown = "unknown";

// --- The expanded (multi-line) shape of editing assistance ------------------

inline constexpr std::string_view kExpandedOpener = "array{\n";
// Before each field, and after it.
inline constexpr std::string_view kFieldOpener = "    ";
inline constexpr std::string_view kFieldCloser = ",\n";
// The unsealed marker on a line of its own.
inline constexpr std::string_view kExpandedMoreMarker = "    ...\n";

// --- Read only --------------------------------------------------------------

// At the end of a text: an array of the text before it (two bytes).
inline constexpr std::string_view kArraySuffix = "[]";
// Further shape openers B, C and D (five, fifteen and sixteen bytes),
// compared without regard to case; all read as the same kind of shape.
inline constexpr std::string_view kShapeOpenerB = "list{";
inline constexpr std::string_view kShapeOpenerC = "non-empty-list{";
inline constexpr std::string_view kShapeOpenerD = "non-empty-array{";
// Generic bases (compared lower-cased) that make "X<T, ...>" an array of T.
inline constexpr std::string_view kListBase1 = "list";
inline constexpr std::string_view kListBase2 = "non-empty-list";
// The second beginning of callable notation, compared without regard to case.
inline constexpr std::string_view kCallableOpener2 = "closure(";
// Characters trimmed from both ends of a written shape key.
inline constexpr std::string_view kKeyQuotes = "'\"";
// The positional-key format: a field written without a key gets its
// position (from 0) in plain decimal as its key, so that it prints without
// a key again.

static_assert(kShapeOpener.size() == 6 && kMoreMarker.size() == 3);
static_assert(kArraySuffix.size() == 2);
static_assert(kShapeOpenerB.size() == 5 && kShapeOpenerC.size() == 15 &&
              kShapeOpenerD.size() == 16);

}  // namespace phpq::types::texts
