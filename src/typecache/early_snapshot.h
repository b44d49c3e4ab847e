#pragma once

// The parts of the next snapshot that are final before its save, encoded
// and compressed while the index pass goes on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/error.h"
#include "binser/stream.h"
#include "typecache/cache_records.h"
#include "typecache/stored_records.h"

namespace phpq::typecache {

// The snapshot's compression level.
inline constexpr unsigned kSnapshotLevel = 2;
// The stored fields of the snapshot's parts: the generation and symbols
// below kSnapshotHeadEnd, the edges and type graphs (always encoded at the
// save), the rest from kSnapshotTailBegin.
inline constexpr size_t kSnapshotHeadEnd = 2;
inline constexpr size_t kSnapshotTailBegin = 4;

// Non-zero and different from every earlier one in all likelihood.
uint64_t NewSnapshotGeneration();

// A thread of its own encodes the snapshot's generation and symbols, then,
// once it is given them, the fields after the type graphs. A save goes on
// from the symbols when they are its own, the same Symbols in the same
// order, and from the later fields too when they are equal to its own.
class EarlySnapshot {
 public:
  // The fields after the type graphs, as a save would write them.
  struct Tail {
    std::optional<ScopeTreeMap> scopes;
    IncludeRecordSet deps;
    TodoMap todos;
    DiagnosticMap diagnostics;
  };

  explicit EarlySnapshot(SymbolList symbols);
  // Waits for the encoding.
  ~EarlySnapshot();
  EarlySnapshot(const EarlySnapshot&) = delete;
  EarlySnapshot& operator=(const EarlySnapshot&) = delete;

  // Encodes what `gather` gives, on the encoding thread, after the symbols.
  void StartTail(std::function<Tail()> gather);
  bool Holds(const SymbolList& symbols) const;

 private:
  friend class CacheFiles;
  struct Parts {
    base::Result<binser::StreamPart> head;
    std::optional<base::Result<binser::StreamPart>> tail;  // none when never started
  };

  void Encode();
  // Waits for the encoding and hands it over, once.
  base::Result<Parts> Take();
  // After Take: whether the tail holds these fields, and dropping its copy
  // of them.
  bool HoldsTail(const StoredSnapshotOfIndex& snapshot) const;
  void DropTail();

  StoredSnapshotOfIndex record_;  // the generation, symbols and tail alone
  std::mutex mu_;
  std::condition_variable wake_;
  std::function<Tail()> gather_;
  bool closed_ = false;
  std::optional<Parts> parts_;
  std::jthread encoder_;  // last: started once the rest is in place
};

}  // namespace phpq::typecache
