#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "infer/type_graph.h"

namespace phpq::workspace {

// Gives the equal types of a pass's graphs one record. Inference makes a
// record for nearly every expression, while a few thousand distinct types
// cover a whole project, and the store keeps every graph until the save.
// Any thread may share graphs at once.
class SharedTypes {
 public:
  SharedTypes();

  // Replaces each type of the graph, not yet shared with any reader, by the
  // first equal one met.
  void Share(infer::TypeGraph& graph);

 private:
  // The first equal type met, or null when one of the same text differs;
  // entries are never changed or erased, so the address stays valid.
  const types::Type* Canonical(const types::Type& type);

  // Told apart from every other table of the process, so that a thread's
  // memo of this table's records is never taken for another's.
  const uint64_t id_;
  static constexpr size_t kShards = 32;
  // Looked up by view and its hash, worked out before the lock for the
  // shard: a text met before, as most are, is not copied or hashed again.
  struct Probe {
    std::string_view text;
    size_t hash;
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    size_t operator()(const Probe& p) const { return p.hash; }
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const std::string& a, const Probe& b) const { return a == b.text; }
    bool operator()(const Probe& a, const std::string& b) const { return a.text == b; }
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, types::Type, TextHash, TextEqual> by_text;
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace phpq::workspace
