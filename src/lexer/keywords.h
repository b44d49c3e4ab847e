#pragma once

#include <string_view>

#include "lexer/token.h"

namespace phpq::lexer {

// The kind of a keyword (matched in any letter case), or T_STRING. `name`
// holds name bytes only, as the scanner cuts them.
ID KeywordKind(std::string_view name);

}  // namespace phpq::lexer
