#include "base/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace phpq::base {
namespace {

// The mappings the guard watches. Read by the signal handler, so plain
// atomics only: a slot's range is published with `begin` last and taken
// back with `begin` first.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};
constexpr int kSlots = 32;
Slot slots[kSlots];

uintptr_t page_mask = 0;
struct sigaction previous_bus {};

// Runs on the thread whose read faulted. Inside a watched mapping the lost
// pages become zeros and the read goes on; any other fault goes where it
// went before the guard.
void OnBus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    // The file lost everything from here on: one mapping of zeros for it
    // all, not one signal per page.
    const uintptr_t page = at & page_mask;
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.damaged.store(true, std::memory_order_release);
    return;
  }
  if ((previous_bus.sa_flags & SA_SIGINFO) != 0 && previous_bus.sa_sigaction != nullptr) {
    previous_bus.sa_sigaction(sig, info, context);
    return;
  }
  if ((previous_bus.sa_flags & SA_SIGINFO) == 0 && previous_bus.sa_handler != SIG_DFL &&
      previous_bus.sa_handler != SIG_IGN) {
    previous_bus.sa_handler(sig);
    return;
  }
  // The default action: the faulting read runs again and ends the process
  // as it would have without the guard.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

bool InstallGuard() {
  page_mask = ~(static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
  struct sigaction act {};
  act.sa_sigaction = OnBus;
  act.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&act.sa_mask);
  return ::sigaction(SIGBUS, &act, &previous_bus) == 0;
}

int TakeSlot() {
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return i;
  }
  return -1;
}

}  // namespace

Result<std::unique_ptr<MappedFile>> MappedFile::Map(int fd, size_t size) {
  static const bool guarded = InstallGuard();
  if (!guarded) return Fail(std::string("mapping a file: no guard for its pages"));
  if (size == 0) return Fail(std::string("mapping a file: it is empty"));
  const int slot = TakeSlot();
  if (slot < 0) return Fail(std::string("mapping a file: too many files mapped at once"));
  const size_t length = (size + ~page_mask) & page_mask;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  void* at = own < 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) {
    const int err = errno;
    if (own >= 0) ::close(own);
    slots[slot].taken.store(false, std::memory_order_release);
    return Fail(std::string("mapping a file: ") + std::strerror(err), ErrorKind::kIo);
  }
  Slot& s = slots[slot];
  s.damaged.store(false, std::memory_order_relaxed);
  s.end.store(reinterpret_cast<uintptr_t>(at) + length, std::memory_order_release);
  s.begin.store(reinterpret_cast<uintptr_t>(at), std::memory_order_release);
  return std::unique_ptr<MappedFile>(
      new MappedFile(own, static_cast<const uint8_t*>(at), size, length, slot, &s.damaged));
}

bool MappedFile::Damaged() const {
  if (damaged_->load(std::memory_order_acquire)) return true;
  struct stat st;
  return ::fstat(fd_, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < size_;
}

void MappedFile::Drop(size_t upto) {
  const size_t end = std::min(upto, size_) & page_mask;
  std::lock_guard lock(drop_mu_);
  if (end <= dropped_) return;
  (void)::madvise(const_cast<uint8_t*>(data_) + dropped_, end - dropped_, MADV_DONTNEED);
  dropped_ = end;
}

MappedFile::~MappedFile() {
  Slot& s = slots[slot_];
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_release);
  ::munmap(const_cast<uint8_t*>(data_), length_);
  ::close(fd_);
  s.taken.store(false, std::memory_order_release);
}

}  // namespace phpq::base
