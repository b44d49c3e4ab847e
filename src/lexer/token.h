#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/position.h"
#include "lexer/list_view.h"

namespace phpq::lexer {

// Source range of a token or node (base::Position, named here too so the
// front end's callers need not say where it lives).
using Position = ::phpq::base::Position;

// Stored fields of Position in order: X(member, "key").
#define PHPQ_POSITION_FIELDS(X) \
  X(StartLine, "start_line")    \
  X(EndLine, "end_line")        \
  X(StartPos, "start_pos")      \
  X(EndPos, "end_pos")

// Token kind: a single-character kind is the character's code, 0 is the end
// of input, the named kinds are kFirstNamedKind and up.
using ID = int32_t;

inline constexpr ID kFirstNamedKind = 57346;

enum TokenKind : ID {
  // Never produced; the first named kind follows it.
  kBeforeFirstNamedKind = kFirstNamedKind - 1,
#define PHPQ_TOKEN_KIND(name) name,
#include "lexer/token_kinds.def"
#undef PHPQ_TOKEN_KIND
  kLastNamedKindPlusOne
};

inline constexpr ID kLastNamedKind = kLastNamedKindPlusOne - 1;

struct Token;
using TokenList = ListView<Token*>;

// One lexical token. Records live in the blocks of a TokenPool; Value is a
// view into the caller's text, never a copy.
struct Token {
  ::phpq::lexer::ID ID = 0;
  std::string_view Value;
  ::phpq::lexer::Position Pos;
  // Comments, doc comments and open tags that stood before this token.
  TokenList FreeFloating;

  // The position lives in the token itself, so a copy carries its own.
  const ::phpq::lexer::Position* GetPosition() const { return &Pos; }
};

// The kind's name for named kinds, "ID(<decimal>)" for every other value.
std::string IdString(ID id);

}  // namespace phpq::lexer
