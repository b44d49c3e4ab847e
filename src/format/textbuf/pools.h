#pragma once

// The pools the formatter shares: buffers, lists and name sets. All are safe
// from any thread; what they hand out belongs to its taker until returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pool.h"
#include "containers/hash_map.h"
#include "format/postpass/regions.h"
#include "format/textbuf/text_buffer.h"

namespace phpq::format {

// A set of names that owns its strings (the formatter's sets outlive the
// texts they were filled from).
using NameSet = containers::HashMap<std::string, containers::Empty>;
using NameFlagMap = containers::HashMap<std::string, bool>;

// Buffers with a fixed initial capacity; a returned buffer whose capacity
// exceeds the keep limit is dropped instead of kept.
class BufferPool {
 public:
  using Lease = base::Pool<TextBuffer>::Lease;

  BufferPool(size_t initial_capacity, size_t keep_limit)
      : initial_capacity_(initial_capacity),
        keep_limit_(keep_limit),
        pool_([initial_capacity] { return std::make_unique<TextBuffer>(initial_capacity); },
              [keep_limit](TextBuffer& b) {
                if (b.Capacity() > keep_limit) return false;
                b.Reset();
                return true;
              }) {}

  Lease Take() { return pool_.Take(); }
  std::unique_ptr<TextBuffer> Get() { return pool_.Get(); }
  void Put(std::unique_ptr<TextBuffer> buffer) { pool_.Put(std::move(buffer)); }

  size_t InitialCapacity() const { return initial_capacity_; }
  size_t KeepLimit() const { return keep_limit_; }
  size_t IdleCount() const { return pool_.IdleCount(); }

 private:
  const size_t initial_capacity_;
  const size_t keep_limit_;
  base::Pool<TextBuffer> pool_;
};

// Lists of one element kind. A returned list is emptied and kept while its
// capacity is at most 65536 entries; a larger one is dropped.
template <class T>
class TypedPool {
 public:
  using List = std::vector<T>;
  using Lease = typename base::Pool<List>::Lease;
  static constexpr size_t kKeepCapacity = 65536;

  explicit TypedPool(size_t capacity)
      : pool_(
            [capacity] {
              auto list = std::make_unique<List>();
              list->reserve(capacity);
              return list;
            },
            [](List& list) {
              if (list.capacity() > kKeepCapacity) return false;
              list.clear();
              return true;
            }) {}

  Lease Take() { return pool_.Take(); }
  std::unique_ptr<List> Get() { return pool_.Get(); }
  void Put(std::unique_ptr<List> list) { pool_.Put(std::move(list)); }
  size_t IdleCount() const { return pool_.IdleCount(); }

 private:
  base::Pool<List> pool_;
};

template <class T>
std::unique_ptr<TypedPool<T>> NewTypedPool(size_t capacity) {
  return std::make_unique<TypedPool<T>>(capacity);
}

// Hash sets (or maps) keyed by name, made for `names` names. A returned one
// is emptied and kept only while it has at most `slot_limit` slots (0: no
// limit).
template <class V>
class NamePool {
 public:
  using Map = containers::HashMap<std::string, V>;
  using Lease = typename base::Pool<Map>::Lease;

  NamePool(int64_t names, size_t slot_limit)
      : pool_([names] { return std::make_unique<Map>(names); },
              [slot_limit](Map& m) {
                if (m.IsAbsent()) return false;
                if (slot_limit > 0 && m.TableLength() > slot_limit) return false;
                m.Reset();
                return true;
              }) {}

  Lease Take() { return pool_.Take(); }
  std::unique_ptr<Map> Get() { return pool_.Get(); }
  void Put(std::unique_ptr<Map> m) { pool_.Put(std::move(m)); }
  size_t IdleCount() const { return pool_.IdleCount(); }

 private:
  base::Pool<Map> pool_;
};

using SetPool = NamePool<containers::Empty>;

// Warning texts of the formatting requests and other short texts: 1024-byte
// buffers, kept up to 64 KiB.
BufferPool& DefaultBufferPool();
// Whole formatted documents: 8192-byte buffers, kept up to 1 GiB.
BufferPool& FormatterBufferPool();

// The formatter core's shared pools (new elements sized for 16 entries).
TypedPool<std::string>& FormatterStringListPool();
TypedPool<int64_t>& FormatterIntListPool();
SetPool& FormatterStringSetPool();             // kept up to 128 slots
NamePool<bool>& FormatterStringFlagMapPool();  // kept up to 128 slots

// The PHP formatter core's own pools, for the two streams of a document being
// formatted and its language spans: 4096-byte buffers, always kept; span
// lists made for 128 spans, kept up to 65536.
BufferPool& FormatterCoreBufferPool();
base::Pool<FormatRegionList>& FormatterSpanListPool();

// Whether the formatter writes its debug traces to standard error: set once,
// from PHPQ_DEBUG_FORMATTER being non-empty when first asked (at start-up).
bool FormatterDebug();
// The rule behind it: any non-empty value (even "0") switches traces on.
bool DebugSwitchValue(const char* env_value);

}  // namespace phpq::format
