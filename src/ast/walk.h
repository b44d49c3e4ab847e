#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "ast/function_ref.h"
#include "ast/node.h"

namespace phpq::ast {

// Kind of a child field of a node record.
enum class ChildKind : uint8_t {
  NodeField = 0,
  NodeListField = 1,
  TokenField = 2,
  TokenListField = 3,
};

// One child field of a node type: its byte offset in the record and its kind.
struct FieldRef {
  uint32_t Offset;
  ChildKind Kind;
};

// The child fields of one node type, in declaration order, and their offsets
// by kind. Position and the byte string Value are in none of the lists.
// Layouts are constant tables generated with the node structs.
struct FieldLayout {
  std::span<const FieldRef> Fields;
  std::span<const uint32_t> NodeOffsets;
  std::span<const uint32_t> NodeListOffsets;
  std::span<const uint32_t> TokenOffsets;
  std::span<const uint32_t> TokenListOffsets;
};

// Every field of a node type by name, for printers and generic tests.
enum class FieldKind : uint8_t { kNode, kNodeList, kToken, kTokenList, kBytes };
struct FieldInfo {
  std::string_view Name;
  FieldKind Kind;
  uint32_t Offset;
};

// The layout of a node type (also of the intermediate records); an empty
// layout for a value outside the enum. Never fails, takes no lock.
const FieldLayout& ChildFieldLayout(NodeType t);

// The same for a type given as a type: a node record, or a pointer or
// reference to one. A type that is no node record gets an empty layout.
template <class T>
const FieldLayout& ChildFieldLayout() {
  using R = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<T>>>;
  if constexpr (requires { requires std::is_same_v<decltype(R::kType), const NodeType>; }) {
    return ChildFieldLayout(R::kType);
  } else {
    static constexpr FieldLayout kEmpty{};
    return kEmpty;
  }
}

// All fields of a node type in declaration order, Position excluded.
std::span<const FieldInfo> NodeFields(NodeType t);

// Field access by offset.
inline Node* NodeAt(const Node* n, uint32_t offset) {
  return *reinterpret_cast<Node* const*>(reinterpret_cast<const char*>(n) + offset);
}
inline const NodeList& NodeListAt(const Node* n, uint32_t offset) {
  return *reinterpret_cast<const NodeList*>(reinterpret_cast<const char*>(n) + offset);
}
inline Token* TokenAt(const Node* n, uint32_t offset) {
  return *reinterpret_cast<Token* const*>(reinterpret_cast<const char*>(n) + offset);
}
inline const TokenList& TokenListAt(const Node* n, uint32_t offset) {
  return *reinterpret_cast<const TokenList*>(reinterpret_cast<const char*>(n) + offset);
}
inline std::string_view BytesAt(const Node* n, uint32_t offset) {
  return *reinterpret_cast<const std::string_view*>(reinterpret_cast<const char*>(n) + offset);
}

using VisitFn = FunctionRef<void(Node*)>;
using PairFn = FunctionRef<void(Node*, Node*)>;

// Calls visit once for each non-null direct child of n, in field order
// (list elements in list order). Tokens are not children. Nothing for null.
void ForEachChild(const Node* n, VisitFn visit);

// The second half of ForEachChild, for a caller that has the layout.
void ForEachChildWithLayout(const Node* n, const FieldLayout& layout, VisitFn visit);

// As ForEachChild, and before each child but the first calls pair with the
// previous child and that child. Nothing at all when n or visit is null; a
// null pair is allowed.
void ForEachChildWithPrevious(const Node* n, VisitFn visit, PairFn pair);

}  // namespace phpq::ast
