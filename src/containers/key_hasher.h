#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace phpq::containers {

// A reference to a value of some dynamic type: a type word and a data word.
// Keys made of a type descriptor alone (type_word == kTypeDescriptorWord)
// hash by their data word only.
struct PolyRef {
  uintptr_t type_word = 0;
  uintptr_t data_word = 0;
  bool operator==(const PolyRef&) const = default;
};
inline constexpr uintptr_t kTypeDescriptorWord = 1;

// A record key lists the fields that take part in hashing and equality, in
// declaration order, with a static member function:
//
//   struct EdgeKey {
//     std::string_view name;
//     int32_t kind;
//     double weight;  // not listed: takes no part
//     static constexpr auto KeyFields() { return std::tuple(&EdgeKey::name, &EdgeKey::kind); }
//   };
//
// Field types: bool, integers and enums of 8 to 64 bits, std::string,
// std::string_view, byte lists (std::vector<uint8_t>, std::span<const
// uint8_t>), object pointers and PolyRef. Any other key type must be one of
// these itself.
template <typename K>
concept RecordKey = requires {
  K::KeyFields();
};

inline constexpr uint64_t kKeySeed = 0x14650fb0739d0383ULL;
inline constexpr uint64_t kKeyPrime = 0x100000001b3ULL;

namespace internal {

inline uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * kKeyPrime; }

inline uint64_t MixBytes(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = Mix(h, p[i]);
  return h;
}

template <typename T>
inline constexpr bool kIsByteList =
    std::is_same_v<T, std::vector<uint8_t>> || std::is_same_v<T, std::span<const uint8_t>>;

template <typename T>
inline constexpr bool kIsText =
    std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

template <typename T>
uint64_t MixField(uint64_t h, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return Mix(h, v ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    return MixField(h, static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Mix(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
  } else if constexpr (std::is_integral_v<T>) {
    return Mix(h, static_cast<uint64_t>(v));
  } else if constexpr (kIsText<T> || kIsByteList<T>) {
    return MixBytes(h, v.data(), v.size());
  } else if constexpr (std::is_pointer_v<T>) {
    return Mix(h, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)));
  } else if constexpr (std::is_same_v<T, PolyRef>) {
    if (v.type_word != kTypeDescriptorWord) h = Mix(h, v.type_word);
    return Mix(h, v.data_word);
  } else {
    static_assert(sizeof(T) == 0, "unsupported key field type");
  }
}

template <typename T>
bool FieldEqual(const T& a, const T& b) {
  if constexpr (kIsByteList<T>) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  } else {
    return a == b;
  }
}

}  // namespace internal

// Hash and equality of one key type, built from its field list. One shared
// hasher per key type (HasherFor); stateless, so safe from any thread.
template <typename K>
class KeyHasher {
 public:
  uint64_t Hash(const K& key) const {
    uint64_t h = kKeySeed;
    if constexpr (RecordKey<K>) {
      std::apply([&](auto... field) { ((h = internal::MixField(h, key.*field)), ...); },
                 K::KeyFields());
    } else {
      h = internal::MixField(h, key);
    }
    return h;
  }

  bool Equal(const K& a, const K& b) const {
    if constexpr (RecordKey<K>) {
      return std::apply(
          [&](auto... field) { return (internal::FieldEqual(a.*field, b.*field) && ...); },
          K::KeyFields());
    } else {
      return internal::FieldEqual(a, b);
    }
  }
};

template <typename K>
const KeyHasher<K>* HasherFor() {
  static const KeyHasher<K> hasher;
  return &hasher;
}

// Stops the program on a misuse of a container (a write into a map made by
// no constructor, a null pointer key).
[[noreturn]] void Fatal(const char* message);

// Smallest power of two that is at least n (and at least 1); 2^63 for
// anything above it, so that the doubling cannot wrap to zero and loop.
inline uint64_t CeilPow2(uint64_t n) {
  constexpr uint64_t kTop = uint64_t{1} << 63;
  if (n >= kTop) return kTop;
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace phpq::containers
