#pragma once

#include <string_view>

#include "infer/symbol_source.h"
#include "types/type.h"

namespace phpq::infer {

// The type of a constant's literal value text: null, true and false in any
// case, numeric-string or string for a quoted text, int, float; Unknown for
// anything else (hex, binary and underscore forms included).
types::Type LiteralType(std::string_view text);
// An optional `-`, then an octal form (`0o17`, `017`) or decimal digits.
bool IsIntegerLiteral(std::string_view text);
// An optional `-`, then digits with one `.` or one exponent mark (which may
// carry a sign); at least one of the two.
bool IsFloatLiteral(std::string_view text);
// A text between matching quotes that is an integer or float literal.
bool IsQuotedNumber(std::string_view text);
// A constant's declared type when it has one, else its literal value's.
types::Type ConstantType(const symbols::Symbol& constant);

}  // namespace phpq::infer
