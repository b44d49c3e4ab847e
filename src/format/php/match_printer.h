#pragma once

// `match` on one line or one arm per line (`matchArms`): the subject and the
// arm conditions keep their source text, the results are printed again. A
// match with a comment between its parts is copied as written.

#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintMatch(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view indent);

}  // namespace phpq::format::php
