#pragma once

#include <boost/pfr/core.hpp>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace phpq::binser {

// One stored field: the key it is stored under and the member's own name
// (for error messages).
struct FieldName {
  std::string_view key;
  std::string_view member;
};

// Each record type is bound once, from the field list in its own header, by
// PHPQ_BINSER_RECORD; the writer, the reader and the JSON rendering all walk
// that one binding, so the three can never disagree.
template <class T>
struct RecordBinding;

template <class T>
concept BoundRecord = requires {
  RecordBinding<std::remove_cv_t<T>>::kName;
};

struct EndOfFields {};

// Whether a field list names every member of its record but `unstored` ones:
// counted for aggregates, so a member added to the struct and not to its
// list stops the build instead of being dropped by the caches. Records with
// constructors (the type records) cannot be counted this way.
template <class T>
constexpr bool ListsEveryMember(size_t listed, size_t unstored) {
  if constexpr (std::is_aggregate_v<T>) {
    return boost::pfr::tuple_size_v<T> == listed + unstored;
  } else {
    return true;
  }
}

#define PHPQ_BINSER_MEMBER_(member, key) &Self::member,
#define PHPQ_BINSER_NAME_(member, key) ::phpq::binser::FieldName{key, #member},

// Binds `Type` under the schema name `schema_name` with the stored fields of
// the X-macro `FIELDS` (X(member, "key") per field); the type has `unstored`
// members besides. Use inside namespace phpq::binser.
#define PHPQ_BINSER_RECORD(Type, schema_name, FIELDS) \
  PHPQ_BINSER_RECORD_WITH_UNSTORED(Type, schema_name, FIELDS, 0)
#define PHPQ_BINSER_RECORD_WITH_UNSTORED(Type, schema_name, FIELDS, unstored)           \
  template <>                                                                           \
  struct RecordBinding<Type> {                                                          \
    using Self = Type;                                                                  \
    static constexpr std::string_view kName = schema_name;                              \
    static constexpr auto kMembers =                                                    \
        std::make_tuple(FIELDS(PHPQ_BINSER_MEMBER_)::phpq::binser::EndOfFields{});      \
    static constexpr size_t kFieldCount = std::tuple_size_v<decltype(kMembers)> - 1;    \
    static_assert(::phpq::binser::ListsEveryMember<Type>(kFieldCount, unstored),        \
                  "the field list of " schema_name " misses a member");                 \
    static constexpr ::phpq::binser::FieldName kFieldsWithEnd[] = {                     \
        FIELDS(PHPQ_BINSER_NAME_)::phpq::binser::FieldName{}};                          \
    static constexpr std::span<const ::phpq::binser::FieldName> kFields{kFieldsWithEnd, \
                                                                        kFieldCount};   \
  }

template <class T>
using BindingOf = RecordBinding<std::remove_cv_t<T>>;

// Calls f(FieldName, member) for every stored field of `record`, in order.
template <class T, class F>
void ForEachField(T& record, F&& f) {
  using B = BindingOf<T>;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (f(B::kFields[I], record.*std::get<I>(B::kMembers)), ...);
  }
  (std::make_index_sequence<B::kFieldCount>{});
}

// The I-th stored field of `record`.
template <size_t I, class T>
decltype(auto) FieldAt(T& record) {
  return record.*std::get<I>(BindingOf<T>::kMembers);
}

// Runs after a record has been read from a stream, for fields that are
// derived rather than stored. Specialised beside the binding that needs it.
template <class T>
struct RecordLoaded {
  static void Run(T&) {}
};

// Runs as soon as the field at `index` of the local binding has been read,
// before the record's later fields: a reader may hand on what is done while
// the rest still decodes. Specialised beside the binding that needs it.
template <class T>
struct FieldLoaded {
  static void Run(T&, size_t) {}
};

// A dense number per record type, handed out on first use; writers and
// readers index their per-stream tables by it.
size_t NextRecordIndex();
template <class T>
size_t RecordIndex() {
  static const size_t index = NextRecordIndex();
  return index;
}

}  // namespace phpq::binser
