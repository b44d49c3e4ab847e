#pragma once

#include <memory>
#include <mutex>
#include <span>

#include "binser/packed_bytes.h"

namespace phpq::infer {
class TypeGraph;
}  // namespace phpq::infer

namespace phpq::typecache {

// A type graph held as its stored record, packed, and built the first time
// it is asked for; the record then goes. The graph handed out shares this
// object's ownership, so it is the same object on every call.
class StoredGraph : public std::enable_shared_from_this<StoredGraph> {
 public:
  explicit StoredGraph(binser::PackedBytes record)
      : record_(std::make_shared<const binser::PackedBytes>(std::move(record))) {}

  // Null when the record no longer builds a graph. Any thread may call it.
  std::shared_ptr<const infer::TypeGraph> Graph() const;
  // Whether the graph was built.
  bool Built() const;
  // The packed record while the graph is not built, for writing it out as
  // it is; null once built.
  std::shared_ptr<const binser::PackedBytes> Record() const;

 private:
  mutable std::mutex mu_;
  mutable bool built_ = false;                                 // guarded by mu_
  mutable std::shared_ptr<const binser::PackedBytes> record_;  // guarded by mu_, until built
  mutable std::shared_ptr<const infer::TypeGraph> graph_;      // guarded by mu_
};

// `graph` held as its stored record, packed with `packer`, as a load holds
// the records it does not build; null when it is not written or packed.
std::shared_ptr<const StoredGraph> PackGraph(const infer::TypeGraph& graph, binser::Packer& packer);

// The graph of one stored graph record (the bytes EncodeTypeGraphEntry
// writes after the path); null when they are not one.
std::shared_ptr<const infer::TypeGraph> BuildStoredGraph(std::span<const uint8_t> record);

}  // namespace phpq::typecache
