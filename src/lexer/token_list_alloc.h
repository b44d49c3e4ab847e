#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lexer/token.h"
#include "lexer/token_pool.h"

namespace phpq::lexer {

// Carves token lists (free-floating lists, and lists the parser builds) out
// of shared chunks, so attaching a comment does not allocate on its own.
// In fresh mode chunks are never handed out twice.
struct TokenListAlloc {
  std::span<Token*> Chunk;
  size_t Used = 0;
  bool Fresh = false;

  // A list of `length` null entries with room for `capacity`.
  TokenList Make(uint32_t length, uint32_t capacity);
  // The list with `token` added at its end; may move the list.
  TokenList Append(TokenList list, Token* token);

  // Rewinds between two texts, switching mode when `fresh` differs.
  void Reset(bool fresh);

  void MoveChunksTo(TokenStorage& storage);

 private:
  void NewChunk(size_t capacity);

  struct OwnedChunk {
    BlockPtr<Token*> slots;
    size_t size = 0;
  };
  std::vector<OwnedChunk> chunks_;  // chunks_.back() is Chunk
  // Standard-size chunks kept from earlier cycles, so a steady state of large
  // texts allocates nothing either.
  std::vector<BlockPtr<Token*>> spare_;
};

}  // namespace phpq::lexer
