/*
 * Serves token lists by advancing Used through the current chunk, so a list costs no allocation of
 * its own until the chunk runs out. Slots of a list that has moved stay taken until the chunk is
 * rewound or freed. Reset in reuse mode rewinds and keeps storage, in fresh mode it frees it, so
 * MoveChunksTo has to come first when the lists must live on.
 */
#include "lexer/token_list_alloc.h"

#include <algorithm>

namespace phpq::lexer {
namespace {

constexpr size_t kChunkSlots = 4096;
// Fresh-mode chunks go with their tree, so they start small and double up to
// the standard size: most files hold far fewer list slots than one chunk.
constexpr size_t kFirstFreshChunkSlots = 256;

uint32_t GrowByQuarter(uint32_t n) { return n + std::max<uint32_t>(1, n / 4); }

}  // namespace

void TokenListAlloc::NewChunk(size_t capacity) {
  size_t n = kChunkSlots;
  if (Fresh) {
    n = chunks_.empty() ? kFirstFreshChunkSlots : std::min(kChunkSlots, chunks_.back().size * 2);
  }
  while (n < capacity) n += n / 4;
  if (n == kChunkSlots && !spare_.empty()) {
    chunks_.push_back({std::move(spare_.back()), n});
    spare_.pop_back();
    // A spare still holds pointers from an earlier text, and Make promises null entries.
    std::fill_n(chunks_.back().slots.get(), n, nullptr);
  } else {
    chunks_.push_back({TakeZeroedBlock<Token*>(n), n});
  }
  Chunk = std::span<Token*>(chunks_.back().slots.get(), n);
  Used = 0;
}

TokenList TokenListAlloc::Make(uint32_t length, uint32_t capacity) {
  if (capacity < length) capacity = length;
  if (capacity == 0) return {};
  if (Chunk.empty() || Chunk.size() - Used < capacity) NewChunk(capacity);
  TokenList list;
  list.data = Chunk.data() + Used;
  list.len = length;
  list.cap = capacity;
  Used += capacity;
  return list;
}

// Copies of a list share their slots, so callers must go on with the returned one. From an empty
// list the capacities run 1, 2, 4 up to 1024, then 1280, a quarter more each time.
TokenList TokenListAlloc::Append(TokenList list, Token* token) {
  if (list.len < list.cap) {
    list.data[list.len++] = token;
    return list;
  }
  uint32_t cap = list.cap == 0 ? 1 : list.cap;
  while (cap < list.len + 1) cap = cap < 1024 ? cap * 2 : GrowByQuarter(cap);
  TokenList grown = Make(list.len, cap);
  std::copy_n(list.data, list.len, grown.data);
  grown.data[grown.len++] = token;
  return grown;
}

void TokenListAlloc::Reset(bool fresh) {
  if (fresh != Fresh || fresh) {
    Fresh = fresh;
    chunks_.clear();
    spare_.clear();
    Chunk = {};
    Used = 0;
    return;
  }
  // Keep the current chunk, cleared; earlier standard chunks become spares.
  if (!chunks_.empty()) {
    auto current = std::move(chunks_.back());
    chunks_.pop_back();
    for (auto& c : chunks_) {
      if (c.size == kChunkSlots) spare_.push_back(std::move(c.slots));
    }
    chunks_.clear();
    chunks_.push_back(std::move(current));
    // Slots past Used have not been handed out since they were last cleared, so they are null
    // already.
    std::fill_n(Chunk.begin(), Used, nullptr);
  }
  Used = 0;
}

void TokenListAlloc::MoveChunksTo(TokenStorage& storage) {
  for (auto& c : chunks_) storage.list_chunks.push_back(std::move(c.slots));
  chunks_.clear();
  Chunk = {};
  Used = 0;
}

}  // namespace phpq::lexer
