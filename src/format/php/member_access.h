#pragma once

// Member access through an object or a class: property fetches, method
// calls, static property fetches and static calls, rebuilt from their parts.
// A line break the source has before the operator is kept (one link per line
// in a fluent chain, each one unit deeper than the expression, not growing);
// a call's arguments go through the argument list printer. A node with a
// comment between its parts is copied as written.

#include <cstdint>
#include <string_view>

#include "ast/node.h"

namespace phpq::format::php {

class FormatState;

void PrintPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view indent);
void PrintMethodCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent);
void PrintStaticPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                              std::string_view indent);
void PrintStaticCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view indent);

// Whether the source holds a line feed in [from, to).
bool LineFeedBetween(std::string_view source, int64_t from, int64_t to);

}  // namespace phpq::format::php
