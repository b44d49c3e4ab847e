#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "binser/sink.h"
#include "binser/wire.h"

namespace phpq::binser {

// A file written under a temporary name beside its target and put in place
// with one rename by Close, so readers see the old file or the whole new
// one. Exactly one of Close and Abort does its work; afterwards writes fail
// and further Close or Abort calls succeed without doing anything. Writes,
// Close and Abort may come from several threads.
class AtomicFile final : public ByteSink {
 public:
  AtomicFile(int fd, std::string temp_path, std::string target_path);
  ~AtomicFile() override;  // aborts when neither Close nor Abort ran
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  base::Result<size_t> Write(std::span<const uint8_t> bytes) override;
  base::Result<size_t> WriteString(std::string_view text);
  // In the kernel where the file systems let it, else read and written.
  Status CopyFrom(int fd, uint64_t at, uint64_t size) override;
  // Drops every byte from `size` on: the next write goes there.
  Status CutTo(uint64_t size);
  // Commits: closes the temporary file and renames it onto the target.
  Status Close();
  // Discards: closes and removes the temporary file; the target is untouched.
  Status Abort();

  const std::string& TempPath() const { return temp_path_; }
  const std::string& TargetPath() const { return target_path_; }

 private:
  base::Result<size_t> WriteLocked(std::span<const uint8_t> bytes, const char* closed_text);
  // Sets the closed flag; false when it was already set.
  bool MarkClosed();

  std::mutex mu_;
  int fd_;
  bool closed_ = false;
  const std::string temp_path_;
  const std::string target_path_;
};

// Creates the target's directory chain (0755) and a new temporary file
// (0600) beside the target. Errors read "mkdirall DIR: cause" and
// "createTemp TARGET: cause".
base::Result<std::unique_ptr<AtomicFile>> CreateAtomicFile(std::string_view target_path);

// The whole write in one call; a failed write leaves the target as it was.
Status WriteFileAtomic(std::string_view target_path, std::span<const uint8_t> bytes);

}  // namespace phpq::binser
