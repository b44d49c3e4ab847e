#pragma once

// A file's bytes mapped read-only into memory: reading them takes the page
// cache's own pages instead of copying them into fresh memory.
//
// Another program may cut the file short while it is mapped; reading a page
// it no longer has would raise SIGBUS and end the process. A guard maps
// zeros over such pages instead and marks the mapping damaged: the reader
// goes on over bytes that fail its checks, and whoever holds the mapping
// asks Damaged() once done and treats the bytes as unread. (The part of
// the last page past the new end reads as zeros without a signal: Damaged()
// also holds once the file is shorter than mapped.)

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "base/error.h"

namespace phpq::base {

class MappedFile {
 public:
  // Maps `size` bytes of the open file `fd` from its start (the descriptor
  // may be closed afterwards: the mapping keeps its own). Fails when the system cannot map the file
  // or every guard slot is taken; the caller then reads it instead.
  static Result<std::unique_ptr<MappedFile>> Map(int fd, size_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const uint8_t> Bytes() const { return {data_, size_}; }
  // Done with the bytes before `upto`: the whole pages among them leave the
  // process's memory (the page cache keeps them; reading them again reads
  // the file again). Any thread may call it.
  void Drop(size_t upto);
  // Whether bytes went missing while mapped (they read as zeros): a page
  // lost, or the file now shorter than the mapping.
  bool Damaged() const;

 private:
  MappedFile(int fd, const uint8_t* data, size_t size, size_t length, int slot,
             std::atomic<bool>* damaged)
      : fd_(fd), data_(data), size_(size), length_(length), slot_(slot), damaged_(damaged) {}

  int fd_;  // its own descriptor of the file
  const uint8_t* data_;
  size_t size_;
  size_t length_;  // mapped, whole pages
  int slot_;       // in the guard's table
  std::atomic<bool>* damaged_;
  std::mutex drop_mu_;
  size_t dropped_ = 0;  // guarded by drop_mu_
};

}  // namespace phpq::base
