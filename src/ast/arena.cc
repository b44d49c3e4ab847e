#include "ast/arena.h"

#include <algorithm>

namespace phpq::ast {

NodeArena::NodeArena() : fresh_(std::make_unique<FreshArea>()) {
  NodeLists.UseArea(fresh_.get());
  TokenLists.UseArea(fresh_.get());
  ForEachPool([this](auto& pool) { pool.UseArea(fresh_.get()); });
}

void NodeArena::SetFreshMode(bool fresh) {
  NodeLists.SetFreshMode(fresh);
  TokenLists.SetFreshMode(fresh);
  ForEachPool([fresh](auto& pool) { pool.SetFreshMode(fresh); });
}

void NodeArena::Reset() {
  // Fresh-mode pools hold no blocks (their records live in the fresh area),
  // so only reuse mode has anything to rewind; the walk over every pool
  // cost thousands of instructions per parse of a small file.
  if (!FreshMode()) {
    NodeLists.Reset();
    TokenLists.Reset();
    ForEachPool([](auto& pool) { pool.Reset(); });
  }
  fresh_->Drop();
  if (bytes_) bytes_->Rewind();
}

NodeList NodeArena::CopyNodeList(NodeList list) {
  if (list.empty()) return {};
  NodeList copy = NodeLists.Make(list.len, list.len);
  std::copy_n(list.data, list.len, copy.data);
  return copy;
}

NodeList NodeArena::NewNodeList2(::phpq::ast::Node* a, ::phpq::ast::Node* b) {
  NodeList l = NodeLists.Make(2, 2);
  l.data[0] = a;
  l.data[1] = b;
  return l;
}

std::string_view NodeArena::NewBytes(std::string_view a, std::string_view b) {
  if (FreshMode()) return fresh_->CopyBytes(a, b);
  if (!bytes_) bytes_ = std::make_unique<TreeStorage>();
  return bytes_->CopyBytes(a, b);
}

}  // namespace phpq::ast
