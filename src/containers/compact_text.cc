#include "containers/compact_text.h"

#include <deque>

#include "containers/intern_table.h"

namespace phpq::containers {
namespace {

// A deque never moves its elements, so the strings handed out stay put.
struct TextEntries {
  using Entry = std::string;
  using Store = std::deque<std::string>;
  static std::string_view Key(const std::string& s) { return s; }
};

using TextTable = InternTable<TextEntries, 64>;

TextTable& Texts() {
  // Leaked on purpose: texts are used until the process ends.
  static auto* texts = new TextTable();
  return *texts;
}

}  // namespace

namespace detail {
const std::string& EmptyString() {
  static const std::string* empty = new std::string();
  return *empty;
}
}  // namespace detail

const std::string& InternText(std::string_view text) {
  if (text.empty()) return detail::EmptyString();
  const uint64_t h = TextHash(text);
  // This thread's recent texts by hash: a file's records repeat its path,
  // namespace and type texts, and a hit reads no cache line that the other
  // indexing threads write.
  thread_local RecentEntries<std::string, 1024> recent;
  if (const std::string* found = recent.Get(h); found != nullptr && *found == text) return *found;
  const std::string* found = Texts().FindOrInsert(
      text, h, [&](std::deque<std::string>& store) { return &store.emplace_back(text); });
  recent.Put(h, found);
  return *found;
}

size_t InternedTextCount() { return Texts().Count(); }

}  // namespace phpq::containers
