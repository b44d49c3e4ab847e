#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ast/function_ref.h"
#include "ast/node.h"

namespace phpq::ast {

// One step of the path from the walk's root to the current node: the node
// and where its parent holds it.
struct PathStep {
  const Node* node = nullptr;  // null only for a null list element (WalkOptions)
  std::string_view field;      // the parent's field holding the node; empty for the root
  int32_t index = -1;          // the node's place in that list field, -1 outside lists
};

// What the walk does after an enter call.
enum class WalkControl : uint8_t {
  kContinue,      // visit the node's children
  kSkipChildren,  // leave the node without visiting its children
  kStop,          // end the walk at once: no further enter or leave calls
};

// The path runs from the root (front) to the current node (back).
using WalkPath = std::span<const PathStep>;
using EnterFn = FunctionRef<WalkControl(WalkPath path)>;
using LeaveFn = FunctionRef<void(WalkPath path)>;

struct WalkOptions {
  // Also enter (and leave) the null elements of node lists, so that a printer
  // can show their place. Null single-node fields are never visited.
  bool null_list_elements = false;
};

// A pre-order walk with enter and leave calls, children in field order (list
// elements in list order); tokens are not children. Either callback may be
// null. The walk keeps its own stack, so trees of any depth are walked
// without recursion; a TreeWalker keeps that storage between walks.
class TreeWalker {
 public:
  void Walk(const Node* root, EnterFn enter, LeaveFn leave = nullptr,
            const WalkOptions& options = {});

 private:
  struct Cursor {
    uint32_t field;
    uint32_t element;
  };
  // The next child of the current node after its cursor, or false.
  bool NextChild(Cursor& cursor, bool null_list_elements, PathStep& child) const;

  std::vector<PathStep> path_;
  std::vector<Cursor> cursors_;
};

// The same with storage of its own.
void Walk(const Node* root, EnterFn enter, LeaveFn leave = nullptr,
          const WalkOptions& options = {});

// The chain of nodes from root down to the innermost node covering the byte
// offset, innermost last; each node is its predecessor's child. A node covers
// the offsets from its start up to and including its end, so a cursor just
// after a name still finds the name; where two siblings meet at the offset,
// the one that starts there wins. A node without a position lets its
// children be searched, and a Root node covers its whole file (its own range
// runs from the first statement to the last only). Where no child covers the
// offset, nodes below children that do not cover it are searched too: a
// typed constant's range leaves out its type, which still is found. Empty
// for a null root, a negative offset, or an offset the root does not cover.
std::vector<const Node*> NodePathAt(const Node* root, int32_t offset);

}  // namespace phpq::ast
