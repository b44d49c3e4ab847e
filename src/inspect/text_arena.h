#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "base/pool.h"

namespace phpq::inspect {

// Bytes that live for one inspection run: names the walker builds (a class
// name under its namespace, a group import) are kept here as views, so the
// walk copies no strings. Reset keeps the blocks, so a warm run allocates
// nothing.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // The pieces joined, kept until Reset.
  std::string_view Join(std::initializer_list<std::string_view> pieces);
  std::string_view Keep(std::string_view text) { return Join({text}); }
  // Forgets every text; blocks past the first kKeptBlocks are freed.
  void Reset();

 private:
  static constexpr size_t kBlockSize = 4096;
  static constexpr size_t kKeptBlocks = 16;
  char* Room(size_t n);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> large_;  // texts longer than a block
  size_t block_ = 0;                            // index of the block in use
  size_t used_ = 0;                             // bytes used in it
};

// Idle objects that each of the inspection's pools keeps per thread in
// front of its shared list: a file's walk takes and gives back maps by the
// hundred, on every worker of a job at once.
inline constexpr size_t kPoolThreadFront = 8;
inline constexpr size_t kNoIdleLimit = std::numeric_limits<size_t>::max();

// A cleared arena from the process-wide pool, given back on every way out.
using TextArenaLease = base::Pool<TextArena>::Lease;
TextArenaLease TakeTextArena();

}  // namespace phpq::inspect
