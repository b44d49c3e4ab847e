#pragma once

#include "lexer/parse_error.h"

namespace phpq::types {

// A message with an optional position; String() gives "<message> on line N".
using SyntaxError = ::phpq::lexer::ParseError;

}  // namespace phpq::types
