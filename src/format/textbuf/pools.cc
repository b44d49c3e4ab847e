/*
 * Holds the process-wide pools, each built on first use by a function-local static, whose
 * initialization C++ makes thread-safe. The pools are allocated with new and never deleted, so
 * they stay usable while other static objects are destroyed at exit.
 */
#include "format/textbuf/pools.h"

#include <cstdlib>
#include <limits>

namespace phpq::format {

BufferPool& DefaultBufferPool() {
  static BufferPool* pool = new BufferPool(1024, 65536);
  return *pool;
}

BufferPool& FormatterBufferPool() {
  static BufferPool* pool = new BufferPool(8192, size_t{1} << 30);
  return *pool;
}

TypedPool<std::string>& FormatterStringListPool() {
  static auto* pool = new TypedPool<std::string>(16);
  return *pool;
}

TypedPool<int64_t>& FormatterIntListPool() {
  static auto* pool = new TypedPool<int64_t>(16);
  return *pool;
}

SetPool& FormatterStringSetPool() {
  static auto* pool = new SetPool(16, 128);
  return *pool;
}

NamePool<bool>& FormatterStringFlagMapPool() {
  static auto* pool = new NamePool<bool>(16, 128);
  return *pool;
}

BufferPool& FormatterCoreBufferPool() {
  // No capacity can exceed this limit, so the size check never drops a returned buffer.
  static BufferPool* pool = new BufferPool(4096, std::numeric_limits<size_t>::max());
  return *pool;
}

base::Pool<FormatRegionList>& FormatterSpanListPool() {
  static auto* pool = new base::Pool<FormatRegionList>(
      [] {
        auto list = std::make_unique<FormatRegionList>();
        list->regions.reserve(128);
        return list;
      },
      [](FormatRegionList& list) {
        // Clearing a vector keeps its capacity, so an oversized list is refused here rather than
        // held in memory while idle.
        if (list.regions.capacity() > TypedPool<FormatRegion>::kKeepCapacity) return false;
        list.regions.clear();
        return true;
      });
  return *pool;
}

bool DebugSwitchValue(const char* env_value) { return env_value != nullptr && *env_value != '\0'; }

bool FormatterDebug() {
  // The environment is read once; later changes to the variable have no effect.
  static const bool on = DebugSwitchValue(std::getenv("PHPQ_DEBUG_FORMATTER"));
  return on;
}

}  // namespace phpq::format
