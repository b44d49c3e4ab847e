#pragma once

// EditorConfig section patterns, matched through a regular expression.

#include <string>
#include <string_view>

namespace phpq::format {

// The regular-expression text of a glob: "**" any text, "*" and "?" within
// one path element, "[...]" a class ("!" negates), "{a,b}" alternatives
// (nested, each part translated alike; numeric ranges are not expanded),
// regex operators escaped.
std::string GlobToRegexp(std::string_view glob);

// Whether the pattern matches the path relative to the EditorConfig file's
// directory. A pattern starting with "/" is anchored there; one without any
// "/" matches in every directory. A pattern whose expression does not
// compile never matches. Compiled expressions are cached by pattern text.
bool GlobMatches(std::string_view pattern, std::string_view relative_path);

}  // namespace phpq::format
