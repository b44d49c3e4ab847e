#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "lexer/block_cache.h"
#include "lexer/token.h"

namespace phpq::lexer {

// Storage of token records and token lists taken over from a lexer, so that
// tokens of a parse in fresh mode outlive the next reset of that lexer.
struct TokenStorage {
  std::vector<BlockPtr<Token>> token_blocks;
  std::vector<BlockPtr<Token*>> list_chunks;
};

// Hands out token records from blocks. In reuse mode a reset rewinds and
// clears the storage and learns the size one block needs, and a record is
// handed out zero; in fresh mode a record is never handed out twice, and it
// is handed out as its block held it: the taker writes every field. Usable
// zero-initialised.
struct TokenPool {
  std::span<Token> Block;
  size_t Next = 0;
  size_t Used = 0;
  size_t HighWater = 0;
  int BlockSize = 0;
  bool Fresh = false;

  // Inline: it runs for every token and every comment, in both modes (the
  // index pass parses in fresh mode).
  Token* Get() {
    if (Next < Block.size()) {
      Used += Fresh ? 0 : 1;  // fresh mode does not count
      return &Block[Next++];
    }
    return GetSlow();
  }
  void Reset();

  // Takes back the record handed out last, cleared; nothing when the current
  // block has handed out nothing.
  void TakeBack();

  // Drops all storage, as a change of mode needs.
  void DropStorage();

  // Moves the blocks handed out since the last reset to the caller; the pool
  // starts a new block on its next Get.
  void MoveBlocksTo(TokenStorage& storage);

  // Number of blocks the pool owns now (for tests of the block policy).
  size_t OwnedBlocks() const { return Fresh ? fresh_blocks_ : blocks_.size(); }

 private:
  void NewBlock(size_t n);
  void NewFreshBlock();
  void ForgetSlab();
  Token* GetSlow();

  std::vector<BlockPtr<Token>> blocks_;
  // Fresh mode carves its blocks of 32 out of larger allocations (slabs),
  // so a file's tokens cost a few allocations rather than one per block.
  Token* slab_ = nullptr;
  size_t slab_left_ = 0;
  size_t next_slab_ = 0;  // bytes of the next slab
  size_t fresh_blocks_ = 0;
};

}  // namespace phpq::lexer
