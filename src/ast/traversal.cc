#include "ast/traversal.h"

#include "ast/nodes.h"
#include "ast/walk.h"

namespace phpq::ast {

bool TreeWalker::NextChild(Cursor& cursor, bool null_list_elements, PathStep& child) const {
  const Node* n = path_.back().node;
  std::span<const FieldInfo> fields = NodeFields(n->node_type);
  while (cursor.field < fields.size()) {
    const FieldInfo& f = fields[cursor.field];
    if (f.Kind == FieldKind::kNode) {
      ++cursor.field;
      if (const Node* c = NodeAt(n, f.Offset)) {
        child = {c, f.Name, -1};
        return true;
      }
    } else if (f.Kind == FieldKind::kNodeList) {
      const NodeList& list = NodeListAt(n, f.Offset);
      while (cursor.element < list.size()) {
        uint32_t i = cursor.element++;
        if (list[i] != nullptr || null_list_elements) {
          child = {list[i], f.Name, static_cast<int32_t>(i)};
          return true;
        }
      }
      cursor.element = 0;
      ++cursor.field;
    } else {
      ++cursor.field;
    }
  }
  return false;
}

void TreeWalker::Walk(const Node* root, EnterFn enter, LeaveFn leave, const WalkOptions& options) {
  path_.clear();
  cursors_.clear();
  if (root == nullptr) return;
  // Enters a node; false when the walk must stop. A node whose children are
  // to be visited gets a cursor, the others are left at once.
  auto visit = [&](const PathStep& step) {
    path_.push_back(step);
    WalkControl control = enter ? enter(WalkPath(path_)) : WalkControl::kContinue;
    if (control == WalkControl::kStop) return false;
    if (control == WalkControl::kSkipChildren || step.node == nullptr) {
      if (leave) leave(WalkPath(path_));
      path_.pop_back();
    } else {
      cursors_.push_back({0, 0});
    }
    return true;
  };
  if (!visit({root, {}, -1})) return;
  PathStep child;
  while (!cursors_.empty()) {
    if (NextChild(cursors_.back(), options.null_list_elements, child)) {
      if (!visit(child)) return;
      continue;
    }
    if (leave) leave(WalkPath(path_));
    path_.pop_back();
    cursors_.pop_back();
  }
}

void Walk(const Node* root, EnterFn enter, LeaveFn leave, const WalkOptions& options) {
  TreeWalker walker;
  walker.Walk(root, enter, leave, options);
}

namespace {

bool Covers(const Position& p, int32_t offset) {
  return p.StartPos <= offset && offset <= p.EndPos;
}

// Searches below n (n excluded) for a node whose position covers the offset:
// the first one that runs past it, else the first one that ends at it. Nodes
// without a position are looked into; nodes that do not cover the offset
// only when below_misses. `found` gets the chain from n's child down to the
// node.
bool FindCoveringDescendant(TreeWalker& walker, const Node* n, int32_t offset, bool below_misses,
                            std::vector<const Node*>& found) {
  found.clear();
  walker.Walk(n, [&](WalkPath path) {
    if (path.size() == 1) return WalkControl::kContinue;
    const Position* p = path.back().node->GetPosition();
    if (p == nullptr) return WalkControl::kContinue;
    if (!Covers(*p, offset)) {
      return below_misses ? WalkControl::kContinue : WalkControl::kSkipChildren;
    }
    bool runs_past = offset < p->EndPos;
    if (runs_past || found.empty()) {
      found.clear();
      for (const PathStep& step : path.subspan(1)) found.push_back(step.node);
      if (runs_past) return WalkControl::kStop;
    }
    // The next level's search looks inside it.
    return WalkControl::kSkipChildren;
  });
  return !found.empty();
}

}  // namespace

std::vector<const Node*> NodePathAt(const Node* root, int32_t offset) {
  std::vector<const Node*> chain;
  if (root == nullptr || offset < 0) return chain;
  if (root->node_type != NodeType::Root) {
    const Position* p = root->GetPosition();
    if (p != nullptr && !Covers(*p, offset)) return chain;
  }
  chain.push_back(root);
  TreeWalker walker;
  std::vector<const Node*> found;
  while (FindCoveringDescendant(walker, chain.back(), offset, false, found) ||
         FindCoveringDescendant(walker, chain.back(), offset, true, found)) {
    chain.insert(chain.end(), found.begin(), found.end());
  }
  return chain;
}

}  // namespace phpq::ast
