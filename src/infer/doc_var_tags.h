#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/node.h"
#include "containers/hash_map.h"

namespace phpq::infer {

struct VarTag {
  std::string_view type_text;  // interned
  std::string_view name;       // interned, without `$`; may be empty
  bool found = false;
};

// The first `@var` line of a comment: `@var Type $name`, `@var $name Type`
// or `@var Type`.
VarTag ParseVarTag(std::string_view text);

// A comment or doc comment holding `@var`.
bool IsVarTagComment(const ast::Token* token);
// Some comment of a tree over this text may hold `@var` (the text does).
bool TextMayHoldVarTags(std::string_view text);

// The texts of the `@var` comments in front of the first token of node that
// carries any: its own token fields, its token lists, then its child nodes
// and node lists, depth first. Appends to out.
void CollectLeadingComments(const ast::Node* node, std::vector<std::string_view>* out);

namespace internal {
// The token CollectLeadingComments takes its texts from, for every node that
// has one; built bottom-up in one pass so each node's answer is a lookup.
using TaggedTokenIndex = containers::HashMap<const ast::Node*, const ast::Token*>;
// Byte ranges of a text, sorted and disjoint, outside of which no token
// carrying a `@var` comment starts: each reaches from a `@var` to the first
// byte of code after the comment around it, at the latest.
using TagSpans = std::vector<std::pair<int32_t, int32_t>>;
void FindTagSpans(std::string_view text, TagSpans* out);
// With spans, subtrees whose position lies outside all of them are not
// entered: no tagged token can be in them.
void IndexTaggedTokens(const ast::Node* root, TaggedTokenIndex* index,
                       const TagSpans* spans = nullptr);
void AppendVarTagTexts(const ast::Token* token, std::vector<std::string_view>* out);
}  // namespace internal

}  // namespace phpq::infer
