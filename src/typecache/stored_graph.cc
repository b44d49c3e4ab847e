#include "typecache/stored_graph.h"

#include "infer/type_graph.h"

namespace phpq::typecache {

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
