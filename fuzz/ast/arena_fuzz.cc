// Drives one NodeArena through random sequences of list and record requests,
// appends, rewinds and mode changes, and checks it against a plain model:
// every list holds what was put into it until the next rewind, new lists and
// records are zero, a rewind in reuse mode leaves the pool's block zero and
// at least as long as the largest cycle, and a tree built in fresh mode and
// held by its storage survives every later rewind and mode change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "ast/arena.h"
#include "ast/nodes.h"
#include "ast/walk.h"

namespace {

using phpq::ast::Node;
using phpq::ast::NodeArena;
using phpq::ast::NodeList;
using phpq::ast::TreeStorage;

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool empty() const { return n_ == 0; }
  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint32_t Small(uint32_t limit) { return ((uint32_t{Byte()} << 8) | Byte()) % limit; }

 private:
  const uint8_t* p_;
  size_t n_;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

struct LiveList {
  NodeList list;
  std::vector<Node*> want;
};

struct KeptTree {
  std::shared_ptr<TreeStorage> storage;
  Node* root;
  uint64_t signature;
};

// The checking loops are not what is being explored; keeping them out of
// the coverage feedback keeps the runs fast.
#define PHPQ_NO_COVERAGE __attribute__((no_sanitize("coverage")))

PHPQ_NO_COVERAGE void CheckList(const LiveList& l) {
  Check(l.list.len == l.want.size());
  Check(l.list.cap >= l.list.len);
  for (uint32_t i = 0; i < l.list.len; ++i) Check(l.list[i] == l.want[i]);
}

// Folds the types, positions and shape of every node below root into one
// number, so a kept tree can be compared later without printing it.
PHPQ_NO_COVERAGE uint64_t Signature(Node* root) {
  uint64_t h = 1469598103934665603u;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    h = (h ^ static_cast<uint64_t>(n->node_type)) * 1099511628211u;
    h = (h ^ static_cast<uint64_t>(static_cast<uint32_t>(n->Position.EndPos))) * 1099511628211u;
    size_t before = stack.size();
    phpq::ast::ForEachChild(n, [&](Node* c) { stack.push_back(c); });
    h = (h ^ (stack.size() - before)) * 1099511628211u;
  }
  return h;
}

PHPQ_NO_COVERAGE void CheckZero(std::span<Node* const> slots) {
  for (Node* e : slots) Check(e == nullptr);
}

class Run {
 public:
  void Step(Reader& r) {
    switch (r.Byte() % 7) {
      case 0:
        // Mostly short lists; long ones reach the larger block sizes.
        if (r.Byte() & 1) {
          MakeList(r.Small(1500), r.Small(1500));
        } else {
          MakeList(r.Small(16), r.Small(16));
        }
        break;
      case 1:
        if (!lists_.empty()) AppendTo(lists_[r.Small(lists_.size())], PickNode(r));
        break;
      case 2:
        AllocNode(r);
        break;
      case 3:
        if (!lists_.empty()) BuildRoot(lists_[r.Small(lists_.size())]);
        break;
      case 4:
        Rewind();
        break;
      case 5:
        // As the parser does it: end the cycle, then pick the mode and rewind.
        Rewind();
        arena_.SetFreshMode(r.Byte() & 1);
        Rewind();
        break;
      default:
        for (const LiveList& l : lists_) CheckList(l);
        break;
    }
  }

  void Finish() {
    for (const LiveList& l : lists_) CheckList(l);
    Rewind();
    kept_.clear();
  }

 private:
  void MakeList(uint32_t len, uint32_t cap) {
    if (lists_.size() >= 64) return;
    NodeList l = arena_.NodeLists.Make(len, cap);
    Check(l.len == len && l.cap == std::max(len, cap));
    CheckZero({l.data, l.len});
    if (!arena_.FreshMode()) handed_out_ += l.cap;
    lists_.push_back({l, std::vector<Node*>(len, nullptr)});
  }

  void AppendTo(LiveList& l, Node* n) {
    if (l.want.size() >= 3000) return;
    uint32_t old_cap = l.list.cap;
    NodeList grown = arena_.AppendNode(l.list, n);
    if (!arena_.FreshMode() && grown.data != l.list.data) handed_out_ += grown.cap;
    if (old_cap > l.list.len) Check(grown.data == l.list.data && grown.cap == old_cap);
    l.list = grown;
    l.want.push_back(n);
    CheckList(l);
  }

  // A node that has no parent yet, or null; each node gets at most one
  // parent, so what hangs below a root is a tree, not a shared graph.
  Node* PickNode(Reader& r) {
    if (orphans_.empty() || (r.Byte() & 3) == 0) return nullptr;
    size_t i = r.Small(orphans_.size());
    Node* n = orphans_[i];
    orphans_[i] = orphans_.back();
    orphans_.pop_back();
    return n;
  }

  void AllocNode(Reader& r) {
    if (allocated_ >= 4096) return;
    auto* n = arena_.NewExprBinaryConcat();
    Check(n->node_type == phpq::ast::NodeType::ExprBinaryConcat);
    Check(n->GetPosition() == nullptr && n->Left == nullptr && n->OperatorToken == nullptr &&
          n->Right == nullptr);
    n->Position = {1, 1, 0, static_cast<int32_t>(++allocated_)};
    n->Left = PickNode(r);
    n->Right = PickNode(r);
    orphans_.push_back(n);
  }

  void BuildRoot(const LiveList& l) {
    Node* root = arena_.NewRoot({1, 1, 0, 1}, l.list, nullptr);
    if (arena_.FreshMode() && kept_.size() < 4) {
      kept_.push_back({arena_.FreshStorage(), root, Signature(root)});
    }
  }

  void Rewind() {
    for (const LiveList& l : lists_) CheckList(l);
    bool fresh = arena_.FreshMode();
    size_t learned = arena_.NodeLists.BlockSize();
    size_t used = arena_.NodeLists.Next();
    arena_.Reset();
    lists_.clear();
    orphans_.clear();
    allocated_ = 0;
    if (!fresh) {
      // The pool learned at least this cycle's need and holds a zero block
      // at least that long.
      Check(arena_.NodeLists.BlockSize() == std::max(learned, handed_out_));
      auto block = arena_.NodeLists.Block();
      Check(block.size() >= arena_.NodeLists.BlockSize());
      // Slots past the cycle's last one were never written.
      CheckZero(block.first(std::min(used, block.size())));
      Check(arena_.NodeLists.Next() == 0 && arena_.NodeLists.HandedOut() == 0);
    }
    handed_out_ = 0;
    for (const KeptTree& k : kept_) Check(Signature(k.root) == k.signature);
  }

  NodeArena arena_;
  std::vector<LiveList> lists_;
  std::vector<Node*> orphans_;
  size_t allocated_ = 0;  // records of this cycle
  std::vector<KeptTree> kept_;
  size_t handed_out_ = 0;  // list slots handed out this cycle, per the model
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  Reader r(data, size);
  Run run;
  while (!r.empty()) run.Step(r);
  run.Finish();
  return 0;
}
