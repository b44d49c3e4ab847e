// The hash that tells the index whether a file's Symbols changed: FNV-1a
// over every stored field, so an edited return type or doc comment counts
// as a change too.

#include <cstring>
#include <optional>
#include <type_traits>

#include "symbols/symbol_index.h"

namespace phpq::symbols {
namespace {

// The standard 64-bit FNV parameters. Since Word mixes in 64 bits at a time and not single bytes,
// the results differ from those of a bytewise FNV-1a.
constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

// The overloads of Add call each other until every value is reduced to Word calls. The order of
// those calls is part of the hash, so reordering fields changes it.
class Hasher {
 public:
  uint64_t value() const { return h_; }

  void Word(uint64_t v) {
    h_ ^= v;
    h_ *= kPrime;
  }
  // Eight bytes a step; each text ends with its length, so ("ab", "") and
  // ("a", "b") differ.
  void Add(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      // memcpy reads the bytes without needing aligned data.
      std::memcpy(&w, s.data() + i, 8);
      Word(w);
    }
    // The tail word is mixed in even when it is empty. A text of 10 bytes gives three words: the
    // first 8 bytes, the last 2 padded with zeros, and the length 10.
    uint64_t tail = 0;
    if (i < s.size()) std::memcpy(&tail, s.data() + i, s.size() - i);
    Word(tail);
    Word(s.size());
  }
  void Add(const std::string& s) { Add(std::string_view(s)); }
  template <bool kInterned>
  void Add(const containers::BasicText<kInterned>& t) {
    Add(t.view());
  }
  // A null text hashes like an empty one.
  void Add(const SharedText& t) { Add(t ? std::string_view(*t) : std::string_view()); }
  void Add(bool b) { Word(b ? 1 : 0); }
  void Add(uint8_t v) { Word(v); }
  template <typename E>
  requires std::is_enum_v<E>
  void Add(E e) { Word(static_cast<uint64_t>(e)); }
  // Types count by their text, and a null type hashes like an empty string.
  void Add(const types::Type& t) { Add(t ? t.TypeString() : std::string()); }
  void Add(const std::optional<base::Position>& p) {
    // The presence flag goes first, so a missing position differs from one filled with zeros.
    Word(p.has_value());
    if (!p) return;
    Word(static_cast<uint32_t>(p->StartLine));
    Word(static_cast<uint32_t>(p->EndLine));
    Word(static_cast<uint32_t>(p->StartPos));
    Word(static_cast<uint32_t>(p->EndPos));
  }
  void Add(const std::map<std::string, std::string>& m) {
    // std::map iterates in key order, so the order of insertion has no effect.
    Word(m.size());
    for (const auto& [k, v] : m) {
      Add(k);
      Add(v);
    }
  }
  template <typename C>
  void Add(const containers::Compact<C>& c) {
    Add(c.get());
  }
  template <typename T>
  void Add(const std::vector<T>& list) {
    // The leading size marks where a list ends, so items can't shift unnoticed between two
    // neighbouring lists.
    Word(list.size());
    for (const T& item : list) Add(item);
  }
#define PHPQ_HASH_FIELD(member, key) Add(r.member);
#define PHPQ_HASH_RECORD(type, fields) \
  void Add(const type& r) { fields(PHPQ_HASH_FIELD) }
  PHPQ_HASH_RECORD(ParamInfo, PHPQ_PARAM_INFO_FIELDS)
  PHPQ_HASH_RECORD(TraitAlias, PHPQ_TRAIT_ALIAS_FIELDS)
  PHPQ_HASH_RECORD(TraitPrecedence, PHPQ_TRAIT_PRECEDENCE_FIELDS)
  PHPQ_HASH_RECORD(AttributeRef, PHPQ_ATTRIBUTE_REF_FIELDS)
  PHPQ_HASH_RECORD(PropertyHook, PHPQ_PROPERTY_HOOK_FIELDS)
  PHPQ_HASH_RECORD(phpdoc::AssertTag, PHPQ_ASSERT_TAG_FIELDS)
  PHPQ_HASH_RECORD(phpdoc::ConditionalTypeTag, PHPQ_CONDITIONAL_TYPE_TAG_FIELDS)
  PHPQ_HASH_RECORD(phpdoc::TaintTag, PHPQ_TAINT_TAG_FIELDS)
  PHPQ_HASH_RECORD(types::TemplateParam, PHPQ_TEMPLATE_PARAM_FIELDS)
  PHPQ_HASH_RECORD(types::GenericRef, PHPQ_GENERIC_REF_FIELDS)
#define PHPQ_HASH_RARE_FIELD(member, key) Add(r.member());
  void Add(const Symbol& r) {
    // Rare fields are read through an accessor call, the others as plain members.
    PHPQ_SYMBOL_FIELDS(PHPQ_HASH_FIELD, PHPQ_HASH_RARE_FIELD, PHPQ_HASH_FIELD)
  }
#undef PHPQ_HASH_RARE_FIELD
#undef PHPQ_HASH_RECORD
#undef PHPQ_HASH_FIELD

 private:
  uint64_t h_ = kOffsetBasis;
};

}  // namespace

uint64_t FileSymbolsHash(const std::vector<SymbolPtr>& symbols) {
  Hasher h;
  for (const SymbolPtr& s : symbols) {
    // Null entries are skipped and leave no trace in the hash.
    if (s != nullptr) h.Add(*s);
  }
  // 0 stands for "no hash yet".
  return h.value() == 0 ? 1 : h.value();
}

}  // namespace phpq::symbols
