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
  // Looked up by view: a text met before, as most are, is not copied.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, types::Type, TextHash, std::equal_to<>> by_text;
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace phpq::workspace
