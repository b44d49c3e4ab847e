/*
 * Maps a token kind to its name by offset into a table built from the same token_kinds.def as the
 * enum, which keeps both in one order.
 */
#include "lexer/token.h"

#include <array>

namespace phpq::lexer {
namespace {

constexpr std::array<std::string_view, kLastNamedKind - kFirstNamedKind + 1> kNames = {
#define PHPQ_TOKEN_KIND(name) #name,
#include "lexer/token_kinds.def"
#undef PHPQ_TOKEN_KIND
};

}  // namespace

std::string IdString(ID id) {
  if (id >= kFirstNamedKind && id <= kLastNamedKind) {
    return std::string(kNames[id - kFirstNamedKind]);
  }
  return "ID(" + std::to_string(id) + ")";
}

}  // namespace phpq::lexer
