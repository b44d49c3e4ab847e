#include "discovery/dir_prefetch.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace phpq::discovery {

DirFacts ReadDirFacts(const std::string& dir) {
  DirFacts facts{ModTimeNs(dir), ListDir(dir), false};
  facts.has_marker = HasProjectMarker(dir);
  return facts;
}

DirPrefetch::DirPrefetch(int threads, bool (*enter)(std::string_view name), std::string start,
                         bool enter_marked)
    : enter_(enter), start_(std::move(start)), enter_marked_(enter_marked) {
  threads_.reserve(std::max(0, threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

DirPrefetch::~DirPrefetch() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  threads_.clear();  // joins
}

void DirPrefetch::Want(const std::string& dir) {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (!slots_.try_emplace(dir).second) return;
    queue_.push_front(dir);
  }
  work_.notify_one();
}

const DirFacts& DirPrefetch::Get(const std::string& dir) {
  std::unique_lock lock(mu_);
  Slot& slot = slots_[dir];  // stays put: the map's nodes do not move
  if (slot.state == Slot::State::kQueued) {
    ReadSlotLocked(lock, dir, slot);
    lock.unlock();
    work_.notify_all();
    return slot.facts;
  }
  done_.wait(lock, [&] { return slot.state == Slot::State::kDone; });
  return slot.facts;
}

size_t DirPrefetch::ReadSlotLocked(std::unique_lock<std::mutex>& lock, const std::string& dir,
                                   Slot& slot) {
  slot.state = Slot::State::kReading;
  lock.unlock();
  DirFacts facts = ReadDirFacts(dir);
  lock.lock();
  slot.facts = std::move(facts);
  slot.state = Slot::State::kDone;
  const size_t queued = queue_.size();
  QueueChildrenLocked(dir, slot.facts);
  return queue_.size() - queued;
}

void DirPrefetch::QueueChildrenLocked(const std::string& dir, const DirFacts& facts) {
  if (!facts.entries || threads_.empty()) return;
  if (facts.has_marker && !enter_marked_ && dir != start_) return;
  const std::vector<DirEntry>& entries = *facts.entries;
  // In reverse, so that the first child is read first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->kind != DirEntry::Kind::kDir || !enter_(it->name)) continue;
    std::string child = JoinPath(dir, it->name);
    if (slots_.try_emplace(child).second) queue_.push_front(std::move(child));
  }
}

void DirPrefetch::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string dir = std::move(queue_.front());
    queue_.pop_front();
    Slot& slot = slots_[dir];
    if (slot.state != Slot::State::kQueued) continue;  // the walk took it
    const size_t children = ReadSlotLocked(lock, dir, slot);
    done_.notify_all();
    if (children > 1)
      work_.notify_all();
    else if (children == 1)
      work_.notify_one();
  }
}

std::vector<std::optional<int64_t>> FileModTimes(const std::vector<std::string>& files,
                                                 int threads) {
  std::vector<std::optional<int64_t>> times(files.size());
  std::atomic<size_t> next{0};
  constexpr size_t kChunk = 64;
  auto work = [&] {
    for (;;) {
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
    std::vector<std::jthread> helpers;
    const size_t wanted = std::min<size_t>(std::max(0, threads - 1), files.size() / kChunk);
    for (size_t i = 0; i < wanted; ++i) helpers.emplace_back(work);
    work();
  }
  return times;
}

int ScanThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = 1;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(n, 1, 8);
}

}  // namespace phpq::discovery
