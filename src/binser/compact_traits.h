#pragma once

// The compact record members are stored exactly as the standard types they
// stand for: a text or an interned key as a string, a boxed list as a list,
// a boxed map as a map.

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "binser/value_kind.h"
#include "containers/compact.h"
#include "containers/compact_text.h"
#include "containers/key_text.h"

namespace phpq::binser {

template <bool kInterned>
struct TextTraits<containers::BasicText<kInterned>> : std::true_type {};
template <>
struct TextTraits<containers::KeyText> : std::true_type {};

template <class E, class A>
struct VectorTraits<containers::Compact<std::vector<E, A>>> : std::true_type {
  using Element = E;
};

template <class V, class C, class A>
struct TextMapTraits<containers::Compact<std::map<std::string, V, C, A>>> : std::true_type {
  using Value = V;
};

}  // namespace phpq::binser
