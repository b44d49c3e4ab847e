#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lexer/token.h"

namespace phpq::lexer {

// One lexical or syntax error, handed to the error callback of a lexer or
// parser. It holds a copy of the position: pooled token records are rewound
// at the next reset, so a pointer into them would not outlive the parse.
struct ParseError {
  std::string Message;
  std::optional<::phpq::lexer::Position> Position;

  // The message and, when there is a position, the line it starts on.
  std::string String() const {
    if (!Position) return Message;
    return Message + " on line " + std::to_string(Position->StartLine);
  }
};

// Receives each error as it is found; may be empty.
using ErrorCallback = std::function<void(const ParseError&)>;

}  // namespace phpq::lexer
