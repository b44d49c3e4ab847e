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

// A project's index interns from some 25,000 keys (WordPress) to 100,000
// and more. The shards start at what the smaller ones need (64 x 1,024
// slots, 512 KiB) and grow fourfold, so a large project grows each once:
// a growth hashes every key again under the shard's lock and keeps the old
// table for readers that may still probe it.
using KeyTable = InternTable<KeyEntries, 64, 1024, 2>;

KeyTable& Keys() {
  // Leaked on purpose: keys are used until the process ends.
  static auto* keys = new KeyTable();
  return *keys;
}

}  // namespace

const char* KeyText::Intern(std::string_view text) {
  if (text.empty()) return nullptr;
  const uint64_t hash = TextHash(text);
  // This thread's recent keys by hash: a file's declarations name the same
  // few texts again and again, and a hit reads no lock word that the other
  // threads write. Each keeps some of its hash, so a slot that holds
  // another text is passed over without reading that text's bytes.
  struct Recent {
    const char* key = nullptr;
    uint64_t hash = 0;
  };
  thread_local std::array<Recent, 1024> recent{};
  Recent& last = recent[(hash >> 20) % recent.size()];
  if (last.hash == hash && last.key != nullptr && KeyEntries::Key(*last.key) == text) {
    return last.key;
  }
  last.hash = hash;
  return last.key = Keys().FindOrInsert(text, hash, [&](TextArena& arena) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    char* at = arena.Allocate(sizeof n + text.size());
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + sizeof n, text.data(), text.size());
    return at + sizeof n;
  });
}

size_t InternedKeyCount() { return Keys().Count(); }

}  // namespace phpq::containers
