#include "infer/guards_common.h"

#include <memory>
#include <vector>

#include "ast/name_text.h"
#include "infer/guards_node_set.h"
#include "infer/termination.h"
#include "types/intern.h"

namespace phpq::infer::guards {

const ast::Node* StripParens(const ast::Node* node) {
  while (const auto* p = ast::As<ast::ExprBrackets>(node)) node = p->Expr;
  return node;
}

std::string_view LiteralContent(const ast::ScalarString* literal) {
  std::string_view v = literal->Value;
  if (v.size() > 1 && (v.front() == '\'' || v.front() == '"')) v = v.substr(1, v.size() - 2);
  return v;
}

void AppendLower(std::string_view text, std::string* out) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      *out += types::LowerText(text);
      return;
    }
  }
  for (char c : text) out->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

namespace {

const ast::NodeList* NameParts(const ast::Node* name) {
  if (const auto* n = ast::As<ast::NameName>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameFullyQualified>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameRelative>(name)) return &n->Parts;
  return nullptr;
}

}  // namespace

std::string_view LowerCalleeText(const ast::ExprFunctionCall* call) {
  // Both buffers stay with the thread: a warm walk allocates nothing.
  thread_local std::string text, lower;
  text.clear();
  const ast::Node* name = call->Function;
  if (const auto* id = ast::As<ast::Identifier>(name)) {
    text = id->Value;
  } else if (const ast::NodeList* parts = NameParts(name)) {
    // ast::NameText, into the reused buffer.
    bool first = true;
    for (const ast::Node* part : *parts) {
      const auto* p = ast::As<ast::NameNamePart>(part);
      if (p == nullptr) continue;
      if (!first) text += '\\';
      text += p->Value;
      first = false;
    }
    if (text.starts_with('\\')) text.erase(0, 1);
  }
  std::string_view view = text;
  if (view.starts_with('\\')) view.remove_prefix(1);
  lower.clear();
  AppendLower(view, &lower);
  return lower;
}

bool BodyAlwaysExits(const ast::Node* body) {
  bool exits = false;
  ForEachBodyStatement(body, [&](const ast::Node* s) { exits = exits || AlwaysExits(s); });
  return exits;
}

const ast::NodeList* ScopeStatements(const ast::Node* node) {
  if (node == nullptr) return nullptr;
  switch (node->node_type) {
    case ast::NodeType::Root:
      return &ast::Cast<ast::Root>(node)->Statements;
    case ast::NodeType::StmtFunction:
      return &ast::Cast<ast::StmtFunction>(node)->Statements;
    case ast::NodeType::StmtClassMethod: {
      const auto* body = ast::As<ast::StmtStmtList>(ast::Cast<ast::StmtClassMethod>(node)->Stmt);
      return body != nullptr ? &body->Statements : nullptr;
    }
    case ast::NodeType::ExprClosure:
      return &ast::Cast<ast::ExprClosure>(node)->Statements;
    default:
      return nullptr;
  }
}

void StringSetReturner::operator()(containers::StringSet* set) const {
  containers::SmallStringSets().Put(std::unique_ptr<containers::StringSet>(set));
}

OwnedStringSet TakeOwnedStringSet() {
  return OwnedStringSet(containers::SmallStringSets().Get().release());
}

OwnedStringSet CopyOwnedStringSet(const containers::StringSet& from) {
  OwnedStringSet copy = TakeOwnedStringSet();
  from.CopyInto(copy.get());
  return copy;
}

// Idle sets of the thread, cleared. One whose table grew past
// kMaxKeptTable is freed instead, as is any beyond kMaxIdleSets.
std::vector<std::unique_ptr<SharedStringSet::Node>>& SharedStringSet::IdleSets() {
  thread_local std::vector<std::unique_ptr<Node>> idle = [] {
    std::vector<std::unique_ptr<Node>> v;
    v.reserve(kMaxIdleSets);  // a release never allocates
    return v;
  }();
  return idle;
}

SharedStringSet SharedStringSet::Take() {
  std::vector<std::unique_ptr<Node>>& idle = IdleSets();
  SharedStringSet out;
  if (!idle.empty()) {
    out.node_ = idle.back().release();
    idle.pop_back();
    out.node_->refs = 1;
  } else {
    out.node_ = new Node();
  }
  return out;
}

void SharedStringSet::Drop() {
  if (node_ == nullptr || --node_->refs > 0) return;
  std::unique_ptr<Node> node(std::exchange(node_, nullptr));
  std::vector<std::unique_ptr<Node>>& idle = IdleSets();
  if (node->set.TableLength() > kMaxKeptTable || idle.size() >= kMaxIdleSets) return;
  node->set.Reset();
  idle.push_back(std::move(node));
}

SharedStringSet TakeStringSet() { return SharedStringSet::Take(); }

SharedStringSet CopyStringSet(const containers::StringSet& from) {
  SharedStringSet copy = TakeStringSet();
  from.CopyInto(copy.get());
  return copy;
}

}  // namespace phpq::infer::guards

namespace phpq::infer {
namespace {

// Storage kept for reuse: a set whose table grew past kMaxKeptTable slots
// is freed instead (clearing it costs its whole table), as is any beyond
// kMaxIdleStorage.
constexpr size_t kMaxKeptTable = 4096;
constexpr size_t kMaxIdleStorage = 64;

std::vector<std::unique_ptr<GuardedNodes::Storage>>& IdleGuardedStorage() {
  thread_local std::vector<std::unique_ptr<GuardedNodes::Storage>> idle = [] {
    std::vector<std::unique_ptr<GuardedNodes::Storage>> v;
    v.reserve(kMaxIdleStorage);  // a release never allocates
    return v;
  }();
  return idle;
}

}  // namespace

GuardedNodes::GuardedNodes() {
  std::vector<std::unique_ptr<Storage>>& idle = IdleGuardedStorage();
  if (idle.empty()) {
    storage_ = new Storage();
  } else {
    storage_ = idle.back().release();
    idle.pop_back();
  }
}

GuardedNodes::~GuardedNodes() {
  std::unique_ptr<Storage> storage(storage_);
  std::vector<std::unique_ptr<Storage>>& idle = IdleGuardedStorage();
  if (storage->members.TableLength() > kMaxKeptTable || idle.size() >= kMaxIdleStorage) return;
  storage->members.Reset();
  storage->order.clear();
  idle.push_back(std::move(storage));
}

}  // namespace phpq::infer
