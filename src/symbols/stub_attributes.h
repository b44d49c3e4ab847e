#pragma once

// The attributes of the built-in stubs (versions, versioned types,
// deprecation, array shapes), plain attribute lists and the doc comment of
// a declaration.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "symbols/symbol.h"

namespace phpq::symbols {

struct StubAttributes {
  std::map<std::string, std::string> versioned_types;
  std::string versioned_default_type;
  std::string array_shape;
  bool dynamic_properties_allowed = false;
  bool tentative_type = false;
  bool return_type_will_change = false;
  std::string deprecated_since;
  std::string deprecated_reason;
  std::string available_from;
  std::string available_to;
};

StubAttributes ReadStubAttributes(const ast::NodeList& attribute_groups);
// The version after a known one ("7.4" gives "8.0"), else the minor number
// plus one ("8.6" gives "8.7"), else the text itself.
std::string NextPhpVersion(std::string_view version);
std::vector<AttributeRef> BuildAttributeRefs(const ast::NodeList& attribute_groups);
// A literal's or name's value text of an attribute argument; empty else.
std::string AttributeArgText(const ast::Node* expr);
bool ParamHasAvailabilityUpperBound(const ast::NodeList& attribute_groups);

// The doc comment of a declaration: before its first attribute group, else
// before its first modifier, else before `token`.
std::string_view DocCommentText(const ast::NodeList& attribute_groups,
                                const ast::NodeList& modifiers, const lexer::Token* token);
std::string_view DocCommentTextOf(const ast::NodeList& modifiers, const lexer::Token* token);
// The same text with the token it stood before (null when none).
std::pair<std::string_view, const lexer::Token*> DocCommentToken(
    const ast::NodeList& attribute_groups, const ast::NodeList& modifiers,
    const lexer::Token* token);
// The last doc comment among the comments before one token.
std::string_view LastDocComment(const lexer::Token* token);

}  // namespace phpq::symbols
