/*
 * Reads directories ahead of a walk, so that the walk mostly finds their facts ready. Want and
 * finished reads put directories in queue_, reader threads in Work take them in walk order, and
 * Get hands out the facts, reading the directory itself if no reader has begun. A slot goes from
 * kQueued to kReading to kDone under mu_, which also guards slots_, queue_ and stopping_; only the
 * slow reading runs without the lock. FileModTimes and ScanThreads stand apart from this and serve
 * to time files in parallel and to choose a thread count.
 */
#include "discovery/dir_prefetch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/paths.h"
#include "base/sched/task_group.h"
#include "discovery/fixed_names.h"

namespace phpq::discovery {

namespace {

// The cast comes before the multiplication so that the product is 64 bits wide: 1 s and 5 ns give
// 1000000005.
int64_t Nanos(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// What the walk asks of each entry, through the open directory where there
// is one: EntryIsDir, IsPHPFile and the file's time.
void ReadEntryFacts(int fd, const std::string& dir, DirFacts& facts) {
  const std::vector<DirEntry>& entries = *facts.entries;
  // entry_facts runs parallel to entries: index i means the same entry in both.
  facts.entry_facts.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    EntryFacts& f = facts.entry_facts[i];
    if (e.kind == DirEntry::Kind::kDir) {
      f.kind = EntryFacts::Kind::kDir;
      f.path = base::JoinPath(dir, e.name);
      continue;
    }
    // A name with a "." but no PHP extension is no PHP file's: a plain
    // file of that kind needs no system call.
    const bool extension = HasPHPExtension(e.name);
    const bool may_be_php = extension || e.name.find('.') == std::string::npos;
    // "notes.txt" ends here, while "run" goes on, as a name without a dot may still be a PHP
    // script. A link goes on whatever its name, because it may lead to a directory.
    if (e.kind == DirEntry::Kind::kFile && !may_be_php) {
      f.kind = EntryFacts::Kind::kOtherFile;
      continue;
    }
    std::string path = base::JoinPath(dir, e.name);
    struct stat st;
    const bool stated = StatEntry(fd, path, e.name, 0, &st) == 0;
    if (e.kind != DirEntry::Kind::kFile) {
      // As EntryIsDir: a link or another kind is what its stat finds.
      if (!stated) continue;
      if (S_ISDIR(st.st_mode)) {
        f.kind = EntryFacts::Kind::kDir;
        f.path = std::move(path);
        continue;
      }
    }
    // A PHP extension settles the matter; IsPHPFile is asked only about names without a dot.
    if (!may_be_php || !(extension || IsPHPFile(path))) {
      f.kind = EntryFacts::Kind::kOtherFile;
      continue;
    }
    f.kind = EntryFacts::Kind::kPHPFile;
    // A listed plain file whose stat failed still counts as a PHP file, only without a time.
    if (stated && !S_ISDIR(st.st_mode)) f.mtime = Nanos(st);
    f.path = std::move(path);
  }
}

}  // namespace

DirFacts ReadDirFacts(const std::string& dir) {
  DirFacts facts;
  // As ListDir opens it.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    facts.mtime = ModTimeNs(dir);
    facts.entries = ListDir(dir);
    facts.has_marker = HasProjectMarker(dir);
    if (facts.entries) ReadEntryFacts(-1, dir, facts);
    return facts;
  }
  // The time before the listing: an entry made meanwhile changes it again.
  struct stat st;
  if (::fstat(fd, &st) == 0) facts.mtime = Nanos(st);
  facts.entries = ListOpenDir(fd, dir);
  const std::string marker(kProjectMarker);
  facts.has_marker =
      StatEntry(fd, base::JoinPath(dir, marker), marker, 0, &st) == 0 && !S_ISDIR(st.st_mode);
  ReadEntryFacts(fd, dir, facts);
  ::close(fd);
  return facts;
}

DirPrefetch::DirPrefetch(int threads, bool (*enter)(std::string_view name), std::string start,
                         bool enter_marked)
    : enter_(enter), start_(std::move(start)), enter_marked_(enter_marked) {
  // Stage threads: a reader waits for directories to queue, which would
  // hold a pool worker idle for the whole walk.
  threads_ = std::max(0, threads);
  for (int i = 0; i < threads_; ++i) readers_.RunLong([this] { Work(); });
}

DirPrefetch::~DirPrefetch() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  // The readers use the mutex, the queue and the slots, so they must end before those members are
  // destroyed. A read in progress is finished; directories still queued are dropped.
  readers_.Wait();
}

void DirPrefetch::Want(const std::string& dir) {
  if (threads_ == 0) return;
  {
    std::lock_guard lock(mu_);
    // A directory that has a slot is queued, being read or done, and is not queued again. Slot and
    // queue entry are made under one lock, because Work looks the slot up without checking that it
    // exists.
    if (!slots_.try_emplace(dir).second) return;
    queue_.insert(dir);
  }
  work_.notify_one();
}

DirFacts& DirPrefetch::Get(const std::string& dir) {
  std::unique_lock lock(mu_);
  // The slot stays put: the map's nodes do not move.
  return GetLocked(lock, dir, slots_.try_emplace(dir).first->second);
}

DirFacts& DirPrefetch::Get(EntryFacts& entry) {
  // There is no slot when QueueChildrenLocked passed the entry over, for instance a link; the path
  // then serves as the key.
  if (entry.slot == nullptr) return Get(entry.path);
  // Pairs with the release store in ReadSlotLocked: once kDone is seen, the facts are complete and
  // can be read without the lock.
  if (entry.slot->state.load(std::memory_order_acquire) == DirSlot::State::kDone) {
    return entry.slot->facts;
  }
  std::unique_lock lock(mu_);
  return GetLocked(lock, entry.path, *entry.slot);
}

DirFacts& DirPrefetch::GetLocked(std::unique_lock<std::mutex>& lock, const std::string& dir,
                                 DirSlot& slot) {
  // No reader has started, so reading here is quicker than waiting. A directory that was never
  // wanted has a fresh slot and no queue entry, and the erase does nothing. This branch signals
  // work_ for the children but not done_, so it relies on one thread at a time calling Get.
  if (slot.state.load(std::memory_order_relaxed) == DirSlot::State::kQueued) {
    queue_.erase(dir);
    ReadSlotLocked(lock, dir, slot);
    lock.unlock();
    work_.notify_all();
    return slot.facts;
  }
  done_.wait(lock,
             [&] { return slot.state.load(std::memory_order_relaxed) == DirSlot::State::kDone; });
  return slot.facts;
}

// Expects the lock held and returns with it held, but releases it during the read. Marking the
// slot kReading first keeps other threads from reading the same directory.
size_t DirPrefetch::ReadSlotLocked(std::unique_lock<std::mutex>& lock, const std::string& dir,
                                   DirSlot& slot) {
  slot.state.store(DirSlot::State::kReading, std::memory_order_relaxed);
  lock.unlock();
  DirFacts facts = ReadDirFacts(dir);
  lock.lock();
  slot.facts = std::move(facts);
  const size_t queued = QueueChildrenLocked(dir, slot.facts);
  // Last: the walk reads a done slot without the lock.
  slot.state.store(DirSlot::State::kDone, std::memory_order_release);
  return queued;
}

size_t DirPrefetch::QueueChildrenLocked(const std::string& dir, DirFacts& facts) {
  if (!facts.entries || threads_ == 0) return 0;
  // The walk does not go below a nested project, so its directories are not read ahead, unless it
  // is the start or enter_marked_ is set.
  if (facts.has_marker && !enter_marked_ && dir != start_) return 0;
  const std::vector<DirEntry>& entries = *facts.entries;
  size_t queued = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind != DirEntry::Kind::kDir || !enter_(entries[i].name)) continue;
    EntryFacts& entry = facts.entry_facts[i];
    auto [it, added] = slots_.try_emplace(entry.path);
    // The slot is noted even if the directory was known already, which lets Get skip the lookup.
    // Only new ones are queued and counted.
    entry.slot = &it->second;
    if (added) {
      queue_.insert(entry.path);
      ++queued;
    }
  }
  return queued;
}

// "/" ranks below every other byte, so a directory's whole subtree comes before its next sibling:
// "a/b" sorts before "a.b", though "." is the smaller byte. Plain string order would have the
// readers work in a different order than the walk.
bool DirPrefetch::WalkOrder::operator()(std::string_view a, std::string_view b) const {
  const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return rank(a[i]) < rank(b[i]);
  }
  return a.size() < b.size();
}

void DirPrefetch::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::string dir = std::move(queue_.extract(queue_.begin()).value());
    DirSlot& slot = slots_.find(dir)->second;
    // The walk took it.
    if (slot.state.load(std::memory_order_relaxed) != DirSlot::State::kQueued) continue;
    const size_t children = ReadSlotLocked(lock, dir, slot);
    done_.notify_all();
    // Wakes no more readers than the new directories call for; this thread also goes back to the
    // queue.
    if (children > 1)
      work_.notify_all();
    else if (children == 1)
      work_.notify_one();
  }
}

// The result runs parallel to `files`; a file that cannot be examined, or a directory, keeps
// nullopt.
std::vector<std::optional<int64_t>> FileModTimes(const std::vector<std::string>& files,
                                                 int threads) {
  std::vector<std::optional<int64_t>> times(files.size());
  std::atomic<size_t> next{0};
  constexpr size_t kChunk = 64;
  auto work = [&] {
    for (;;) {
      // Each thread claims the next 64 indexes, so no two write the same element and no lock is
      // needed.
      const size_t first = next.fetch_add(kChunk);
      if (first >= files.size()) return;
      for (size_t i = first; i < std::min(files.size(), first + kChunk); ++i) {
        struct stat st;
        if (::stat(files[i].c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
          times[i] = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
      }
    }
  };
  {
    base::TaskGroup helpers;
    // The calling thread works too, hence one helper fewer. 200 files and 8 threads give min(7, 3)
    // = 3 helpers; fewer than 64 files give none.
    const size_t wanted = std::min<size_t>(std::max(0, threads - 1), files.size() / kChunk);
    for (size_t i = 0; i < wanted; ++i) helpers.Run(work);
    work();
  }
  return times;
}

int ScanThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = 1;
  // Counts the CPUs this process may run on, not those of the machine. If the call fails n stays
  // 1, and above 8 it is cut to 8.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(n, 1, 8);
}

}  // namespace phpq::discovery
