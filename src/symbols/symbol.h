#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/position.h"
#include "containers/boxed.h"
#include "containers/compact.h"
#include "containers/compact_text.h"
#include "containers/key_text.h"
#include "phpdoc/docblock.h"
#include "symbols/symbol_kind.h"
#include "types/type.h"

namespace phpq::symbols {

// One parameter of a function or method. The flags come last, packed
// together: the record is held once per parameter.
struct ParamInfo {
  containers::InternedText name;   // without the leading "$"
  containers::InternedText type;   // type text
  containers::Text default_value;  // rendered default
  // PHP version range -> type text (stubs)
  containers::CompactMap<std::string, std::string> versioned_types;
  containers::Text versioned_default_type;
  bool type_from_docblock = false;
  bool has_default = false;
  bool optional = false;
  bool variadic = false;
  bool by_ref = false;

  bool operator==(const ParamInfo&) const = default;
};
#define PHPQ_PARAM_INFO_FIELDS(X)                     \
  X(name, "name")                                     \
  X(type, "type")                                     \
  X(type_from_docblock, "type_from_docblock")         \
  X(has_default, "has_default")                       \
  X(default_value, "default_value")                   \
  X(optional, "optional")                             \
  X(versioned_types, "versioned_types")               \
  X(versioned_default_type, "versioned_default_type") \
  X(variadic, "variadic")                             \
  X(by_ref, "by_ref")

// An "as" rule of a trait-use block.
struct TraitAlias {
  std::string trait_fqcn;     // empty when the rule names the method alone
  std::string original_name;  // method name
  std::string alias_name;     // empty when the rule only changes visibility

  bool operator==(const TraitAlias&) const = default;
};
#define PHPQ_TRAIT_ALIAS_FIELDS(X)  \
  X(trait_fqcn, "trait_fqcn")       \
  X(original_name, "original_name") \
  X(alias_name, "alias_name")

// An "insteadof" rule of a trait-use block.
struct TraitPrecedence {
  std::string trait_fqcn;  // the trait whose method wins
  std::string method_name;
  std::vector<std::string> excluded_traits;

  bool operator==(const TraitPrecedence&) const = default;
};
#define PHPQ_TRAIT_PRECEDENCE_FIELDS(X) \
  X(trait_fqcn, "trait_fqcn")           \
  X(method_name, "method_name")         \
  X(excluded_traits, "excluded_traits")

struct AttributeRef {
  std::string name;  // attribute class name as resolved
  std::vector<std::string> args;

  bool operator==(const AttributeRef&) const = default;
};
#define PHPQ_ATTRIBUTE_REF_FIELDS(X) \
  X(name, "name")                    \
  X(args, "args")

struct PropertyHook {
  std::string name;  // lower-cased hook name
  uint8_t body_kind = 0;
  Visibility visibility = Visibility::kPublic;
  bool has_visibility = false;
  std::string body_type;

  bool operator==(const PropertyHook&) const = default;
};
#define PHPQ_PROPERTY_HOOK_FIELDS(X)  \
  X(name, "name")                     \
  X(body_kind, "body_kind")           \
  X(visibility, "visibility")         \
  X(has_visibility, "has_visibility") \
  X(body_type, "body_type")

// A doc comment as a Symbol holds it: one immutable text shared by every
// Symbol it documents, since a class's comment is also that of each member
// its tags declare. Never null.
using SharedText = std::shared_ptr<const std::string>;

// The text shared; all empty texts are one shared empty text.
SharedText ShareText(std::string_view text);

// The stored fields of Symbol in order: X(member, "key") for a member of
// its own, R(member, "key") for one of its SymbolRare block, read through
// the accessor member() and written through set_member() or
// mutable_member(), B(member, "key") for a flag of its own held in a
// bit-field (read and written by value like a bool member, but with no
// address). The order of the members in the structs is free; this one is
// the order of the stored bytes.
#define PHPQ_SYMBOL_FIELDS(X, R, B)                                 \
  X(kind, "kind")                                                   \
  X(name, "name")                                                   \
  X(fqcn, "fqcn")                                                   \
  X(namespace_name, "namespace")                                    \
  X(owner_fqcn, "owner_fqcn")                                       \
  X(file, "file")                                                   \
  X(pos, "pos")                                                     \
  R(extends, "extends")                                             \
  R(implements, "implements")                                       \
  R(used_traits, "used_traits")                                     \
  R(mixins, "mixins")                                               \
  R(trait_aliases, "trait_aliases")                                 \
  R(trait_precedences, "trait_precedences")                         \
  B(is_abstract, "is_abstract")                                     \
  B(is_final, "is_final")                                           \
  B(is_static, "is_static")                                         \
  B(is_readonly, "is_readonly")                                     \
  B(is_write_only, "is_write_only")                                 \
  B(is_docblock, "is_docblock")                                     \
  X(visibility, "visibility")                                       \
  X(set_visibility, "set_visibility")                               \
  B(has_set_visibility, "has_set_visibility")                       \
  R(hooks, "hooks")                                                 \
  X(params, "params")                                               \
  R(closure_this, "closure_this")                                   \
  R(param_out, "param_out")                                         \
  X(return_type, "return_type")                                     \
  B(return_type_from_docblock, "return_type_from_docblock")         \
  B(returns_this, "returns_this")                                   \
  X(returns_receiver_method, "returns_receiver_method")             \
  R(const_type, "const_type")                                       \
  X(value, "value")                                                 \
  X(alias, "alias")                                                 \
  R(import_kind, "import_kind")                                     \
  R(alias_target_fqcn, "alias_target_fqcn")                         \
  R(type_alias_scope, "type_alias_scope")                           \
  R(type_alias_definition, "type_alias_definition")                 \
  R(imported_type_alias_source, "imported_type_alias_source")       \
  R(imported_type_alias_name, "imported_type_alias_name")           \
  X(since, "since")                                                 \
  R(deprecated_in, "deprecated_in")                                 \
  R(deprecated_detail, "deprecated_detail")                         \
  B(deprecated_from_attribute, "deprecated_from_attribute")         \
  R(removed_in, "removed_in")                                       \
  X(doc, "doc")                                                     \
  R(asserts, "asserts")                                             \
  R(conditional_types, "conditional_types")                         \
  X(pure, "pure")                                                   \
  R(taints, "taints")                                               \
  R(attributes, "attributes")                                       \
  R(versioned_return_types, "versioned_return_types")               \
  R(versioned_return_default_type, "versioned_return_default_type") \
  B(has_tentative_return_type, "has_tentative_return_type")         \
  B(has_return_type_will_change, "has_return_type_will_change")     \
  R(array_shape, "array_shape")                                     \
  B(allow_dynamic_properties, "allow_dynamic_properties")           \
  R(templates, "templates")                                         \
  R(generic_extends, "generic_extends")                             \
  R(generic_implements, "generic_implements")                       \
  R(generic_uses, "generic_uses")                                   \
  X(fqcn_key, "fqcn_key")                                           \
  X(namespace_lower, "namespace_lower")                             \
  X(name_lower, "name_lower")                                       \
  X(owner_fqcn_lower, "owner_fqcn_lower")

// The fields of a Symbol that few declarations set: parents, interfaces,
// used traits and trait rules, mixins, property hooks, doc-comment type
// aliases, asserts and taints, version ranges and versioned types of stubs,
// attributes, templates and generic references. A Symbol holds them in one
// block, absent while every one of them is empty: about one Symbol in
// twenty of a project sets any.
struct SymbolRare {
  containers::CompactVector<std::string> extends;
  containers::CompactVector<std::string> implements;
  containers::CompactVector<std::string> used_traits;
  containers::CompactVector<std::string> mixins;
  containers::CompactVector<TraitAlias> trait_aliases;
  containers::CompactVector<TraitPrecedence> trait_precedences;
  containers::CompactVector<PropertyHook> hooks;
  containers::CompactMap<std::string, std::string> closure_this;
  containers::CompactMap<std::string, std::string> param_out;
  containers::Text const_type;
  // What a `use` imports: "" for a class, "function" or "const".
  containers::InternedText import_kind;
  containers::Text alias_target_fqcn;
  containers::Text type_alias_scope;
  containers::Text type_alias_definition;
  containers::Text imported_type_alias_source;
  containers::Text imported_type_alias_name;
  containers::InternedText deprecated_in;  // "-": deprecated without a version
  containers::Text deprecated_detail;
  containers::InternedText removed_in;
  containers::CompactVector<phpdoc::AssertTag> asserts;
  containers::CompactVector<phpdoc::ConditionalTypeTag> conditional_types;
  containers::CompactVector<phpdoc::TaintTag> taints;
  containers::CompactVector<AttributeRef> attributes;
  containers::CompactMap<std::string, std::string> versioned_return_types;
  containers::Text versioned_return_default_type;
  containers::Text array_shape;
  containers::CompactVector<types::TemplateParam> templates;
  containers::CompactVector<types::GenericRef> generic_extends;
  containers::CompactVector<types::GenericRef> generic_implements;
  containers::CompactVector<types::GenericRef> generic_uses;

  // Whether every field is empty, so that the block may be dropped.
  bool Empty() const;
};

// The block every Symbol without one reads through: constant-initialised
// and never destroyed, so that Symbols in static storage may read it to the
// end. Never written.
union NoSymbolRare {
  SymbolRare block{};
  ~NoSymbolRare() {}
};
inline constinit const NoSymbolRare kNoSymbolRare{};

#define PHPQ_SYMBOL_OWN_FIELD_(member, key)
#define PHPQ_SYMBOL_RARE_ACCESSORS_(member, key)                                 \
  const decltype(SymbolRare::member)& member() const {                           \
    return rare ? rare->member : kNoSymbolRare.block.member;                     \
  }                                                                              \
  decltype(SymbolRare::member)& mutable_##member() { return rare.mut().member; } \
  /* Makes no block for an empty value. */                                       \
  template <class V>                                                             \
  void set_##member(V&& value) {                                                 \
    decltype(SymbolRare::member) v(std::forward<V>(value));                      \
    if (rare || !v.empty()) rare.mut().member = std::move(v);                    \
  }

// Every declaration the server knows. A Symbol is filled once, then
// NormalizeKeys is called, and from then on it is shared read-only (held as
// std::shared_ptr<const Symbol>); nothing writes it afterwards.
struct Symbol {
  // The flags and small enums come first, packed together with the
  // position: the record is held once per declaration. The flags are one
  // bit each.
  SymbolKind kind = SymbolKind::kClass;
  Visibility visibility = Visibility::kPublic;
  Visibility set_visibility = Visibility::kPublic;
  bool is_abstract : 1 = false;
  bool is_final : 1 = false;
  bool is_static : 1 = false;
  bool is_readonly : 1 = false;
  bool is_write_only : 1 = false;
  bool is_docblock : 1 = false;
  bool has_set_visibility : 1 = false;
  bool return_type_from_docblock : 1 = false;
  bool returns_this : 1 = false;
  bool deprecated_from_attribute : 1 = false;
  bool has_tentative_return_type : 1 = false;
  bool has_return_type_will_change : 1 = false;
  bool allow_dynamic_properties : 1 = false;
  phpdoc::Purity pure = phpdoc::Purity::kNone;
  std::optional<base::Position> pos;  // absent when unknown
  containers::InternedText name;      // short name as written; properties keep their "$"
  // Without a leading backslash; members: owner, kMemberSeparator, name;
  // properties: owner, kPropertySeparator, name without "$"; used-trait
  // entries: the trait's name. Interned: the lookup key made from it is
  // interned too, and a file indexed again repeats it.
  containers::InternedText fqcn;
  containers::InternedText namespace_name;  // no leading or trailing backslash
  containers::InternedText owner_fqcn;      // members and used-trait entries
  containers::InternedText file;
  containers::CompactVector<ParamInfo> params;
  containers::InternedText return_type;
  containers::Text returns_receiver_method;
  containers::Text value;
  containers::Text alias;
  containers::InternedText since;
  SharedText doc = ShareText({});
  // The rarely set fields, absent while all are empty; see SymbolRare.
  containers::Boxed<SymbolRare> rare;
  // Derived lookup keys, filled by NormalizeKeys. They are interned, so
  // equal keys share storage across the index.
  containers::KeyText fqcn_key;
  containers::KeyText namespace_lower;
  containers::KeyText name_lower;
  containers::KeyText owner_fqcn_lower;

  PHPQ_SYMBOL_FIELDS(PHPQ_SYMBOL_OWN_FIELD_, PHPQ_SYMBOL_RARE_ACCESSORS_, PHPQ_SYMBOL_OWN_FIELD_)

  // Fills the derived keys and drops an empty rare block. Call it once
  // every other field is set and before the Symbol is shared.
  void NormalizeKeys();

  // Drops the rare block when every field of it is empty, as a write
  // through mutable_NAME() may leave it.
  void DropEmptyRare() {
    if (rare && rare->Empty()) rare.Recycle();
  }

  // The identity key: file "|" fqcn "|" kind text, then "|" start line ":"
  // end line ":" start offset ":" end offset when pos is present. Two
  // Symbols with equal keys are the same declaration. Made on each call
  // from those fields rather than held by every Symbol.
  std::string IdentityKey() const;
};
#undef PHPQ_SYMBOL_RARE_ACCESSORS_
#undef PHPQ_SYMBOL_OWN_FIELD_

// How a Symbol is shared once filled: read-only, by every task.
using SymbolPtr = std::shared_ptr<const Symbol>;

// Computes the derived keys, then hands the Symbol out
// read-only, so no shared Symbol is ever written. Taken by reference: a
// Symbol is a large record, moved once into its shared home.
SymbolPtr Share(Symbol&& symbol);
inline SymbolPtr Share(const Symbol& symbol) { return Share(Symbol(symbol)); }

// Share for each Symbol of a list (one file's, as a rule), all of them in
// one block: one allocation and one count for the lot rather than one per
// Symbol. Each pointer holds the whole block, so the block goes when the
// last pointer into it does. Appends to `out`.
void ShareAll(std::vector<Symbol>&& symbols, std::vector<SymbolPtr>& out);

// Shares Symbols whose keys are set already (as read back from a store) in
// one block per run of consecutive Symbols of one file, as ShareAll shares
// a file's: moves each of `symbols` out and sets out[i] to the i-th.
void ShareByFile(std::span<Symbol> symbols, SymbolPtr* out);

// The identity key of a Symbol; empty for none.
std::string IdentityKey(const Symbol* symbol);

// The lookup key of a name: lower case, except that the tail of a property
// key after the property separator keeps its case, and so does a global
// variable's name ("$Foo"). The index normalises the
// names it is asked for by this same rule.
std::string_view FqcnKey(std::string_view fqcn);
// The same key without interning it: a view of fqcn or of buf. Lookups use
// it, so a name only asked about never grows the intern table.
std::string_view FqcnKeyOf(std::string_view fqcn, std::string& buf);

// The fqcn of a doc-comment type alias declared in `scope` (a class-like),
// else in `namespace_name`.
std::string TypeAliasFqcn(std::string_view scope, std::string_view namespace_name,
                          std::string_view alias);

}  // namespace phpq::symbols
