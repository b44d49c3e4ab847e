#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "binser/codecs.h"
#include "binser/record.h"
#include "binser/wire.h"
#include "types/type.h"

namespace phpq::binser {

// How a C++ type is stored, decided at compile time. A type that fits none
// of these has no encoding, and using it fails to compile.

template <class T>
struct VectorTraits : std::false_type {};
template <class E, class A>
struct VectorTraits<std::vector<E, A>> : std::true_type {
  using Element = E;
};

template <class T>
struct OptionalTraits : std::false_type {};
template <class E>
struct OptionalTraits<std::optional<E>> : std::true_type {
  using Element = E;
};

template <class T>
struct SharedPtrTraits : std::false_type {};
template <class E>
struct SharedPtrTraits<std::shared_ptr<E>> : std::true_type {
  using Element = std::remove_const_t<E>;
};

// Records that a list of shared pointers to them reads into shared blocks,
// a run of records to an allocation, instead of one allocation each. Such a
// record specialises this with
//   static void Share(std::span<E> decoded, std::shared_ptr<const E>* out);
// which moves each decoded record into a block and sets out[i] to the i-th.
template <class E>
struct SharedInBlocks : std::false_type {};

// Whether T is a list of shared records read into blocks.
template <class T>
inline constexpr bool kListInBlocks = false;
template <class E>
inline constexpr bool kListInBlocks<std::vector<std::shared_ptr<const E>>> =
    SharedInBlocks<E>::value;

template <class T>
struct TextMapTraits : std::false_type {};
template <class V, class C, class A>
struct TextMapTraits<std::map<std::string, V, C, A>> : std::true_type {
  using Value = V;
};

// Other types stored as a string specialise this (binser/compact_traits.h).
template <class T>
struct TextTraits : std::false_type {};

template <class T>
inline constexpr bool kIsText =
    std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> || TextTraits<T>::value;

template <class T>
inline constexpr bool kIsInteger =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

template <class T>
inline constexpr bool kIsBytes = std::is_same_v<T, std::vector<uint8_t>>;

// The tag of an integer by its width, signed and unsigned alike.
template <class T>
constexpr uint8_t IntegerTag() {
  switch (sizeof(T)) {
    case 8:
      return kTagInt64;
    case 4:
      return kTagInt32;
    case 2:
      return kTagInt16;
    default:
      return kTagInt8;
  }
}

// Records whose lists are written as plain lists of tagged values, as a
// list of references to them would be: views standing in for such lists.
template <class E>
struct TaggedElements : std::false_type {};

// The element tag of a typed array of E, or 0 when a list of E is a plain
// list of tagged values (references, lists, maps, polymorphic values).
template <class E>
constexpr uint8_t ElementTag() {
  if constexpr (HasCustomCodec<E>::value || TaggedElements<E>::value) {
    return 0;
  } else if constexpr (std::is_same_v<E, bool>) {
    return kTagBool;
  } else if constexpr (kIsInteger<E>) {
    return IntegerTag<E>();
  } else if constexpr (std::is_same_v<E, double>) {
    return kTagFloat64;
  } else if constexpr (std::is_same_v<E, float>) {
    return kTagFloat32;
  } else if constexpr (kIsText<E>) {
    return kTagString;
  } else if constexpr (BoundRecord<E>) {
    return kTagStruct;
  } else {
    return 0;
  }
}

template <class>
inline constexpr bool kNoEncoding = false;

}  // namespace phpq::binser
