#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace phpq::types::testing {

// The type texts of the @param, @return and @var tags (and their psalm- and
// phpstan- forms) in the doc comments of PHP source text. A type that spans
// lines inside brackets is joined into one text with the line prefixes
// removed.
std::vector<std::string> DocTypeTexts(std::string_view php_source);

// The distinct doc type texts of every .php file below root, sorted.
std::vector<std::string> DocTypeTextsUnder(const std::string& root);

}  // namespace phpq::types::testing
