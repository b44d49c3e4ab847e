/*
 * Finds the comments that hold a @var tag and reads a type and a variable name from them. Comments
 * hang on tokens as free-floating entries, and a node's tagged token is its own first one or else
 * the first found among its children in search order. CollectLeadingComments searches for it from
 * one node down, while IndexTaggedTokens works it out for the nodes of a tree in one bottom-up
 * pass. FindTagSpans may run before that pass, giving it ranges of the source text with which it
 * skips subtrees that cannot hold such a token.
 */
#include "infer/doc_var_tags.h"

#include <algorithm>

#include "ast/child_slots.h"
#include "ast/walk.h"
#include "base/text.h"
#include "base/utf8.h"
#include "infer/subtree_walk.h"
#include "lexer/token.h"
#include "types/intern.h"

namespace phpq::infer {
namespace {

constexpr std::string_view kVarTag = "@var";

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The longest run of name bytes at the start: "user[0]" gives "user", and text that starts with
// another byte gives an empty view.
std::string_view NameRun(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsNameByte(text[n])) ++n;
  return text.substr(0, n);
}

// The first token of n itself (token fields, then token lists) that carries
// a `@var` comment.
const ast::Token* OwnTaggedToken(const ast::Node* n) {
  const ast::FieldLayout& layout = ast::ChildFieldLayout(n->node_type);
  for (uint32_t off : layout.TokenOffsets) {
    const ast::Token* t = ast::TokenAt(n, off);
    if (t != nullptr) {
      for (const ast::Token* ff : t->FreeFloating) {
        if (IsVarTagComment(ff)) return t;
      }
    }
  }
  for (uint32_t off : layout.TokenListOffsets) {
    for (const ast::Token* t : ast::TokenListAt(n, off)) {
      if (t == nullptr) continue;
      for (const ast::Token* ff : t->FreeFloating) {
        if (IsVarTagComment(ff)) return t;
      }
    }
  }
  return nullptr;
}

// Children in search order: single child nodes, then node-list elements.
template <typename Fn>
void ForEachSearchChild(const ast::Node* n, Fn fn) {
  const ast::FieldLayout& layout = ast::ChildFieldLayout(n->node_type);
  for (uint32_t off : layout.NodeOffsets) {
    if (const ast::Node* c = ast::NodeAt(n, off)) {
      // A true result from fn ends the whole search, including the node lists that have not been
      // reached yet.
      if (fn(c)) return;
    }
  }
  for (uint32_t off : layout.NodeListOffsets) {
    for (const ast::Node* c : ast::NodeListAt(n, off)) {
      if (c != nullptr && fn(c)) return;
    }
  }
}

}  // namespace

// Both kinds of comment count, not just doc comments. This looks for the tag text alone, so
// ParseVarTag may still find nothing usable in a comment accepted here.
bool IsVarTagComment(const ast::Token* token) {
  return token != nullptr && (token->ID == lexer::T_COMMENT || token->ID == lexer::T_DOC_COMMENT) &&
         token->Value.find(kVarTag) != std::string_view::npos;
}

bool TextMayHoldVarTags(std::string_view text) {
  return text.find(kVarTag) != std::string_view::npos;
}

// Returns the first complete tag and ignores later ones. It reads "@var User $u" and "@var $u
// User" alike as type User and name u; "@var User" gives the type with an empty name. If no line
// fits, the result is a default VarTag.
VarTag ParseVarTag(std::string_view text) {
  text = base::TrimSpace(text);
  if (text.starts_with("/*")) text.remove_prefix(2);
  if (text.starts_with("*")) text.remove_prefix(1);
  if (text.ends_with("*/")) text.remove_suffix(2);
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    line = base::TrimSpace(line);
    // Inner lines of a doc block usually begin with a star, which has to go before the tag can be
    // matched at the start of the line.
    if (line.starts_with('*')) line.remove_prefix(1);
    line = base::TrimSpace(line);
    if (!line.starts_with(kVarTag)) continue;
    std::string_view rest = base::TrimSpace(line.substr(kVarTag.size()));
    std::string_view type, name;
    if (rest.starts_with('$')) {
      name = NameRun(rest.substr(1));
      type = base::TrimSpace(rest.substr(1 + name.size()));
    } else if (const size_t dollar = rest.find('$'); dollar == std::string_view::npos) {
      type = rest;
      if (type.empty()) continue;
      return {types::InternBytes(type), {}, true};
    } else {
      // The type is what stands before the dollar sign and the name is the run after it, so in
      // "@var int $n the count" the words after the name are dropped.
      type = base::TrimSpace(rest.substr(0, dollar));
      name = NameRun(rest.substr(dollar + 1));
    }
    // A tag lacking one of its halves, such as "@var $u", does not end the search; the following
    // lines may hold a complete one.
    if (type.empty() || name.empty()) continue;
    return {types::InternBytes(type), types::InternBytes(name), true};
  }
  return {};
}

namespace internal {
namespace {

// The position just past the match. With no match it is the end of the text, which lets callers
// take a maximum or loop on it without a special case.
size_t AfterFind(std::string_view text, std::string_view what, size_t from) {
  const size_t at = text.find(what, from);
  return at == std::string_view::npos ? text.size() : at + what.size();
}

// From a `@var` at `at`, the latest start the token after its comment can
// have: past the comment whether it is a line or a block comment, then past
// blanks and any further comments. Reading too far only widens the span.
size_t LatestOwnerStart(std::string_view text, size_t at) {
  // The kind of comment is not known at this point, so the later of the two possible ends is
  // taken.
  size_t q = std::max(AfterFind(text, "*/", at), AfterFind(text, "\n", at));
  while (q < text.size()) {
    if (base::IsAsciiSpace(text[q])) {
      ++q;
    } else if (text[q] == '#' || text.substr(q, 2) == "//") {
      q = AfterFind(text, "\n", q);
    } else if (text.substr(q, 2) == "/*") {
      q = AfterFind(text, "*/", q + 2);
    } else {
      break;
    }
  }
  return q;
}

// Whether n's subtree may hold a token starting inside one of the spans;
// a node without position may.
bool MayHoldTaggedToken(const ast::Node* n, const TagSpans& spans) {
  const ast::Position* p = n->GetPosition();
  if (p == nullptr) return true;
  // Finds the first span that does not end before the node starts; the node overlaps a span only
  // if this one begins by the node's end. With spans 10-30 and 50-70, a node at 35-45 meets 50-70
  // and is ruled out. The search relies on the spans being sorted and disjoint.
  auto it = std::lower_bound(
      spans.begin(), spans.end(), p->StartPos,
      [](const std::pair<int32_t, int32_t>& s, int32_t start) { return s.second < start; });
  return it != spans.end() && it->first <= p->EndPos;
}

}  // namespace

void FindTagSpans(std::string_view text, TagSpans* out) {
  out->clear();
  size_t at = text.find(kVarTag);
  while (at != std::string_view::npos) {
    const size_t end = LatestOwnerStart(text, at);
    const auto first = static_cast<int32_t>(at);
    const auto last = static_cast<int32_t>(end);
    // A tag inside the previous span widens it instead of adding another. Tags at 10 and 30 in one
    // block that both reach to 60 give the single span 10-60. This keeps the list sorted and
    // disjoint for MayHoldTaggedToken.
    if (!out->empty() && out->back().second >= first) {
      out->back().second = std::max(out->back().second, last);
    } else {
      out->emplace_back(first, last);
    }
    at = text.find(kVarTag, at + kVarTag.size());
  }
}

void AppendVarTagTexts(const ast::Token* token, std::vector<std::string_view>* out) {
  if (token == nullptr) return;
  for (const ast::Token* ff : token->FreeFloating) {
    if (IsVarTagComment(ff)) out->push_back(ff->Value);
  }
}

// With null spans every child is visited. With spans, a child that overlaps none is never pushed,
// so its subtree gets no entries from this pass.
void IndexTaggedTokens(const ast::Node* root, TaggedTokenIndex* index, const TagSpans* spans) {
  if (root == nullptr) return;
  // Post-order with an explicit stack: a null entry above a node marks that
  // its children are done.
  NodeStack stack;
  stack->push_back(root);
  while (!stack->empty()) {
    const ast::Node* n = stack->back();
    stack->pop_back();
    if (n != nullptr) {
      // The node goes back under its marker and the children go on top, so they are finished
      // before the node comes up again.
      stack->push_back(n);
      stack->push_back(nullptr);
      const size_t first = stack->size();
      ast::ForEachChildInline(n, [&](ast::Node* c) {
        if (spans == nullptr || MayHoldTaggedToken(c, *spans)) stack->push_back(c);
      });
      // The stack hands out the last entry first, so the children are reversed to be visited in
      // their own order.
      std::reverse(stack->begin() + static_cast<std::ptrdiff_t>(first), stack->end());
      continue;
    }
    n = stack->back();
    stack->pop_back();
    const ast::Token* found = OwnTaggedToken(n);
    // The children are done by now, so their answers can be read from the index and no subtree is
    // searched twice. The node's own token goes first, as in CollectLeadingComments.
    if (found == nullptr && index->Len() > 0) {
      ForEachSearchChild(n, [&](const ast::Node* c) {
        found = index->ValueOf(c);
        return found != nullptr;
      });
    }
    if (found != nullptr) index->Set(n, found, true);
  }
}

}  // namespace internal

// Searches from the top down and stops at the first node with a tagged token of its own, so the
// comments come from a single token. They are added to what out already holds.
void CollectLeadingComments(const ast::Node* node, std::vector<std::string_view>* out) {
  if (node == nullptr) return;
  internal::NodeStack stack;
  stack->push_back(node);
  while (!stack->empty()) {
    const ast::Node* n = stack->back();
    stack->pop_back();
    if (const ast::Token* t = OwnTaggedToken(n)) {
      internal::AppendVarTagTexts(t, out);
      return;
    }
    const size_t first = stack->size();
    ForEachSearchChild(n, [&](const ast::Node* c) {
      stack->push_back(c);
      // False keeps the visit going, so that all children are pushed; the reversal below then lets
      // the first one be searched first.
      return false;
    });
    std::reverse(stack->begin() + static_cast<std::ptrdiff_t>(first), stack->end());
  }
}

}  // namespace phpq::infer
