#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/sched/task_group.h"
#include "discovery/php_files.h"

namespace phpq::discovery {

struct DirSlot;

// What a project walk takes from one entry of a listing.
struct EntryFacts {
  // kSkipped: a link or another kind whose stat failed.
  enum class Kind : uint8_t { kSkipped, kDir, kPHPFile, kOtherFile } kind = Kind::kSkipped;
  std::string path;              // dir/name of a directory or a PHP file
  std::optional<int64_t> mtime;  // of a PHP file, as FileModTimes gives it
  DirSlot* slot = nullptr;       // where a prefetch reads the directory ahead
};

// What a project walk asks of one directory. The system calls behind it
// are most of a scan's time: the directory is opened once, and its
// entries are examined through it.
struct DirFacts {
  std::optional<int64_t> mtime;                 // ModTimeNs
  base::Result<std::vector<DirEntry>> entries;  // ListDir
  std::vector<EntryFacts> entry_facts;          // one per entry
  bool has_marker = false;                      // HasProjectMarker
};

DirFacts ReadDirFacts(const std::string& dir);

// A directory's facts in a prefetch: the prefetch changes them no more
// once `state` says they are done.
struct DirSlot {
  enum class State : uint8_t { kQueued, kReading, kDone };
  std::atomic<State> state{State::kQueued};
  DirFacts facts;
};

// Reads the facts of directories ahead of a walk, on threads of its own,
// each directory at most once: a wanted directory, then the ordinary
// subdirectories it lists (never links, so the reading ends), first those
// the walk comes to first. Get reads a directory no thread has started
// itself. Only the walk's thread may call Want and Get.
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
  // Valid as long as this object; the walk may take the paths it uses.
  DirFacts& Get(const std::string& dir);
  // Get of a directory entry's path; without the lock once it was read
  // ahead, which is most of a walk's.
  DirFacts& Get(EntryFacts& entry);

 private:
  DirFacts& GetLocked(std::unique_lock<std::mutex>& lock, const std::string& dir, DirSlot& slot);
  void Work();
  // Reads a queued directory with the lock let go; returns how many children it queued.
  size_t ReadSlotLocked(std::unique_lock<std::mutex>& lock, const std::string& dir, DirSlot& slot);
  // Under mu_: queues the subdirectories of a read directory, and points
  // their entries at their slots.
  size_t QueueChildrenLocked(const std::string& dir, DirFacts& facts);

  bool (*enter_)(std::string_view name);
  const std::string start_;
  const bool enter_marked_;
  std::mutex mu_;
  std::condition_variable work_;  // something queued, or stopping
  std::condition_variable done_;  // a slot finished
  // The order of a depth-first walk that takes the entries by name: paths
  // in byte order, the separator before every other byte.
  struct WalkOrder {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, DirSlot> slots_;
  std::set<std::string, WalkOrder> queue_;  // the first is read first
  bool stopping_ = false;
  int threads_ = 0;
  base::TaskGroup readers_;  // last: joined before the rest goes
};

// The modification times of files, nanoseconds, stat'ed on several
// threads; none for a failed stat or a directory.
std::vector<std::optional<int64_t>> FileModTimes(const std::vector<std::string>& files,
                                                 int threads);

// Threads worth using for a scan: the process's processors, at most 8.
int ScanThreads();

}  // namespace phpq::discovery
