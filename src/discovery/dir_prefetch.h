#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "discovery/php_files.h"

namespace phpq::discovery {

// What a project walk asks of one directory. The system calls behind it
// are most of a scan's time.
struct DirFacts {
  std::optional<int64_t> mtime;                 // ModTimeNs
  base::Result<std::vector<DirEntry>> entries;  // ListDir
  bool has_marker = false;                      // HasProjectMarker
};

DirFacts ReadDirFacts(const std::string& dir);

// Reads the facts of directories ahead of a walk, on threads of its own,
// each directory at most once: a wanted directory, then the ordinary
// subdirectories it lists (never links, so the reading ends), nearest to
// the walk first. Get reads a directory no thread has started itself. Only
// the walk's thread may call Want and Get.
class DirPrefetch {
 public:
  // `enter` says which listed subdirectory names to read ahead; below a
  // directory other than `start` that holds the project marker nothing is
  // read ahead unless `enter_marked`.
  DirPrefetch(int threads, bool (*enter)(std::string_view name), std::string start,
              bool enter_marked);
  ~DirPrefetch();
  DirPrefetch(const DirPrefetch&) = delete;
  DirPrefetch& operator=(const DirPrefetch&) = delete;

  void Want(const std::string& dir);
  // Valid as long as this object.
  const DirFacts& Get(const std::string& dir);

 private:
  struct Slot {
    enum class State { kQueued, kReading, kDone } state = State::kQueued;
    DirFacts facts;
  };
  void Work();
  // Reads a queued directory with the lock let go; returns how many children it queued.
  size_t ReadSlotLocked(std::unique_lock<std::mutex>& lock, const std::string& dir, Slot& slot);
  // Under mu_: queues the subdirectories of a read directory.
  void QueueChildrenLocked(const std::string& dir, const DirFacts& facts);

  bool (*enter_)(std::string_view name);
  const std::string start_;
  const bool enter_marked_;
  std::mutex mu_;
  std::condition_variable work_;  // something queued, or stopping
  std::condition_variable done_;  // a slot finished
  std::unordered_map<std::string, Slot> slots_;
  std::deque<std::string> queue_;  // the front is read first
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// The modification times of files, nanoseconds, stat'ed on several
// threads; none for a failed stat or a directory.
std::vector<std::optional<int64_t>> FileModTimes(const std::vector<std::string>& files,
                                                 int threads);

// Threads worth using for a scan: the process's processors, at most 8.
int ScanThreads();

}  // namespace phpq::discovery
