/*
 * Turns a Symbol into one JSON object by expanding field-list macros over it. SymbolJson writes
 * the leading keys itself, then the expanded list hands the remaining fields to Put, where the
 * overload picked by the static type decides whether the key appears. A vector goes from Put to
 * Record once per element, and the Record of a nested struct expands its own field list back into
 * Put, so the two families recurse into each other. A field of a new type therefore needs a
 * matching Put, and a new element type needs a Record.
 */
#include "symbol_json.h"

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace phpq::tools {
namespace {

namespace json = boost::json;
using symbols::Symbol;

// Each Put adds the value under its key unless it is empty.
void Put(json::object& o, std::string_view key, const std::string& v) {
  if (!v.empty()) o[key] = v;
}
template <bool kInterned>
void Put(json::object& o, std::string_view key, const containers::BasicText<kInterned>& v) {
  Put(o, key, v.str());
}
void Put(json::object& o, std::string_view key, const symbols::SharedText& v) {
  if (v) Put(o, key, *v);
}
void Put(json::object& o, std::string_view key, bool v) {
  if (v) o[key] = true;
}
void Put(json::object& o, std::string_view key, uint8_t v) {
  if (v != 0) o[key] = v;
}
// Writes the key whatever the value is, since even the zero enumerator has a text that readers
// expect.
void Put(json::object& o, std::string_view key, symbols::Visibility v) {
  o[key] = symbols::String(v);
}
void Put(json::object& o, std::string_view key, phpdoc::Purity v) {
  if (v != phpdoc::Purity::kNone) o[key] = static_cast<int>(v);
}
void Put(json::object& o, std::string_view key, types::Variance v) {
  if (v != types::Variance::kInvariant) o[key] = static_cast<int>(v);
}
// Catches the enums without an overload of their own and prints them as numbers, leaving out zero.
// Visibility, Purity and Variance do not come here, because a non-template overload wins over a
// template on an equal match.
template <typename E>
requires std::is_enum_v<E>
void Put(json::object& o, std::string_view key, E v) {
  if (static_cast<int>(v) != 0) o[key] = static_cast<int>(v);
}
void Put(json::object& o, std::string_view key, const types::Type& t) {
  if (t) o[key] = t.TypeString();
}
void Put(json::object& o, std::string_view key, const std::map<std::string, std::string>& m) {
  if (m.empty()) return;
  json::object out;
  for (const auto& [k, v] : m) out[k] = v;
  o[key] = std::move(out);
}

// Declared ahead of the Record functions, whose bodies can call it for list fields. The definition
// has to stay below them, because unqualified lookup in a template finds just the Record overloads
// declared before it, apart from those in the namespaces of its arguments.
template <typename T>
void Put(json::object& o, std::string_view key, const std::vector<T>& list);
template <typename C>
void Put(json::object& o, std::string_view key, const containers::Compact<C>& c) {
  Put(o, key, c.get());
}

json::value Record(const std::string& v) { return json::value(v); }
// An empty type inside a list becomes an empty string instead of being dropped, so the other
// elements keep their positions.
json::value Record(const types::Type& t) { return json::value(t ? t.TypeString() : ""); }

#define PHPQ_PUT_FIELD(member, key) Put(o, key, r.member);
// The field list takes a macro as its argument and applies it per member. PHPQ_PUT_FIELD relies on
// the names o and r used here and brings its own semicolon. A record whose fields are all left out
// still gives an empty object.
#define PHPQ_RECORD(type, fields)                 \
  json::value Record(const type& r) {             \
    json::object o;                               \
    fields(PHPQ_PUT_FIELD) return json::value(o); \
  }
PHPQ_RECORD(symbols::ParamInfo, PHPQ_PARAM_INFO_FIELDS)
PHPQ_RECORD(symbols::TraitAlias, PHPQ_TRAIT_ALIAS_FIELDS)
PHPQ_RECORD(symbols::TraitPrecedence, PHPQ_TRAIT_PRECEDENCE_FIELDS)
PHPQ_RECORD(symbols::AttributeRef, PHPQ_ATTRIBUTE_REF_FIELDS)
PHPQ_RECORD(symbols::PropertyHook, PHPQ_PROPERTY_HOOK_FIELDS)
PHPQ_RECORD(phpdoc::AssertTag, PHPQ_ASSERT_TAG_FIELDS)
PHPQ_RECORD(phpdoc::ConditionalTypeTag, PHPQ_CONDITIONAL_TYPE_TAG_FIELDS)
PHPQ_RECORD(phpdoc::TaintTag, PHPQ_TAINT_TAG_FIELDS)
PHPQ_RECORD(types::TemplateParam, PHPQ_TEMPLATE_PARAM_FIELDS)
PHPQ_RECORD(types::GenericRef, PHPQ_GENERIC_REF_FIELDS)
#undef PHPQ_RECORD

template <typename T>
void Put(json::object& o, std::string_view key, const std::vector<T>& list) {
  if (list.empty()) return;
  json::array out;
  for (const T& item : list) out.push_back(Record(item));
  o[key] = std::move(out);
}

// Ignores its key and writes into the enclosing object, so one object has room for a single
// position: a second would overwrite these four keys.
void Put(json::object& o, std::string_view, const std::optional<base::Position>& pos) {
  if (!pos) return;
  o["start_line"] = pos->StartLine;
  o["end_line"] = pos->EndLine;
  o["start_offset"] = pos->StartPos;
  o["end_offset"] = pos->EndPos;
}

// The derived keys are not printed.
void Put(json::object&, std::string_view, std::string_view) {}

}  // namespace

std::string_view SymbolKindText(symbols::SymbolKind kind) {
  return kind == symbols::SymbolKind::kUsedTrait ? "used-trait" : symbols::String(kind);
}

json::object SymbolJson(const Symbol& r) {
  json::object o;
  // These keys are assigned directly, not through Put, so they are present even when empty. They
  // also come first in the output, since a Boost.JSON object keeps insertion order.
  o["kind"] = SymbolKindText(r.kind);
  o["kind_id"] = static_cast<int>(r.kind);
  o["name"] = r.name.str();
  o["fqcn"] = r.fqcn.view();
// SymbolJson is no template, so the branches that if constexpr discards are still type-checked:
// even the skipped members need a Put overload that accepts them.
#define PHPQ_PUT_SYMBOL_FIELD(member, key)                                            \
  if constexpr (std::string_view(key) == "kind" || std::string_view(key) == "name" || \
                std::string_view(key) == "fqcn") {                                    \
  } else if constexpr (std::string_view(key) == "set_visibility") {                   \
    if (r.has_set_visibility) o[key] = symbols::String(r.set_visibility);             \
  } else {                                                                            \
    Put(o, key, r.member);                                                            \
  }
#define PHPQ_PUT_RARE_SYMBOL_FIELD(member, key) Put(o, key, r.member());
// The cast selects the bool overload whatever type the bit is declared with. The is_static branch
// assigns directly, so false is printed too.
#define PHPQ_PUT_BIT_SYMBOL_FIELD(member, key)          \
  if constexpr (std::string_view(key) == "is_static") { \
    o[key] = static_cast<bool>(r.is_static);            \
  } else {                                              \
    Put(o, key, static_cast<bool>(r.member));           \
  }
  PHPQ_SYMBOL_FIELDS(PHPQ_PUT_SYMBOL_FIELD, PHPQ_PUT_RARE_SYMBOL_FIELD, PHPQ_PUT_BIT_SYMBOL_FIELD)
#undef PHPQ_PUT_BIT_SYMBOL_FIELD
#undef PHPQ_PUT_RARE_SYMBOL_FIELD
#undef PHPQ_PUT_SYMBOL_FIELD
  return o;
}

}  // namespace phpq::tools
