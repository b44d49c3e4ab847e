#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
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
  std::string name;                // without the leading "$"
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

// Every declaration the server knows. A Symbol is filled once, then
// NormalizeKeys is called, and from then on it is shared read-only (held as
// std::shared_ptr<const Symbol>); nothing writes it afterwards.
struct Symbol {
  // The flags and small enums come first, packed together with the
  // position: the record is held once per declaration.
  SymbolKind kind = SymbolKind::kClass;
  bool is_abstract = false;
  bool is_final = false;
  bool is_static = false;
  bool is_readonly = false;
  bool is_write_only = false;
  bool is_docblock = false;
  Visibility visibility = Visibility::kPublic;
  Visibility set_visibility = Visibility::kPublic;
  bool has_set_visibility = false;
  bool return_type_from_docblock = false;
  bool returns_this = false;
  bool deprecated_from_attribute = false;
  bool has_tentative_return_type = false;
  bool has_return_type_will_change = false;
  bool allow_dynamic_properties = false;
  phpdoc::Purity pure = phpdoc::Purity::kNone;
  std::optional<base::Position> pos;  // absent when unknown
  std::string name;                   // short name as written; properties keep their "$"
  // Without a leading backslash; members: owner, kMemberSeparator, name;
  // properties: owner, kPropertySeparator, name without "$"; used-trait
  // entries: the trait's name.
  std::string fqcn;
  containers::InternedText namespace_name;  // no leading or trailing backslash
  containers::InternedText owner_fqcn;      // members and used-trait entries
  containers::InternedText file;
  containers::CompactVector<std::string> extends;
  containers::CompactVector<std::string> implements;
  containers::CompactVector<std::string> used_traits;
  containers::CompactVector<std::string> mixins;
  containers::CompactVector<TraitAlias> trait_aliases;
  containers::CompactVector<TraitPrecedence> trait_precedences;
  containers::CompactVector<PropertyHook> hooks;
  std::vector<ParamInfo> params;
  containers::CompactMap<std::string, std::string> closure_this;
  containers::CompactMap<std::string, std::string> param_out;
  containers::InternedText return_type;
  containers::Text returns_receiver_method;
  containers::Text const_type;
  containers::Text value;
  containers::Text alias;
  // What a `use` imports: "" for a class, "function" or "const".
  containers::InternedText import_kind;
  containers::Text alias_target_fqcn;
  containers::Text type_alias_scope;
  containers::Text type_alias_definition;
  containers::Text imported_type_alias_source;
  containers::Text imported_type_alias_name;
  containers::InternedText since;
  containers::InternedText deprecated_in;  // "-": deprecated without a version
  containers::Text deprecated_detail;
  containers::InternedText removed_in;
  SharedText doc = ShareText({});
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
  // Derived lookup keys, filled by NormalizeKeys. They are interned, so
  // equal keys share storage across the index.
  containers::KeyText fqcn_key;
  containers::KeyText namespace_lower;
  containers::KeyText name_lower;
  containers::KeyText owner_fqcn_lower;

  // Fills the derived keys. Call it once every other field is set and
  // before the Symbol is shared.
  void NormalizeKeys();

  // The identity key: file "|" fqcn "|" kind text, then "|" start line ":"
  // end line ":" start offset ":" end offset when pos is present. Two
  // Symbols with equal keys are the same declaration. Made on each call
  // from those fields rather than held by every Symbol.
  std::string IdentityKey() const;
};

// The stored fields of Symbol in order, X(member, "key"). The order of the
// members in the struct is free; this one is the order of the stored bytes.
#define PHPQ_SYMBOL_FIELDS(X)                                       \
  X(kind, "kind")                                                   \
  X(name, "name")                                                   \
  X(fqcn, "fqcn")                                                   \
  X(namespace_name, "namespace")                                    \
  X(owner_fqcn, "owner_fqcn")                                       \
  X(file, "file")                                                   \
  X(pos, "pos")                                                     \
  X(extends, "extends")                                             \
  X(implements, "implements")                                       \
  X(used_traits, "used_traits")                                     \
  X(mixins, "mixins")                                               \
  X(trait_aliases, "trait_aliases")                                 \
  X(trait_precedences, "trait_precedences")                         \
  X(is_abstract, "is_abstract")                                     \
  X(is_final, "is_final")                                           \
  X(is_static, "is_static")                                         \
  X(is_readonly, "is_readonly")                                     \
  X(is_write_only, "is_write_only")                                 \
  X(is_docblock, "is_docblock")                                     \
  X(visibility, "visibility")                                       \
  X(set_visibility, "set_visibility")                               \
  X(has_set_visibility, "has_set_visibility")                       \
  X(hooks, "hooks")                                                 \
  X(params, "params")                                               \
  X(closure_this, "closure_this")                                   \
  X(param_out, "param_out")                                         \
  X(return_type, "return_type")                                     \
  X(return_type_from_docblock, "return_type_from_docblock")         \
  X(returns_this, "returns_this")                                   \
  X(returns_receiver_method, "returns_receiver_method")             \
  X(const_type, "const_type")                                       \
  X(value, "value")                                                 \
  X(alias, "alias")                                                 \
  X(import_kind, "import_kind")                                     \
  X(alias_target_fqcn, "alias_target_fqcn")                         \
  X(type_alias_scope, "type_alias_scope")                           \
  X(type_alias_definition, "type_alias_definition")                 \
  X(imported_type_alias_source, "imported_type_alias_source")       \
  X(imported_type_alias_name, "imported_type_alias_name")           \
  X(since, "since")                                                 \
  X(deprecated_in, "deprecated_in")                                 \
  X(deprecated_detail, "deprecated_detail")                         \
  X(deprecated_from_attribute, "deprecated_from_attribute")         \
  X(removed_in, "removed_in")                                       \
  X(doc, "doc")                                                     \
  X(asserts, "asserts")                                             \
  X(conditional_types, "conditional_types")                         \
  X(pure, "pure")                                                   \
  X(taints, "taints")                                               \
  X(attributes, "attributes")                                       \
  X(versioned_return_types, "versioned_return_types")               \
  X(versioned_return_default_type, "versioned_return_default_type") \
  X(has_tentative_return_type, "has_tentative_return_type")         \
  X(has_return_type_will_change, "has_return_type_will_change")     \
  X(array_shape, "array_shape")                                     \
  X(allow_dynamic_properties, "allow_dynamic_properties")           \
  X(templates, "templates")                                         \
  X(generic_extends, "generic_extends")                             \
  X(generic_implements, "generic_implements")                       \
  X(generic_uses, "generic_uses")                                   \
  X(fqcn_key, "fqcn_key")                                           \
  X(namespace_lower, "namespace_lower")                             \
  X(name_lower, "name_lower")                                       \
  X(owner_fqcn_lower, "owner_fqcn_lower")

// How a Symbol is shared once filled: read-only, by every task.
using SymbolPtr = std::shared_ptr<const Symbol>;

// Computes the derived keys, then hands the Symbol out
// read-only, so no shared Symbol is ever written. Taken by reference: a
// Symbol is a large record, moved once into its shared home.
SymbolPtr Share(Symbol&& symbol);
inline SymbolPtr Share(const Symbol& symbol) { return Share(Symbol(symbol)); }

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
