#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace phpq::symbols {

// The edge counts of one target key by RefKind value (below kKinds). Most
// keys are met as one to three kinds: those stay inline, and a key met as
// more gets a table of every kind.
class KindCounts {
 public:
  static constexpr size_t kKinds = 19;

  // Adds delta to the count of `kind`, modulo 2^32.
  void Add(size_t kind, int delta) {
    if (kind >= kKinds) return;
    if (all_) {
      (*all_)[kind] += delta;
      return;
    }
    size_t free = kInline;
    for (size_t i = 0; i < kInline; ++i) {
      if (kinds_[i] == kind) {
        counts_[i] += delta;
        if (counts_[i] == 0) kinds_[i] = kFree;
        return;
      }
      if (kinds_[i] == kFree && free == kInline) free = i;
    }
    if (delta == 0) return;
    if (free < kInline) {
      kinds_[free] = static_cast<uint8_t>(kind);
      counts_[free] = static_cast<uint32_t>(delta);
      return;
    }
    all_ = std::make_unique<std::array<uint32_t, kKinds>>();
    for (size_t i = 0; i < kInline; ++i) (*all_)[kinds_[i]] = counts_[i];
    (*all_)[kind] += delta;
  }

  // Calls visit(kind, count) for each kind whose count is not 0, in kind order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (size_t k = 0; k < kKinds; ++k) {
      const uint32_t n = Get(k);
      if (n != 0) visit(k, n);
    }
  }

 private:
  static constexpr size_t kInline = 3;
  static constexpr uint8_t kFree = 0xFF;

  uint32_t Get(size_t kind) const {
    if (all_) return (*all_)[kind];
    for (size_t i = 0; i < kInline; ++i) {
      if (kinds_[i] == kind) return counts_[i];
    }
    return 0;
  }

  std::array<uint32_t, kInline> counts_{};
  std::array<uint8_t, kInline> kinds_{kFree, kFree, kFree};
  std::unique_ptr<std::array<uint32_t, kKinds>> all_;
};

}  // namespace phpq::symbols
