#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/type.h"

namespace phpq::metafiles {

// The return type of a call, chosen by the literal value of one argument.
struct OverrideRule {
  std::string target;                      // lower case
  int64_t arg_index = -1;                  // -1: any argument
  std::map<std::string, types::Type> map;  // keys keep their case
};
#define PHPQ_OVERRIDE_RULE_FIELDS(X) \
  X(target, "target")                \
  X(arg_index, "arg_index")          \
  X(map, "map")

struct ElementTypeRule {
  std::string target;
  types::Type elem_type;
};
#define PHPQ_ELEMENT_TYPE_RULE_FIELDS(X) \
  X(target, "target")                    \
  X(elem_type, "elem_type")

struct ExpectedTypeRule {
  std::string target;
  std::string param_name;
  std::vector<types::Type> types;
};
#define PHPQ_EXPECTED_TYPE_RULE_FIELDS(X) \
  X(target, "target")                     \
  X(param_name, "param_name")             \
  X(types, "types")

// The literal values an argument expects.
struct LiteralRule {
  std::string target;  // lower case
  int64_t arg_index = 0;
  std::vector<std::string> values;

  bool operator==(const LiteralRule&) const = default;
};
#define PHPQ_LITERAL_RULE_FIELDS(X) \
  X(target, "target")               \
  X(arg_index, "arg_index")         \
  X(values, "values")

struct ArgumentSet {
  std::string name;  // as written
  std::vector<std::string> values;

  bool operator==(const ArgumentSet&) const = default;
};
#define PHPQ_ARGUMENT_SET_FIELDS(X) \
  X(name, "name")                   \
  X(values, "values")

struct TessaryParam {
  std::string name;
  std::string default_value;

  bool operator==(const TessaryParam&) const = default;
};
#define PHPQ_TESSARY_PARAM_FIELDS(X) \
  X(name, "name")                    \
  X(default_value, "default")

// A filter (Kind 0) or function (Kind 1) of the template engine: one
// layout, two record types, so each list keeps its own schema.
template <int Kind>
struct TessaryCallable {
  std::string name;  // as written
  std::string return_type;
  std::vector<TessaryParam> params;
  bool variadic = false;
  std::string description;
  std::string example;

  bool operator==(const TessaryCallable&) const = default;
};
#define PHPQ_TESSARY_CALLABLE_FIELDS(X) \
  X(name, "name")                       \
  X(return_type, "return_type")         \
  X(params, "params")                   \
  X(variadic, "variadic")               \
  X(description, "description")         \
  X(example, "example")
using TessaryFilter = TessaryCallable<0>;
using TessaryFunction = TessaryCallable<1>;

struct TessaryDirective {
  std::string keyword;  // as written
  std::string syntax;
  std::string closer;
  bool has_branch = false;
  std::string branch;
  std::string description;
  std::string example;

  bool operator==(const TessaryDirective&) const = default;
};
#define PHPQ_TESSARY_DIRECTIVE_FIELDS(X) \
  X(keyword, "keyword")                  \
  X(syntax, "syntax")                    \
  X(closer, "closer")                    \
  X(has_branch, "has_branch")            \
  X(branch, "branch")                    \
  X(description, "description")          \
  X(example, "example")

// The rules of one meta file, or merged over a project. Immutable once
// built: shared as MetaRulesPtr.
struct MetaRules {
  std::vector<OverrideRule> overrides;
  std::vector<ElementTypeRule> element_types;
  std::vector<ExpectedTypeRule> expected_types;
  std::vector<LiteralRule> literal_rules;
  std::vector<ArgumentSet> arguments_sets;
  std::vector<TessaryFilter> tessary_filters;
  std::vector<TessaryFunction> tessary_functions;
  std::vector<TessaryDirective> tessary_directives;
};
#define PHPQ_META_RULES_FIELDS(X)           \
  X(overrides, "overrides")                 \
  X(element_types, "element_types")         \
  X(expected_types, "expected_types")       \
  X(literal_rules, "literal_rules")         \
  X(arguments_sets, "arguments_sets")       \
  X(tessary_filters, "tessary_filters")     \
  X(tessary_functions, "tessary_functions") \
  X(tessary_directives, "tessary_directives")

using MetaRulesPtr = std::shared_ptr<const MetaRules>;

// How the rest of the system consults the rules: the type an override
// gives a call whose argument `index` has the literal value `key`.
class MetaOverrides {
 public:
  virtual ~MetaOverrides() = default;
  virtual std::optional<types::Type> OverrideType(std::string_view target, int64_t index,
                                                  std::string_view key) const = 0;
};

}  // namespace phpq::metafiles
