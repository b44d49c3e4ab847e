#include "typecache/cache_sets.h"

#include <cstring>

namespace phpq::typecache {
namespace {

// The listing's own check, as its bytes are outside the stream's frames:
// FNV-1a over what follows it.
uint64_t Fnv1a(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// The listing's bytes after its check, read from the front.
class ListingReader {
 public:
  explicit ListingReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  bool Get(T& v) {
    if (bytes_.size() < sizeof v) return false;
    std::memcpy(&v, bytes_.data(), sizeof v);
    bytes_ = bytes_.subspan(sizeof v);
    return true;
  }
  bool Text(std::string& text) {
    uint16_t n = 0;
    if (!Get(n) || bytes_.size() < n) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data()), n);
    bytes_ = bytes_.subspan(n);
    return true;
  }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::span<const uint8_t> bytes_;
};

constexpr size_t kCheckBytes = sizeof(uint64_t);
// GraphsApart::at when unknown.
constexpr uint64_t kNowhere = UINT64_MAX;

}  // namespace

std::vector<uint8_t> GraphsApartBytes(const GraphsApart& apart) {
  std::vector<uint8_t> out(kCheckBytes);
  Put(out, apart.count);
  Put(out, static_cast<uint32_t>(apart.paths.size()));
  Put(out, apart.bytes);
  // Paths as the stream's keys have them: a u16 length and the bytes.
  const auto text = [&out](const std::string& t) {
    Put(out, static_cast<uint16_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  };
  text(apart.next);
  for (const std::string& path : apart.paths) text(path);
  // Last, so that a listing written before it was kept reads as damaged.
  Put(out, apart.at.value_or(kNowhere));
  const uint64_t check = Fnv1a(std::span<const uint8_t>(out).subspan(kCheckBytes));
  std::memcpy(out.data(), &check, kCheckBytes);
  return out;
}

std::optional<GraphsApart> GraphsApartFrom(std::span<const uint8_t> bytes) {
  uint64_t check = 0;
  if (bytes.size() < kCheckBytes) return std::nullopt;
  std::memcpy(&check, bytes.data(), kCheckBytes);
  const std::span<const uint8_t> rest = bytes.subspan(kCheckBytes);
  if (Fnv1a(rest) != check) return std::nullopt;
  ListingReader r(rest);
  GraphsApart apart;
  uint32_t paths = 0;
  if (!r.Get(apart.count) || !r.Get(paths) || !r.Get(apart.bytes) || !r.Text(apart.next) ||
      paths > apart.count) {
    return std::nullopt;
  }
  apart.paths.resize(paths);
  for (std::string& path : apart.paths) {
    if (!r.Text(path)) return std::nullopt;
  }
  uint64_t at = kNowhere;
  if (!r.Get(at) || !r.AtEnd()) return std::nullopt;
  if (at != kNowhere) apart.at = at;
  return apart;
}

TypeGraphSet TypeGraphSet::Of(const CacheStore* store) {
  TypeGraphSet set;
  if (store != nullptr) set.written = store->SnapshotKeepingRecords(set.written_records);
  return set;
}

size_t TypeGraphSet::Len() const {
  if (encoded) return encoded->count;
  if (written) return written->size() + written_records.size();
  return store ? store->Len() : 0;
}

IncludeRecordSet IncludeRecordSet::Of(const includes::IncludeGraph& graph) {
  IncludeRecordSet set;
  std::vector<std::string> paths;
  graph.ForEach([&paths](const std::string& path, const includes::IncludeInfo&) {
    paths.push_back(path);
    return true;
  });
  // Outside the visit, which holds the graph's lock. A record removed in
  // between is left out, as if the visit had come after.
  set.graph.emplace();
  set.graph->reserve(paths.size());
  for (std::string& path : paths) {
    if (auto record = graph.Shared(path))
      set.graph->emplace_back(std::move(path), std::move(record));
  }
  return set;
}

size_t IncludeRecordSet::Len() const {
  if (graph) return graph->size();
  return records ? records->size() : 0;
}

}  // namespace phpq::typecache
