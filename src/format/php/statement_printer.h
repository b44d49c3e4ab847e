#pragma once

// The statement printer: one statement at the current indentation (none
// right after an opening tag on its line), no line feed before or after it,
// chosen by the statement's kind. Simple statements are rebuilt from their
// parts here, declarations with bodies by declarations.h, control flow and
// properties by their own printers, inline HTML goes to the host text. A
// kind without a printer, a statement that lacks a part its printer needs,
// or one with a comment between parts that rebuilding would drop, is copied
// as written, trimmed, so that no code is lost.

#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

void PrintStatement(FormatState& state, std::string_view source, const ast::Node* statement);

// The indentation of a statement's first line, or nothing when an opening
// tag was just written on the line (the flag is used up either way).
void StartStatement(FormatState& state);

// The indentation and the statement's source, trimmed, without the closing
// tag that may end it (nor the comment that tag takes along): the statement
// list writes both. A statement without a position writes nothing.
void PrintStatementAsWritten(FormatState& state, std::string_view source,
                             const ast::Node* statement);

}  // namespace phpq::format::php
