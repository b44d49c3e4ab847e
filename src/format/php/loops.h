#pragma once

// The loops with both a brace and an alternative syntax (foreach, for,
// while) and the switch statement with its case and default clauses.

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

void PrintForeachStatement(FormatState& state, std::string_view source, const ast::Node* node);
void PrintForStatement(FormatState& state, std::string_view source, const ast::Node* node);
void PrintWhileStatement(FormatState& state, std::string_view source, const ast::Node* node);

// The for header from the keyword through ")", without indentation: each
// part's expressions as written, joined by commas, the parts by semicolons.
std::string ForHeader(const FormatState& state, std::string_view source, const ast::Node* node);

void PrintSwitchStatement(FormatState& state, std::string_view source, const ast::Node* node);
// The clause labels at `indentation` (one unit deeper by indentSwitchCase)
// and each clause's statements over its stretch of source, which ends
// where the next clause begins; `list_end` ends the last one. Comments
// from `lead_from` (after the opening brace or colon; -1: none) to the
// first clause come before it at the labels' indentation.
void PrintSwitchClauses(FormatState& state, std::string_view source, const ast::NodeList& clauses,
                        std::string_view indentation, int64_t list_end, int64_t lead_from = -1);
// The blank lines an empty clause carries over from [from, to).
void EmptyClauseBlankLines(FormatState& state, std::string_view source, int64_t from, int64_t to);

}  // namespace phpq::format::php
