/*
 * Bump allocation of joined text: pieces are copied end to end into fixed-size blocks, and the
 * returned views hold until Reset rewinds to the first block. Growing either list moves only the
 * owning pointers, so earlier views stay valid.
 */
#include "inspect/text_arena.h"

#include <algorithm>
#include <cstring>

namespace phpq::inspect {

std::string_view TextArena::Join(std::initializer_list<std::string_view> pieces) {
  size_t n = 0;
  for (std::string_view p : pieces) n += p.size();
  if (n == 0) return {};
  char* out = Room(n);
  char* at = out;
  for (std::string_view p : pieces) {
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (p.empty()) continue;
    std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  return {out, n};
}

char* TextArena::Room(size_t n) {
  if (n > kBlockSize) {
    large_.push_back(std::make_unique<char[]>(n));
    return large_.back().get();
  }
  if (blocks_.empty()) {
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
    block_ = used_ = 0;
  }
  // With 4000 bytes used, a request for 200 doesn't fit in the remaining 96, so it starts the next
  // block, reusing one kept by Reset if present.
  if (kBlockSize - used_ < n) {
    ++block_;
    used_ = 0;
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(kBlockSize));
  }
  char* out = blocks_[block_].get() + used_;
  used_ += n;
  return out;
}

void TextArena::Reset() {
  large_.clear();
  // Without the size check, resize would pad a shorter list with null blocks that Room would then
  // write to.
  if (blocks_.size() > kKeptBlocks) blocks_.resize(kKeptBlocks);
  block_ = used_ = 0;
}

TextArenaLease TakeTextArena() {
  // Never deleted, so leases can still be returned during static destruction.
  static auto* pool = new base::Pool<TextArena>([] { return std::make_unique<TextArena>(); },
                                                [](TextArena& a) {
                                                  a.Reset();
                                                  return true;
                                                },
                                                kNoIdleLimit, kPoolThreadFront);
  return pool->Take();
}

}  // namespace phpq::inspect
