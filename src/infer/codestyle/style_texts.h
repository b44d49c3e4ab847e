/*
 * Gives the code-style scan and fixer their shared rule codes, messages, fix titles and small
 * pieces of PHP text. The table at the end ties a code to its texts, and the lookup functions walk
 * it row by row and compare whole codes. All views refer to string literals, so they stay valid
 * for the whole run and nothing here allocates.
 */
#pragma once

// The fixed texts of the code-style rules.

#include <string_view>

namespace phpq::infer::codestyle {

inline constexpr std::string_view kCF001 = "CF001";
inline constexpr std::string_view kCF002 = "CF002";
inline constexpr std::string_view kCF003 = "CF003";
inline constexpr std::string_view kCF004 = "CF004";
inline constexpr std::string_view kCF005 = "CF005";
inline constexpr std::string_view kCF006 = "CF006";
inline constexpr std::string_view kCF007 = "CF007";
inline constexpr std::string_view kCF011 = "CF011";
inline constexpr std::string_view kCF012 = "CF012";
// Differs from kCF012 in the suffix alone. Codes are compared whole, so a fix request for one of
// the two does not match the other.
inline constexpr std::string_view kCF012b = "CF012b";
inline constexpr std::string_view kCF020 = "CF020";
inline constexpr std::string_view kCF032 = "CF032";
inline constexpr std::string_view kInlineReturn = "CF040";
inline constexpr std::string_view kTrailingReturn = "CF041";

inline constexpr std::string_view kCoalesce = "??";
inline constexpr std::string_view kCoalesceAssign = "?\?=";
// The leading blank belongs to the text: put straight after $x it gives "$x === null".
inline constexpr std::string_view kStrictNullSuffix = " === null";
inline constexpr std::string_view kReturnClose = ");";
inline constexpr std::string_view kStaticPrefix = "static ";
inline constexpr std::string_view kArrowKeyword = "fn";
inline constexpr std::string_view kReturnTypeSeparator = ": ";
inline constexpr std::string_view kArrow = " => ";
inline constexpr std::string_view kCountFunction = "count";
// Space, tab, carriage return and line feed; a trim with this set leaves other control bytes in
// place.
inline constexpr std::string_view kTrimSet = " \t\r\n";
// Single-quoted text holding one of these would change meaning inside
// double quotes.
inline constexpr std::string_view kBarredInInterpolation = "\\$\"{";

// An empty message is allowed for a rule that passes its own text to Report. The fields are views,
// so a new row needs text that outlives the table, as a literal does.
struct StyleRule {
  std::string_view code;
  std::string_view message;
  std::string_view fix_title;  // empty: "Fix: " + message
};

// One row per code; CF004's message is built around its two operators.
inline constexpr StyleRule kStyleRules[] = {
    {kCF001, "Use the short array syntax [] instead of array()", "Convert array() to []"},
    {kCF002, "The isset() ternary can be written with the ?? operator",
     "Use ?? instead of isset() ternary"},
    {kCF003, "is_null() can be written as a strict comparison with null",
     "Replace is_null() with === null"},
    {kCF004, "", "Use strict null comparison"},
    {kCF005,
     "count() > 0 can be written as !empty() (risky: differs for Countable objects and "
     "values that are not countable)",
     ""},
    {kCF006, "The null-check ternary can be written with the ?? operator",
     "Use ?? instead of null check"},
    {kCF007, "The assignment can use the ?\?= operator", "Use ?\?= operator"},
    {kCF011, "The else is redundant after a return", "Remove redundant else"},
    {kCF012, "The ternary giving true and false can be simplified", "Simplify ternary expression"},
    {kCF012b, "The if/else returning true and false can be one return",
     "Simplify if/else to return expression"},
    {kCF020, "The concatenation can be written as string interpolation",
     "Convert concatenation to interpolation"},
    {kCF032, "The closure can be an arrow function", "Convert to arrow function"},
    {kInlineReturn, "The variable is returned right after its assignment: return the value", ""},
    {kTrailingReturn, "The return at the end of the function is redundant", ""},
};

}  // namespace phpq::infer::codestyle
