#include "containers/key_text.h"

#include <array>

#include "containers/intern_table.h"

namespace phpq::containers {
namespace {

// A key's bytes follow their length, unaligned; an entry is its first byte.
struct KeyEntries {
  using Entry = char;
  using Store = TextArena;
  static std::string_view Key(const char& first) {
    uint32_t n;
    std::memcpy(&n, &first - sizeof n, sizeof n);
    return {&first, n};
  }
};

using KeyTable = InternTable<KeyEntries, 64>;

KeyTable& Keys() {
  // Leaked on purpose: keys are used until the process ends.
  static auto* keys = new KeyTable();
  return *keys;
}

}  // namespace

const char* KeyText::Intern(std::string_view text) {
  if (text.empty()) return nullptr;
  const uint64_t hash = InternHash(text);
  // This thread's recent keys by hash: a file's declarations name the same
  // few texts again and again, and a hit reads no lock word that the other
  // threads write.
  thread_local std::array<const char*, 1024> recent{};
  const char*& last = recent[(hash >> 20) % recent.size()];
  if (last != nullptr && KeyEntries::Key(*last) == text) return last;
  return last = Keys().FindOrInsert(text, hash, [&](TextArena& arena) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    char* at = arena.Allocate(sizeof n + text.size());
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, text.data(), text.size());
    return at + sizeof n;
  });
}

size_t InternedKeyCount() { return Keys().Count(); }

}  // namespace phpq::containers
