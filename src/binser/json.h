#pragma once

#include <boost/json.hpp>
#include <string>
#include <type_traits>

#include "binser/record.h"
#include "binser/shared_texts.h"
#include "binser/value_kind.h"
#include "types/type.h"

namespace phpq::binser {

// A canonical JSON rendering of a stored value over the same field lists the
// stream uses: records as objects in field order, every stored field; a PHP
// type as {"<kind name>": {fields}}; absent values as null; maps with their
// keys in order.
template <class T>
boost::json::value ToJson(const T& v);

boost::json::value TypeToJson(const types::Type& type);

template <class T>
boost::json::value RecordToJson(const T& record) {
  boost::json::object out;
  ForEachField(record, [&out](const FieldName& field, const auto& value) {
    out[field.key.empty() ? field.member : field.key] = ToJson(value);
  });
  return out;
}

template <class T>
boost::json::value ToJson(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return boost::json::value(v);
  } else if constexpr (std::is_enum_v<T>) {
    return boost::json::value(static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    return boost::json::value(v);
  } else if constexpr (kIsText<T>) {
    return boost::json::value(boost::json::string_view(v.data(), v.size()));
  } else if constexpr (std::is_same_v<T, types::Type>) {
    return TypeToJson(v);
  } else if constexpr (std::is_same_v<T, SharedTextTable>) {
    return ToJson(v.texts);
  } else if constexpr (OptionalTraits<T>::value || SharedPtrTraits<T>::value) {
    return v ? ToJson(*v) : boost::json::value(nullptr);
  } else if constexpr (VectorTraits<T>::value) {
    boost::json::array out;
    out.reserve(v.size());
    for (auto&& e : v) out.push_back(ToJson<typename VectorTraits<T>::Element>(e));
    return out;
  } else if constexpr (TextMapTraits<T>::value) {
    boost::json::object out;
    for (const auto& [key, value] : v) out[key] = ToJson(value);
    return out;
  } else if constexpr (BoundRecord<T>) {
    return RecordToJson(v);
  } else {
    static_assert(kNoEncoding<T>, "this type has no JSON rendering");
  }
}

}  // namespace phpq::binser
