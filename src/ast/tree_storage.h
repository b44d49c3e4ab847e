#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "lexer/block_cache.h"

namespace phpq::ast {

// Memory of records, lists and byte strings allocated in fresh mode. Nothing
// in it is freed one by one or reused: it all lives until the storage itself
// is destroyed, so whoever holds the storage keeps the tree valid.
class TreeStorage {
 public:
  TreeStorage() = default;
  // Chunks start at `first_chunk` bytes and double up to the standard size,
  // for a storage that goes with one small tree.
  explicit TreeStorage(size_t first_chunk) : next_chunk_(first_chunk) {}
  static constexpr size_t kFreshFirstChunkBytes = 4 * 1024;
  TreeStorage(const TreeStorage&) = delete;
  TreeStorage& operator=(const TreeStorage&) = delete;

  // Zeroed memory of `bytes` bytes aligned to `align` (a power of two, at
  // most alignof(std::max_align_t)).
  void* Allocate(size_t bytes, size_t align) {
    void* p = AllocateUninitialized(bytes, align);
    std::memset(p, 0, bytes);
    return p;
  }

  // The same without the zeroing, for callers that initialise what they
  // place there. Inline: the parser takes every node of a fresh tree here.
  [[gnu::always_inline]] void* AllocateUninitialized(size_t bytes, size_t align) {
    const size_t pad = (0 - reinterpret_cast<uintptr_t>(cur_)) & (align - 1);
    if (bytes != 0 && pad + bytes <= left_) [[likely]] {
      std::byte* result = cur_ + pad;
      cur_ = result + bytes;
      left_ -= pad + bytes;
      return result;
    }
    return AllocateSlow(bytes, align);
  }

  // A copy of a followed by b.
  std::string_view CopyBytes(std::string_view a, std::string_view b);

  // Lets go of everything handed out but keeps the first chunk for reuse,
  // so a storage that is rewound every cycle stops allocating.
  void Rewind();

  // Bytes taken from the system so far.
  size_t ReservedBytes() const { return reserved_; }

 private:
  static constexpr size_t kChunkBytes = 64 * 1024;

  void* AllocateSlow(size_t bytes, size_t align);

  std::vector<lexer::BlockPtr<std::byte>> chunks_;
  std::byte* cur_ = nullptr;
  size_t left_ = 0;
  size_t reserved_ = 0;
  size_t next_chunk_ = kChunkBytes;
  bool first_is_standard_ = false;
};

// The storage that fresh-mode allocations of one cycle go to. It is created
// on first use; Drop lets go of it, so the next allocation starts a new one
// while earlier holders keep theirs.
class FreshArea {
 public:
  void* Allocate(size_t bytes, size_t align) { return Storage().Allocate(bytes, align); }
  // Always inline: GCC keeps it out of line in the many node pools, and the
  // call costs more than the bump it does.
  [[gnu::always_inline]] void* AllocateUninitialized(size_t bytes, size_t align) {
    return Storage().AllocateUninitialized(bytes, align);
  }
  std::string_view CopyBytes(std::string_view a, std::string_view b) {
    return Storage().CopyBytes(a, b);
  }

  // The storage of the current cycle (created when there is none yet).
  std::shared_ptr<TreeStorage> Share() {
    Storage();
    return current_;
  }

  void Drop() {
    current_.reset();
    storage_ = nullptr;
  }
  bool HasStorage() const { return current_ != nullptr; }

 private:
  [[gnu::always_inline]] TreeStorage& Storage() {
    if (storage_ == nullptr) [[unlikely]]
      StartStorage();
    return *storage_;
  }
  void StartStorage();

  std::shared_ptr<TreeStorage> current_;
  TreeStorage* storage_ = nullptr;  // current_, without the shared_ptr's indirection
};

}  // namespace phpq::ast
