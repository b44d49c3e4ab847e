#pragma once

#include <string>
#include <string_view>

#include "annotations.h"
#include "ast/node.h"
#include "lexer/token.h"
#include "parsecache/parse_text.h"

namespace phpq::test {

// Parses a copy of the text the way the server does, with tree storage of
// its own.
parsecache::ParsedFilePtr ParseForTest(std::string_view text,
                                       const parsecache::ParseOptions& options = {});

// The syntax errors, one message a line; "" when there are none.
std::string ErrorText(const parsecache::ParsedFile& file);

// The byte range of a node or token; -1..-1 for null or one without a
// position, so that it never equals a marked range.
ByteRange RangeOf(const ast::Node* n);
ByteRange RangeOf(const lexer::Token* t);

}  // namespace phpq::test
