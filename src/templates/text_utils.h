#pragma once

// The word-level helpers every template analysis cuts tag bodies with, and
// the two constant tables they consult. Pure functions; the tables are
// static and read-only, safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::templates {

// The 64 words the scanner classifies as reserved, compared exactly as
// written (TRUE is one, True is not).
std::span<const std::string_view> ReservedWords();
bool IsReservedWord(std::string_view word);

// A PHP method through which application code registers template
// extensions (lower case), and the kind of rule it registers.
struct RegistrationMethod {
  std::string_view method;
  std::string_view kind;  // "filter", "function" or "block"
};
std::span<const RegistrationMethod> RegistrationMethodKinds();

// Space, tab, CR or LF: what separates words inside a tag body.
inline constexpr bool IsWordBreak(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline constexpr bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline constexpr bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Results that are views point into the text given; the text outlives them.

// The first word of a tag body (the directive word), trimmed; empty for a
// blank body.
std::string_view FirstWord(std::string_view body);
// The variable a "set" or "with" body assigns: "$total = 1" gives "total".
std::string_view LeadingVariableName(std::string_view body);
// The loop variables of a "for" body: "key, value in items" gives key, value.
std::vector<std::string_view> LoopVariableNames(std::string_view body);
// The parameter names of a "macro" body: "@card(title, size = 2)".
std::vector<std::string_view> MacroParameterNames(std::string_view body);

// The offset of the first whole-word occurrence of word in text, letters
// compared with ASCII case folding on the text as written (so the offset is
// one of that text); -1 when there is none or the word is empty.
int64_t IndexWholeWord(std::string_view text, std::string_view word);
// The offset of pattern at or after start, or -1; -1 too when start is at or
// past the end, even for an empty pattern.
int64_t IndexFrom(std::string_view buffer, int64_t start, std::string_view pattern);

// The last component of a path written with either separator.
std::string_view BaseName(std::string_view path);
// The form in which two template names compare: trimmed, without a
// namespace prefix and leading "/", lower-cased.
std::string NormalizeTemplateName(std::string_view name);

}  // namespace phpq::templates
