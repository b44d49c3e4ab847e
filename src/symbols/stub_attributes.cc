/*
 * Reads PHP attributes and doc comments from a declaration's syntax nodes and turns them into
 * plain text for symbol records. ReadStubAttributes walks every attribute, picks a reader by the
 * last segment of its name, and the reader fills its part of one StubAttributes that all
 * attributes of the declaration share. Argument values mostly pass through AttributeArgText, where
 * empty text means "nothing usable" and makes callers skip the argument. The doc comment functions
 * all end in DocCommentToken, which tries the tokens a declaration can start with in source order.
 * Nothing is kept between calls.
 */
#include "symbols/stub_attributes.h"

#include <array>

#include "ast/nodes.h"
#include "symbols/decl_texts.h"
#include "symbols/name_resolution.h"
#include "types/fixed_texts.h"

namespace phpq::symbols {
namespace {

namespace dt = decl_texts;

// Must stay in ascending order without gaps, since NextPhpVersion takes the neighbour as the
// successor. The list carries the steps that arithmetic would miss: "5.6" is followed by "7.0",
// and "7.4" by "8.0".
constexpr std::array<std::string_view, 13> kKnownVersions = {
    "5.6", "7.0", "7.1", "7.2", "7.3", "7.4", "8.0", "8.1", "8.2", "8.3", "8.4", "8.5", "8.6"};

std::string_view LastSegment(std::string_view name) {
  size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Strips every quote of either kind at both ends, not one matching pair, so text made only of
// quotes becomes empty. The result is a view into s and lives no longer than s does.
std::string_view TrimQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '\'' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\'' || s.back() == '"')) s.remove_suffix(1);
  return s;
}

// The argument's name without one trailing ":"; empty when positional.
std::string_view ArgName(const ast::Argument* arg) {
  if (arg->ParameterNameToken == nullptr) return {};
  std::string_view name = arg->ParameterNameToken->Value;
  if (name.ends_with(':')) name.remove_suffix(1);
  return name;
}

const ast::ScalarString* StringLiteral(const ast::Node* n) { return ast::As<ast::ScalarString>(n); }

// Flattens the groups, so #[A, B] and #[A] #[B] give the same calls in source order. Nodes of
// another type are skipped.
template <typename F>
void ForEachAttribute(const ast::NodeList& groups, F f) {
  for (const ast::Node* g : groups) {
    const auto* group = ast::As<ast::AttributeGroup>(g);
    if (group == nullptr) continue;
    for (const ast::Node* a : group->Attributes) {
      if (const auto* attr = ast::As<ast::Attribute>(a)) f(*attr);
    }
  }
}

template <typename F>
void ForEachArgument(const ast::Attribute& attr, F f) {
  for (const ast::Node* a : attr.Arguments) {
    if (const auto* arg = ast::As<ast::Argument>(a)) f(*arg);
  }
}

// Named arguments set their bound directly. Positional ones fill the first bound still empty, so
// ("7.0", "7.4") gives from 7.0 and to 7.4, and a third is ignored.
void ReadAvailability(const ast::Attribute& attr, StubAttributes& out) {
  ForEachArgument(attr, [&](const ast::Argument& arg) {
    std::string value = AttributeArgText(arg.Expr);
    if (value.empty()) return;
    std::string_view name = ArgName(&arg);
    if (!name.empty()) {
      if (name == dt::kArgFrom) out.available_from = value;
      if (name == dt::kArgTo) out.available_to = value;
    } else if (out.available_from.empty()) {
      out.available_from = value;
    } else if (out.available_to.empty()) {
      out.available_to = value;
    }
  });
}

void ReadDeprecation(const ast::Attribute& attr, StubAttributes& out) {
  std::string reason, since;
  std::vector<std::string> positional;
  ForEachArgument(attr, [&](const ast::Argument& arg) {
    std::string value = AttributeArgText(arg.Expr);
    if (value.empty()) return;
    std::string_view name = ArgName(&arg);
    if (name.empty()) {
      positional.push_back(std::move(value));
    } else if (name == dt::kArgReason || name == dt::kArgMessage) {
      reason = value;
    } else if (name == dt::kArgSince) {
      since = value;
    }
  });
  // Positional values are applied after all arguments are read, so a named one wins: the first
  // stands for the reason, the second for the version.
  if (reason.empty() && !positional.empty()) reason = positional[0];
  if (since.empty() && positional.size() > 1) since = positional[1];
  out.deprecated_reason = reason;
  out.deprecated_since = since.empty() ? std::string(dt::kNoVersion) : since;
}

void ReadVersionedTypes(const ast::Attribute& attr, StubAttributes& out) {
  // Starting from an empty map means a later attribute of this kind replaces the entries of an
  // earlier one instead of merging with them.
  out.versioned_types.clear();
  ForEachArgument(attr, [&](const ast::Argument& arg) {
    if (ArgName(&arg) == dt::kArgDefault) {
      if (const auto* s = StringLiteral(arg.Expr))
        out.versioned_default_type = TrimQuotes(s->Value);
      return;
    }
    const auto* array = ast::As<ast::ExprArray>(arg.Expr);
    if (array == nullptr) return;
    for (const ast::Node* i : array->Items) {
      const auto* item = ast::As<ast::ExprArrayItem>(i);
      const auto* key = item == nullptr ? nullptr : StringLiteral(item->Key);
      if (key == nullptr || TrimQuotes(key->Value).empty()) continue;
      const auto* value = StringLiteral(item->Val);
      // A value that is not a string literal still keeps its version key, with empty text. A
      // repeated key takes the last value, as in a PHP array.
      out.versioned_types[std::string(TrimQuotes(key->Value))] =
          value == nullptr ? std::string() : std::string(TrimQuotes(value->Value));
    }
  });
}

// Only the first argument counts. Entries with a non-literal or empty key or value are dropped,
// and if none remain the shape stays empty rather than becoming an opener and "}" with nothing
// between.
void ReadArrayShape(const ast::Attribute& attr, StubAttributes& out) {
  out.array_shape.clear();
  const ast::Argument* first = nullptr;
  for (const ast::Node* a : attr.Arguments) {
    first = ast::As<ast::Argument>(a);
    break;
  }
  const auto* array = first == nullptr ? nullptr : ast::As<ast::ExprArray>(first->Expr);
  if (array == nullptr) return;
  std::string entries;
  for (const ast::Node* i : array->Items) {
    const auto* item = ast::As<ast::ExprArrayItem>(i);
    const auto* key = item == nullptr ? nullptr : StringLiteral(item->Key);
    const auto* value = item == nullptr ? nullptr : StringLiteral(item->Val);
    if (key == nullptr || value == nullptr) continue;
    std::string_view k = TrimQuotes(key->Value), v = TrimQuotes(value->Value);
    if (k.empty() || v.empty()) continue;
    if (!entries.empty()) entries += types::texts::kListSeparator;
    entries.append(k).append(types::texts::kKeySeparator).append(v);
  }
  if (!entries.empty()) {
    out.array_shape.append(types::texts::kShapeOpener).append(entries).append("}");
  }
}

}  // namespace

// Numbers keep their text instead of being parsed, so a version given as 8.0 does not shrink to
// "8". Arrays, calls and other expressions give empty text.
std::string AttributeArgText(const ast::Node* expr) {
  if (expr == nullptr) return {};
  switch (expr->node_type) {
    case ast::NodeType::ScalarString:
      return std::string(TrimQuotes(ast::Cast<ast::ScalarString>(expr)->Value));
    case ast::NodeType::ScalarLnumber:
      return std::string(ast::Cast<ast::ScalarLnumber>(expr)->Value);
    case ast::NodeType::ScalarDnumber:
      return std::string(ast::Cast<ast::ScalarDnumber>(expr)->Value);
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::NameName:
      return NameText(expr);
    case ast::NodeType::ExprConstFetch:
      return NameText(ast::Cast<ast::ExprConstFetch>(expr)->Const);
    default:
      return {};
  }
}

StubAttributes ReadStubAttributes(const ast::NodeList& attribute_groups) {
  StubAttributes out;
  ForEachAttribute(attribute_groups, [&](const ast::Attribute& attr) {
    std::string name = NameText(attr.Name);
    // The view points into name, which therefore has to be a local that outlives the comparisons
    // below.
    std::string_view last = LastSegment(name);
    if (last == dt::kAttrArrayShape) {
      ReadArrayShape(attr, out);
    } else if (last == dt::kAttrDeprecated) {
      ReadDeprecation(attr, out);
    } else if (last == dt::kAttrTentativeType) {
      out.tentative_type = true;
    } else if (last == dt::kAttrReturnTypeWillChange) {
      out.return_type_will_change = true;
    } else if (last == dt::kAttrAllowDynamicProperties) {
      out.dynamic_properties_allowed = true;
    } else if (last == dt::kAttrLanguageLevelTypeAware) {
      ReadVersionedTypes(attr, out);
    } else if (last == dt::kAttrElementAvailable) {
      ReadAvailability(attr, out);
    }
  });
  return out;
}

std::string NextPhpVersion(std::string_view version) {
  // Stops one short of the end so that i + 1 stays in range; the last known version goes on to the
  // arithmetic below.
  for (size_t i = 0; i + 1 < kKnownVersions.size(); ++i) {
    if (version == kKnownVersions[i]) return std::string(kKnownVersions[i + 1]);
  }
  size_t dot = version.find('.');
  if (dot == std::string_view::npos) return std::string(version);
  std::string_view rest = version.substr(dot + 1);
  // At most nine digits keep n + 1 within a 32-bit long. "9.12" gives "9.13", while "7.4.3" comes
  // back unchanged because its rest "4.3" holds a dot.
  if (rest.empty() || rest.size() > 9) return std::string(version);
  long n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::string(version);
    n = n * 10 + (c - '0');
  }
  return std::string(version.substr(0, dot + 1)) + std::to_string(n + 1);
}

std::vector<AttributeRef> BuildAttributeRefs(const ast::NodeList& attribute_groups) {
  std::vector<AttributeRef> out;
  ForEachAttribute(attribute_groups, [&](const ast::Attribute& attr) {
    AttributeRef ref;
    ref.name = NameText(attr.Name);
    ForEachArgument(attr, [&](const ast::Argument& arg) {
      std::string value = AttributeArgText(arg.Expr);
      // Arguments without usable text leave no gap, so an index into args need not match the
      // position in the source.
      if (!value.empty()) ref.args.push_back(std::move(value));
    });
    out.push_back(std::move(ref));
  });
  return out;
}

// Looks only for an argument written with the name; its value is not read, and positional
// arguments do not count.
bool ParamHasAvailabilityUpperBound(const ast::NodeList& attribute_groups) {
  bool found = false;
  ForEachAttribute(attribute_groups, [&](const ast::Attribute& attr) {
    if (LastSegment(NameText(attr.Name)) != dt::kAttrElementAvailable) return;
    ForEachArgument(attr, [&](const ast::Argument& arg) {
      if (ArgName(&arg) == dt::kArgTo) found = true;
    });
  });
  return found;
}

std::string_view LastDocComment(const lexer::Token* token) {
  if (token == nullptr) return {};
  std::string_view last;
  // Runs through to the end, so of several doc comments the one nearest the token wins.
  for (const lexer::Token* t : token->FreeFloating) {
    if (t != nullptr && t->ID == lexer::T_DOC_COMMENT) last = t->Value;
  }
  return last;
}

std::pair<std::string_view, const lexer::Token*> DocCommentToken(
    const ast::NodeList& attribute_groups, const ast::NodeList& modifiers,
    const lexer::Token* token) {
  if (!attribute_groups.empty()) {
    const auto* group = ast::As<ast::AttributeGroup>(attribute_groups[0]);
    const lexer::Token* open = group == nullptr ? nullptr : group->OpenAttributeToken;
    std::string_view doc = LastDocComment(open);
    if (!doc.empty()) return {doc, open};
  }
  if (!modifiers.empty()) {
    const auto* id = ast::As<ast::Identifier>(modifiers[0]);
    const lexer::Token* first = id == nullptr ? nullptr : id->IdentifierToken;
    std::string_view doc = LastDocComment(first);
    if (!doc.empty()) return {doc, first};
  }
  std::string_view doc = LastDocComment(token);
  return {doc, doc.empty() ? nullptr : token};
}

std::string_view DocCommentText(const ast::NodeList& attribute_groups,
                                const ast::NodeList& modifiers, const lexer::Token* token) {
  return DocCommentToken(attribute_groups, modifiers, token).first;
}

std::string_view DocCommentTextOf(const ast::NodeList& modifiers, const lexer::Token* token) {
  // The temporary empty list may die after the call, since the returned text comes from tokens and
  // not from the list.
  return DocCommentToken(ast::NodeList{}, modifiers, token).first;
}

}  // namespace phpq::symbols
