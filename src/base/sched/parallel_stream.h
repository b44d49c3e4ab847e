#pragma once

// A parallel map whose results are taken one by one in input order while
// later items are still being made: the stages of an index pass, the
// indexing of a dependency folder. The items are made on pool helpers of
// the caller's executor. While fewer helpers are at work than the stream may
// have (they wait in a busy pool's queue), the taker makes the item it waits
// for itself, so a stream never waits for a free worker and may be used
// inside a pool task. The helpers never block: one that would run too far
// ahead of the taker leaves the pool and is posted again as the taker
// catches up.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sched/executor.h"

namespace phpq::base {

struct StreamOptions {
  // No bound on how far the helpers run ahead of the taker.
  static constexpr size_t kNoBound = std::numeric_limits<size_t>::max();

  // Once requested, items not begun are skipped: Next reports the end at
  // the first of them. What is being made is finished.
  std::stop_token stop{};
  // Most items made at once; zero or less: the executor's workers.
  int workers = 0;
  // Most items begun and not yet taken; 0: twice the makers, as many done
  // and waiting as being made. Applied only when `first` is empty.
  size_t window = 0;
  // Indexes made first, in this order; the others follow in index order.
  // Repeated or out-of-range indexes are ignored.
  std::vector<size_t> first{};
  // Null: the executor of the pool task this thread runs, else the default.
  Executor* executor = nullptr;
};

// Per-maker scratch of a stream that needs none.
struct NoScratch {};

// make(scratch, i) for every i below `count`; Next() hands the results on in
// index order. Each maker (a helper, or the taker when it makes an item
// itself) has a Scratch of its own, made on its first item, so a maker's
// parser or buffers are reused across its items and go when the stream is
// done. `make` must be safe to call from several threads at once.
template <class Out, class Scratch = NoScratch>
class ParallelStream {
 public:
  using Make = std::function<Out(Scratch&, size_t)>;

  ParallelStream(size_t count, Make make, StreamOptions options = {})
      : state_(std::make_shared<State>(count, std::move(make), std::move(options))) {
    const size_t helpers = std::min(count, state_->makers);
    for (size_t h = 0; h < helpers; ++h) Post(state_);
  }

  // Skips what has not begun and waits for what is being made.
  ~ParallelStream() {
    std::unique_lock lock(state_->mu);
    state_->finished = true;
    state_->cv.wait(lock, [&] { return state_->inside == 0; });
    // Queued helpers may hold the state a while: what the caller gave goes now.
    state_->make = nullptr;
    state_->slots.clear();
    state_->taker_scratch.reset();
  }

  ParallelStream(const ParallelStream&) = delete;
  ParallelStream& operator=(const ParallelStream&) = delete;

  // The next item's result in index order, waiting for it; none after the
  // last one, and from the first item that a stop request skipped on.
  std::optional<Out> Next() {
    State& s = *state_;
    std::unique_lock lock(s.mu);
    if (s.ended || s.taken >= s.count) return std::nullopt;
    const size_t i = s.taken;
    for (;;) {
      if (s.status[i] == kWaiting && s.inside < s.makers) {
        // A helper's place is free: the taker takes it rather than wait.
        s.status[i] = kMaking;
        ++s.inside;
        s.MakeLocked(lock, s.taker_scratch, i);
        --s.inside;
      }
      if (s.status[i] == kDone || s.status[i] == kSkipped) break;
      s.cv.wait(lock);
    }
    std::optional<Out> out;
    if (s.status[i] == kDone) {
      out = std::move(s.slots[i]);
      s.slots[i].reset();
    } else {
      s.ended = true;
    }
    ++s.taken;
    // The window moved on by one: a helper that left at its edge comes back.
    const bool repost = s.parked > 0 && !s.ended && s.turn < s.count;
    if (repost) --s.parked;
    lock.unlock();
    if (repost) Post(state_);
    return out;
  }

  // Items handed to `make` so far.
  size_t Begun() const {
    std::lock_guard lock(state_->mu);
    return state_->begun;
  }

  // The most items made at once.
  size_t Makers() const { return state_->makers; }

 private:
  enum : uint8_t { kWaiting, kMaking, kDone, kSkipped };

  struct State {
    State(size_t n, Make fn, StreamOptions options)
        : count(n),
          make(std::move(fn)),
          stop(std::move(options.stop)),
          executor(options.executor != nullptr      ? *options.executor
                   : Executor::Current() != nullptr ? *Executor::Current()
                                                    : Executor::Default()),
          lane(Executor::CurrentLane(Lane::kIndexing)),
          makers(static_cast<size_t>(options.workers > 0 ? options.workers : executor.Workers())),
          window(!options.first.empty() ? StreamOptions::kNoBound
                 : options.window == 0  ? 2 * makers
                                        : options.window),
          status(n, kWaiting),
          slots(n) {
      if (options.first.empty()) return;
      std::vector<bool> listed(n);
      order.reserve(n);
      for (const size_t i : options.first) {
        if (i >= n || listed[i]) continue;
        listed[i] = true;
        order.push_back(i);
      }
      for (size_t i = 0; i < n; ++i) {
        if (!listed[i]) order.push_back(i);
      }
    }

    // Makes item i, which the caller marked as being made, with mu held
    // (released while `make` runs), and wakes the taker.
    void MakeLocked(std::unique_lock<std::mutex>& lock, std::optional<Scratch>& scratch, size_t i) {
      if (finished || stop.stop_requested()) {
        status[i] = kSkipped;
      } else {
        ++begun;
        lock.unlock();
        if (!scratch) scratch.emplace();
        std::optional<Out> out(make(*scratch, i));
        lock.lock();
        slots[i] = std::move(out);
        status[i] = kDone;
      }
      if (i == taken) cv.notify_all();
    }

    enum class Claim { kMake, kPark, kNone };
    Claim ClaimLocked(size_t* i) {
      while (!finished && turn < count) {
        const size_t next = order.empty() ? turn : order[turn];
        if (status[next] != kWaiting) {  // the taker made it
          ++turn;
          continue;
        }
        if (window != StreamOptions::kNoBound && next >= taken + window) return Claim::kPark;
        ++turn;
        status[next] = kMaking;
        *i = next;
        return Claim::kMake;
      }
      return Claim::kNone;
    }

    const size_t count;
    Make make;
    const std::stop_token stop;
    Executor& executor;
    const Lane lane;
    const size_t makers;
    const size_t window;
    std::vector<size_t> order;  // the making order; empty for index order

    std::mutex mu;
    std::condition_variable cv;  // an item done, a helper gone
    std::vector<uint8_t> status;
    std::vector<std::optional<Out>> slots;
    std::optional<Scratch> taker_scratch;
    size_t turn = 0;    // the next place in the making order
    size_t taken = 0;   // items handed on by Next
    size_t begun = 0;   // items handed to make
    size_t inside = 0;  // makers at work: helpers, and the taker while it makes
    size_t parked = 0;  // helpers that left at the window's edge
    bool ended = false;
    bool finished = false;
  };

  static void Post(const std::shared_ptr<State>& state) {
    state->executor.Post(state->lane, [state] { Help(*state); });
  }

  static void Help(State& s) {
    std::optional<Scratch> scratch;
    std::unique_lock lock(s.mu);
    if (s.finished) return;
    ++s.inside;
    for (;;) {
      size_t i = 0;
      // More at work than makers (the taker took a place): wait for a take.
      const typename State::Claim claim =
          s.inside > s.makers ? State::Claim::kPark : s.ClaimLocked(&i);
      if (claim == State::Claim::kPark) ++s.parked;
      if (claim != State::Claim::kMake) break;
      s.MakeLocked(lock, scratch, i);
    }
    // The scratch goes before the stream may count this helper gone.
    lock.unlock();
    scratch.reset();
    lock.lock();
    --s.inside;
    // The taker may make its item now; the stream's end waits for none inside.
    s.cv.notify_all();
  }

  std::shared_ptr<State> state_;
};

// fn(inputs[i]) for every input, made as ParallelStream makes them; take
// gets each result on the calling thread in the inputs' order, while later
// inputs are still being made. A result that is empty (a std::optional, a
// failed Result) gives no take and does not stop the others. False when a
// stop request ended it before the last input.
template <class In, class Fn, class Take>
bool ParallelMapInOrder(const std::vector<In>& inputs, Fn&& fn, Take&& take,
                        StreamOptions options = {}) {
  using Made = std::invoke_result_t<Fn&, const In&>;
  ParallelStream<Made> stream(
      inputs.size(), [&fn, &inputs](NoScratch&, size_t i) { return fn(inputs[i]); },
      std::move(options));
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::optional<Made> made = stream.Next();
    if (!made) return false;
    if (*made) take(**made);
  }
  return true;
}

}  // namespace phpq::base
