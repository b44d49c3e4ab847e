#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "typecache/cache_codecs.h"
#include "typecache/codec_io.h"
#include "typecache/records.h"

namespace phpq::typecache {
namespace {

constexpr char kCodec[] = "include records";
// Distinct entry-constant values compared with the next, the latest kept.
constexpr size_t kSharedConstantsKept = 16;

// The entry constants a run of records read last, by their stored bytes:
// the files of a directory are mostly included with the same constants.
struct SeenConstants {
  std::vector<std::pair<std::vector<uint8_t>, includes::SharedConstants>> maps;
  size_t next = 0;
};

// The bytes of the entry-constant maps a thread wrote last, by map: the
// targets of a file, and of its neighbours, are mostly included with one
// shared map, which then goes out as the bytes it gave before. Kept for one
// encoding at a time, whose records outlive it: an address names one map.
class WrittenConstants {
 public:
  static WrittenConstants& For(uint64_t encoding) {
    thread_local WrittenConstants written;
    if (written.encoding_ != encoding) {
      written.encoding_ = encoding;
      written.kept_.clear();
      written.next_ = 0;
    }
    return written;
  }

  binser::Status Write(binser::Writer& w, const includes::ConstantMap& map) {
    for (const auto& [at, bytes] : kept_) {
      if (at == &map) {
        w.WriteBytes(bytes);
        return std::nullopt;
      }
    }
    std::vector<uint8_t> bytes;
    if (binser::Status failed = codec::AppendStringMapBytes(map, bytes)) return failed;
    w.WriteBytes(bytes);
    if (kept_.size() < kKept) {
      kept_.emplace_back(&map, std::move(bytes));
    } else {
      kept_[next_++ % kKept] = {&map, std::move(bytes)};
    }
    return std::nullopt;
  }

 private:
  static constexpr size_t kKept = 4;
  uint64_t encoding_ = 0;
  std::vector<std::pair<const includes::ConstantMap*, std::vector<uint8_t>>> kept_;
  size_t next_ = 0;
};

// Empty lists and maps of a record stand for absent ones.
binser::Status WriteRecord(binser::Writer& w, const includes::IncludeInfo& info,
                           WrittenConstants& written) {
  codec::WriteRecordHead<includes::IncludeInfo>(w);
  codec::WriteText(w, info.path);
  if (info.static_includes.empty()) {
    w.WriteByte(binser::kTagNil);
  } else {
    if (binser::Status failed = codec::CheckCount(info.static_includes.size(), "static_includes")) {
      return failed;
    }
    w.WriteByte(binser::kTagTypedArray);
    w.WriteByte(binser::kTagString);
    w.WriteU32(static_cast<uint32_t>(info.static_includes.size()));
    for (const std::string& target : info.static_includes) w.WriteStringBytes(target);
  }
  if (binser::Status failed = codec::CheckCount(info.dynamic.size(), "dynamic")) return failed;
  codec::WriteRecordArrayHead<includes::UnresolvedInclude>(
      w, static_cast<uint32_t>(info.dynamic.size()));
  for (const includes::UnresolvedInclude& d : info.dynamic) {
    codec::WritePosition(w, d.pos);
    codec::WriteText(w, d.reason);
  }
  if (info.include_entry_constants.empty()) {
    w.WriteByte(binser::kTagNil);
  } else {
    if (binser::Status failed = codec::CheckCount(info.include_entry_constants.size(), "map")) {
      return failed;
    }
    w.WriteByte(binser::kTagMap);
    w.WriteU32(static_cast<uint32_t>(info.include_entry_constants.size()));
    for (const auto& [target, constants] : info.include_entry_constants) {
      if (binser::Status failed = codec::WriteKey(w, target)) return failed;
      if (constants.empty()) {
        w.WriteByte(binser::kTagNil);
      } else if (binser::Status failed = written.Write(w, constants.get())) {
        return failed;
      }
    }
  }
  if (info.exported_constants.empty()) {
    w.WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  return codec::WriteStringMap(w, info.exported_constants);
}

includes::IncludeInfo ReadRecord(codec::Reader& r, SeenConstants& seen) {
  includes::IncludeInfo info;
  r.Expect(binser::kTagStruct, "include record");
  (void)r.U16();
  info.path = r.Text();
  if (std::optional<uint32_t> count = r.TextArrayHead("static_includes")) {
    info.static_includes.reserve(codec::ReserveFor(*count));
    for (uint32_t j = 0; j < *count && r.ok(); ++j) {
      r.SetElement(j);
      info.static_includes.push_back(r.TextBytes());
    }
    r.SetElement(-1);
  }
  if (std::optional<uint32_t> count = r.RecordArrayHead("dynamic")) {
    info.dynamic.reserve(codec::ReserveFor(*count));
    for (uint32_t j = 0; j < *count && r.ok(); ++j) {
      r.SetElement(j);
      includes::UnresolvedInclude& d = info.dynamic.emplace_back();
      d.pos = r.Position();
      d.reason = r.Text();
    }
    r.SetElement(-1);
  }
  if (std::optional<uint32_t> count = r.MapHead("include_entry_constants")) {
    // The includes of one file, and of its neighbours, mostly see the same
    // constants: a value stored again byte for byte shares the one read
    // before, as reading it would give the same.
    auto& read = seen.maps;
    auto& entries = info.include_entry_constants;
    for (uint32_t j = 0; j < *count && r.ok(); ++j) {
      r.SetElement(j);
      std::string target = r.Key();
      auto same = std::find_if(read.begin(), read.end(),
                               [&](const auto& kept) { return r.SkipIfNext(kept.first); });
      includes::SharedConstants constants;
      if (same != read.end()) {
        constants = same->second;
      } else {
        const uint8_t* from = r.Mark();
        std::optional<codec::StringMap> map = r.Map();
        constants = map ? std::move(*map) : codec::StringMap{};
        const uint8_t* to = r.Mark();
        if (from != nullptr && to != nullptr && r.ok()) {
          std::pair<std::vector<uint8_t>, includes::SharedConstants> kept(
              std::vector<uint8_t>(from, to), constants);
          if (read.size() < kSharedConstantsKept) {
            read.push_back(std::move(kept));
          } else {
            read[seen.next++ % kSharedConstantsKept] = std::move(kept);
          }
        }
      }
      if (!r.ok()) break;
      // Keys come in order from a written map: each goes at the end.
      if (entries.empty() || entries.rbegin()->first < target) {
        entries.emplace_hint(entries.end(), std::move(target), std::move(constants));
      } else {
        entries.insert_or_assign(std::move(target), std::move(constants));
      }
    }
    r.SetElement(-1);
  }
  if (std::optional<codec::StringMap> exported = r.Map()) {
    info.exported_constants = std::move(*exported);
  }
  return info;
}

}  // namespace

binser::Status EncodeIncludeRecords(binser::PrimitiveWriter& pw, const IncludeRecordSet& set) {
  auto w = codec::StreamWriter(pw, kCodec);
  if (!w) return std::move(w.error());
  (*w)->WriteByte(kIncludeRecordsTag);
  if (!set.graph) {
    (*w)->WriteByte(binser::kTagNil);
    return std::nullopt;
  }
  if (binser::Status failed = codec::CheckCount(set.graph->size(), kCodec)) return failed;
  (*w)->WriteByte(binser::kTagMap);
  (*w)->WriteU32(static_cast<uint32_t>(set.graph->size()));
  const IncludeRecordList& records = *set.graph;
  static std::atomic<uint64_t> encodings{0};
  const uint64_t encoding = encodings.fetch_add(1, std::memory_order_relaxed) + 1;
  (*w)->EncodeSplit(records.size(), [&records, encoding](binser::Writer& out, size_t i) {
    const auto& [path, info] = records[i];
    binser::Status failed = codec::WriteKey(out, path);
    if (!failed) failed = WriteRecord(out, *info, WrittenConstants::For(encoding));
    if (failed) out.Latch(std::move(*failed));
  });
  return std::nullopt;
}

binser::Status DecodeIncludeRecords(binser::PrimitiveReader& pr, uint8_t,
                                    IncludeRecordSet& target) {
  codec::Reader r(pr, kCodec);
  const std::optional<uint32_t> count = r.SetHead();
  if (!r.ok()) return r.Error();
  if (!count) return std::nullopt;
  IncludeRecordMap records = target.records ? std::move(*target.records) : IncludeRecordMap{};
  std::vector<std::pair<std::string, includes::IncludeInfo>> read;
  if (codec::DecodeEntriesSplit<SeenConstants>(
          pr, kCodec, *count, sizeof(read[0]), [&] { read.resize(*count); },
          [&](codec::Reader& er, SeenConstants& seen, size_t i) {
            std::string path = er.Key();
            if (!er.ok()) return;
            er.SetWhere(path);
            includes::IncludeInfo info = ReadRecord(er, seen);
            if (er.ok()) read[i] = {std::move(path), std::move(info)};
          })) {
    // Written from a map, the paths come in order: each goes at the end.
    for (auto& [path, info] : read) {
      records.insert_or_assign(records.end(), std::move(path), std::move(info));
    }
    target.records = std::move(records);
    return std::nullopt;
  }
  SeenConstants seen;
  for (uint32_t i = 0; i < *count && r.ok(); ++i) {
    r.SetWhere(codec::EntryWhere(i));
    std::string path = r.Key();
    if (!r.ok()) break;
    r.SetWhere(path);
    includes::IncludeInfo info = ReadRecord(r, seen);
    if (r.ok()) records.insert_or_assign(std::move(path), std::move(info));
  }
  target.records = std::move(records);
  return r.Error();
}

}  // namespace phpq::typecache
