#include "typecache/stored_graph.h"

#include <vector>

#include "binser/sink.h"
#include "binser/writer.h"
#include "infer/type_graph.h"
#include "typecache/cache_codecs.h"

namespace phpq::typecache {
std::shared_ptr<const StoredGraph> PackGraph(const infer::TypeGraph& graph,
                                             binser::Packer& packer) {
  // The entry of an empty path: its key is the length's two bytes, and the
  // record follows (the schema IDs are this writer's, which building the
  // graph and writing the record out again do not read).
  constexpr size_t kEmptyKey = 2;
  binser::MemorySink sink;
  {
    binser::Writer w(&sink, /*strict=*/true);
    if (EncodeTypeGraphEntry(w, {}, &graph) || w.Flush()) return nullptr;
  }
  const std::vector<uint8_t>& entry = sink.bytes();
  if (entry.size() <= kEmptyKey) return nullptr;
  std::optional<binser::PackedBytes> packed = packer.Pack(std::span(entry).subspan(kEmptyKey));
  if (!packed) return nullptr;
  return std::make_shared<const StoredGraph>(std::move(*packed));
}

std::shared_ptr<const infer::TypeGraph> StoredGraph::Graph() const {
  std::lock_guard lock(mu_);
  if (!built_) {
    if (std::optional<std::vector<uint8_t>> bytes = record_->Unpack()) {
      graph_ = BuildStoredGraph(*bytes);
    }
    built_ = true;
    record_ = nullptr;
  }
  if (graph_ == nullptr) return nullptr;
  return {shared_from_this(), graph_.get()};
}

bool StoredGraph::Built() const {
  std::lock_guard lock(mu_);
  return built_;
}

std::shared_ptr<const binser::PackedBytes> StoredGraph::Record() const {
  std::lock_guard lock(mu_);
  return record_;
}

}  // namespace phpq::typecache
