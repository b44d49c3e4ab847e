#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "types/type.h"

namespace phpq::phpdoc {

struct ParamTag {
  std::string name;  // without "$"
  types::Type type;
  // The tag text holds kParamMarkWord ("[optional]"): the parameter is
  // optional and this tag is preferred over unmarked ones of the same name.
  bool marked = false;
  bool from_tool_tag = false;  // from "@phpstan-param" or "@psalm-param"
};

struct PropertyTag {
  std::string name;
  types::Type type;
  bool read_only = false;
  bool write_only = false;
};

struct MethodTag {
  std::string name;
  types::Type return_type;
  std::vector<ParamTag> params;
  bool is_static = false;
};

struct TypeAliasTag {
  std::string name;
  types::Type type;
};

struct GlobalTag {
  std::string name;
  types::Type type;
};

struct ImportTypeTag {
  std::string local_name;
  std::string from_class;
  std::string imported_name;
};

enum class AssertKind : uint8_t { kAssert = 0, kAssertIfTrue = 1, kAssertIfFalse = 2 };

struct AssertTag {
  AssertKind kind = AssertKind::kAssert;
  types::Type type;
  std::string variable;  // without "$"
  bool negated = false;
};
#define PHPQ_ASSERT_TAG_FIELDS(X) \
  X(kind, "kind")                 \
  X(type, "type")                 \
  X(variable, "variable")         \
  X(negated, "negated")

enum class ConditionalKind : uint8_t { kIs = 0, kIsNot = 1 };

struct ConditionalTypeTag {
  ConditionalKind kind = ConditionalKind::kIs;
  types::Type type;
  std::string variable;
};
#define PHPQ_CONDITIONAL_TYPE_TAG_FIELDS(X) \
  X(kind, "kind")                           \
  X(type, "type")                           \
  X(variable, "variable")

enum class TaintKind : uint8_t { kSource = 0, kSink = 1, kEscape = 2 };

struct TaintTag {
  TaintKind kind = TaintKind::kSource;
  std::string type;      // the taint kind as written
  std::string variable;  // a sink's parameter name, else empty
};
#define PHPQ_TAINT_TAG_FIELDS(X) \
  X(kind, "kind")                \
  X(type, "type")                \
  X(variable, "variable")

enum class Purity : int32_t { kNone = 0, kPure = 1, kImpure = 2 };

// Everything one doc comment says, tag by tag.
struct DocBlock {
  std::vector<ParamTag> params;
  types::Type return_type;  // absent when no return tag was read
  types::Type var_type;
  std::vector<PropertyTag> properties;
  std::vector<MethodTag> methods;
  std::vector<types::TemplateParam> templates;
  std::vector<TypeAliasTag> type_aliases;
  std::vector<ImportTypeTag> imported_types;
  std::vector<GlobalTag> globals;
  std::vector<std::string> mixins;
  std::vector<types::GenericRef> extends;
  std::vector<types::GenericRef> implements;
  std::vector<types::GenericRef> uses;
  std::string since;
  std::string deprecated_version;  // "-" when deprecated without a version
  std::string deprecated_text;
  std::string removed;
  std::vector<std::string> throws;
  bool is_test = false;
  std::string data_provider;
  // Parameter name -> type text.
  std::map<std::string, std::string> closure_this;
  std::map<std::string, std::string> param_out;
  std::vector<AssertTag> asserts;
  std::vector<ConditionalTypeTag> conditional_types;
  Purity purity = Purity::kNone;
  std::vector<TaintTag> taints;
};

// A filter, function or block that PHP code registers with the template
// engine through a doc tag.
struct TessaryTag {
  std::string kind;  // "filter", "function" or "block"
  std::string name;
  std::string description;

  bool operator==(const TessaryTag&) const = default;
};

}  // namespace phpq::phpdoc
