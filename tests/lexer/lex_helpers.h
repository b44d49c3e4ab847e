#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace phpq::lexer::testing {

// The kind's short name: the character itself for one-character kinds,
// "EOF" for kind 0, the token name otherwise.
std::string KindName(ID id);

// Every token of `text` as "KIND" or "KIND:value" (values shown for the kinds
// where they matter), joined by spaces, ending at EOF (not shown).
std::string Kinds(std::string_view text, int version = 0, bool short_tags = false);

// The same, with values of every token: "KIND(value)".
std::string KindsAndValues(std::string_view text, int version = 0);

// All tokens of `text`, up to and including the kind 0 token, lexed in reuse
// mode on the given lexer.
std::vector<Token*> LexAll(Lexer& lx, std::string_view text, int version = 0, bool fresh = false,
                           std::vector<ParseError>* errors = nullptr);

}  // namespace phpq::lexer::testing
