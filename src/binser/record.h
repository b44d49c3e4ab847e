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

// A stored field held in a block of rarely set fields rather than in a
// member of the record's own: read through the accessor Get, which gives an
// empty value while the record holds no block, and written through Mut,
// which makes the block.
template <auto Get, auto Mut>
struct AccessedField {
  static constexpr auto kGet = Get;
  static constexpr auto kMut = Mut;
};

#define PHPQ_BINSER_ACCESSED_(member, key) \
  ::phpq::binser::AccessedField<&Self::member, &Self::mutable_##member>{},

// A stored field held in a bit-field of the record, which no member pointer
// reaches: read by value through get and written through set.
template <class Get, class Set>
struct BitField {
  Get get;
  Set set;
};
template <class Get, class Set>
BitField(Get, Set) -> BitField<Get, Set>;
template <class M>
struct IsBitField : std::false_type {};
template <class Get, class Set>
struct IsBitField<BitField<Get, Set>> : std::true_type {};

#define PHPQ_BINSER_BIT_(member, key)                                                        \
  ::phpq::binser::BitField{[](const Self& r) -> decltype(Self::member) { return r.member; }, \
                           [](Self& r, decltype(Self::member) v) { r.member = v; }},
#define PHPQ_BINSER_NOT_COUNTED_(member, key)
#define PHPQ_BINSER_COUNTED_(member, key) +1

// Binds `Type` as PHPQ_BINSER_RECORD does, for a record whose X-macro
// `FIELDS` takes three arguments: X(member, "key") for a member of its own,
// R(member, "key") for a field of its block `Block`, which the record holds
// in one member besides and reaches through member() and mutable_member(),
// B(member, "key") for a bit-field of its own.
#define PHPQ_BINSER_RECORD_WITH_BLOCK(Type, schema_name, FIELDS, Block)                       \
  template <>                                                                                 \
  struct RecordBinding<Type> {                                                                \
    using Self = Type;                                                                        \
    static constexpr std::string_view kName = schema_name;                                    \
    static constexpr auto kMembers =                                                          \
        std::make_tuple(FIELDS(PHPQ_BINSER_MEMBER_, PHPQ_BINSER_ACCESSED_,                    \
                               PHPQ_BINSER_BIT_)::phpq::binser::EndOfFields{});               \
    static constexpr size_t kFieldCount = std::tuple_size_v<decltype(kMembers)> - 1;          \
    static constexpr size_t kBlockFieldCount =                                                \
        0 FIELDS(PHPQ_BINSER_NOT_COUNTED_, PHPQ_BINSER_COUNTED_, PHPQ_BINSER_NOT_COUNTED_);   \
    static_assert(::phpq::binser::ListsEveryMember<Type>(kFieldCount - kBlockFieldCount, 1),  \
                  "the field list of " schema_name " misses a member");                       \
    static_assert(::phpq::binser::ListsEveryMember<Block>(kBlockFieldCount, 0),               \
                  "the field list of " schema_name " misses a member of its block");          \
    static constexpr ::phpq::binser::FieldName kFieldsWithEnd[] = {FIELDS(                    \
        PHPQ_BINSER_NAME_, PHPQ_BINSER_NAME_, PHPQ_BINSER_NAME_)::phpq::binser::FieldName{}}; \
    static constexpr std::span<const ::phpq::binser::FieldName> kFields{kFieldsWithEnd,       \
                                                                        kFieldCount};         \
  }

template <class T>
using BindingOf = RecordBinding<std::remove_cv_t<T>>;

// The field `member` of `record`, read-only for an accessed field, a value
// for a bit-field.
template <class T, class M>
decltype(auto) MemberOf(T& record, const M& member) {
  if constexpr (std::is_member_object_pointer_v<M>) {
    return (record.*member);
  } else if constexpr (IsBitField<M>::value) {
    return member.get(record);
  } else {
    return (std::as_const(record).*M::kGet)();
  }
}

// f(field) on the writable field `member` of `record`, returning what f
// returns. An accessed field is reached through Mut, which makes the block;
// the record's RecordLoaded drops a block that stayed empty. A bit-field is
// handed over as a copy, written back once f returns.
template <class T, class M, class F>
decltype(auto) UpdateMember(T& record, const M& member, F&& f) {
  if constexpr (std::is_member_object_pointer_v<M>) {
    return f(record.*member);
  } else if constexpr (IsBitField<M>::value) {
    auto value = member.get(record);
    if constexpr (std::is_void_v<decltype(f(value))>) {
      f(value);
      member.set(record, value);
    } else {
      auto result = f(value);
      member.set(record, value);
      return result;
    }
  } else {
    return f((record.*M::kMut)());
  }
}

// Calls f(FieldName, member) for every stored field of `record`, in order;
// on a writable record, an accessed field as UpdateMember hands it over.
template <class T, class F>
void ForEachField(T& record, F&& f) {
  using B = BindingOf<T>;
  auto visit = [&](const FieldName& name, const auto& member) {
    if constexpr (std::is_const_v<T>) {
      f(name, MemberOf(record, member));
    } else {
      UpdateMember(record, member, [&](auto& field) { f(name, field); });
    }
  };
  [&]<size_t... I>(std::index_sequence<I...>) {
    (visit(B::kFields[I], std::get<I>(B::kMembers)), ...);
  }
  (std::make_index_sequence<B::kFieldCount>{});
}

// The I-th stored field of `record`; read-only for an accessed field.
template <size_t I, class T>
decltype(auto) FieldAt(T& record) {
  return MemberOf(record, std::get<I>(BindingOf<T>::kMembers));
}

// f(field) on the writable I-th stored field of `record`, as UpdateMember.
template <size_t I, class T, class F>
decltype(auto) UpdateFieldAt(T& record, F&& f) {
  return UpdateMember(record, std::get<I>(BindingOf<T>::kMembers), std::forward<F>(f));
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
