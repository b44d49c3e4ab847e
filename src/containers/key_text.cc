#include "containers/key_text.h"

#include "containers/intern_table.h"

namespace phpq::containers {
namespace {

// A project's index interns from some 25,000 keys (WordPress) to 100,000
// and more. The shards start at what the smaller ones need (64 x 1,024
// slots, 512 KiB) and grow fourfold, so a large project grows each once:
// a growth hashes every key again under the shard's lock and keeps the old
// table for readers that may still probe it.
using KeyTable = InternTable<PrefixedTexts, 64, 1024, 2>;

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
  // threads write.
  thread_local RecentEntries<char, 1024> recent;
  if (const char* key = recent.Get(hash); key != nullptr && PrefixedTexts::Key(*key) == text) {
    return key;
  }
  const char* key = Keys().FindOrInsert(
      text, hash, [&](TextArena& arena) { return PrefixedTexts::Add(arena, text); });
  recent.Put(hash, key);
  return key;
}

size_t InternedKeyCount() { return Keys().Count(); }

}  // namespace phpq::containers
