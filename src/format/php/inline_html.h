#pragma once

#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

// An inline-HTML statement: its text goes to the host stream unchanged.
void PrintInlineHtml(FormatState& state, std::string_view source, const ast::Node* node);

}  // namespace phpq::format::php
