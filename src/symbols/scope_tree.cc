#include "symbols/scope_tree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "ast/child_slots.h"
#include "ast/default_visitor.h"
#include "ast/name_text.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "symbols/decl_parts.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// Deeper syntax trees are not searched for further scopes, so a hostile
// file cannot exhaust the stack.
constexpr int kMaxWalkDepth = 2048;

int64_t Span(const base::Position& p) {
  return static_cast<int64_t>(p.EndPos) - static_cast<int64_t>(p.StartPos);
}

bool Corresponds(ScopeKind scope, SymbolKind symbol) {
  switch (scope) {
    case ScopeKind::kNamespace:
      return symbol == SymbolKind::kNamespace;
    case ScopeKind::kClass:
      return symbol == SymbolKind::kClass;
    case ScopeKind::kInterface:
      return symbol == SymbolKind::kInterface;
    case ScopeKind::kTrait:
      return symbol == SymbolKind::kTrait;
    case ScopeKind::kEnum:
      return symbol == SymbolKind::kEnum;
    case ScopeKind::kFunction:
      return symbol == SymbolKind::kFunction;
    case ScopeKind::kMethod:
      return symbol == SymbolKind::kMethod;
    default:
      return false;
  }
}

std::unique_ptr<Scope> NewRoot() {
  auto root = std::make_unique<Scope>();
  root->kind = ScopeKind::kFile;
  return root;
}

// The key a symbol is filed under. A shared Symbol carries its lower-cased
// name already.
containers::KeyText SymbolKey(const Symbol& symbol) {
  if (!symbol.name_lower.empty()) return symbol.name_lower;
  thread_local std::string buf;
  return containers::KeyText(types::LowerView(symbol.name, buf));
}

SymbolPtr UseSymbol(std::string_view name, std::string_view fqcn) {
  // Files import the same classes again and again: this thread's recent
  // ones are handed out again, as a shared Symbol is never changed.
  thread_local std::array<SymbolPtr, 256> recent;
  const size_t hash = std::hash<std::string_view>{}(name)*31 + std::hash<std::string_view>{}(fqcn);
  SymbolPtr& last = recent[hash % recent.size()];
  if (last != nullptr && last->name == name && last->fqcn == fqcn) return last;
  Symbol s;
  s.kind = SymbolKind::kUse;
  s.name = std::string(name);
  s.alias = std::string(name);
  s.fqcn = std::string(fqcn);
  last = Share(std::move(s));
  return last;
}

// The import symbol a tree keeps: one for each name and class while any
// tree holds it, as the files of a project import the same classes again
// and again and a Symbol is some hundred bytes.
SymbolPtr KeptUseSymbol(containers::KeyText name, containers::KeyText fqcn) {
  struct PairHash {
    size_t operator()(const std::pair<const char*, const char*>& p) const {
      return std::hash<const void*>{}(p.first) * 31 + std::hash<const void*>{}(p.second);
    }
  };
  using Kept = std::unordered_map<std::pair<const char*, const char*>, std::weak_ptr<const Symbol>,
                                  PairHash>;
  // Trees are built and restored on every core at once: the pairs are
  // spread over shards of their own lock, each on its own cache line.
  struct alignas(64) Shard {
    std::mutex mutex;
    Kept kept;
  };
  constexpr size_t kShards = 64;
  // Leaked on purpose: trees may be built until the process ends.
  static auto* shards = new std::array<Shard, kShards>;
  // Interned texts are equal exactly when their pointers are.
  const std::pair<const char*, const char*> key{name.data(), fqcn.data()};
  const uint64_t hash = PairHash{}(key)*0x9E3779B97F4A7C15ull;
  Shard& shard = (*shards)[(hash >> 32) % kShards];
  std::lock_guard lock(shard.mutex);
  std::weak_ptr<const Symbol>& slot = shard.kept[key];
  if (SymbolPtr held = slot.lock()) return held;
  SymbolPtr made = UseSymbol(name.view(), fqcn.view());
  slot = made;
  return made;
}

}  // namespace

std::string_view String(ScopeKind kind) {
  switch (kind) {
    case ScopeKind::kFile:
      return "file";
    case ScopeKind::kNamespace:
      return "namespace";
    case ScopeKind::kClass:
      return "class";
    case ScopeKind::kInterface:
      return "interface";
    case ScopeKind::kTrait:
      return "trait";
    case ScopeKind::kEnum:
      return "enum";
    case ScopeKind::kFunction:
      return "function";
    case ScopeKind::kMethod:
      return "method";
    case ScopeKind::kClosure:
      return "closure";
  }
  return kUnknownKindText;
}

bool IsClassImport(const Symbol& use) {
  const std::string lower = types::LowerText(use.import_kind());
  return lower != "function" && lower != "const";
}

SymbolPtr Scope::Resolve(std::string_view name) const {
  const std::string key = types::LowerText(name);
  for (const Scope* s = this; s != nullptr; s = s->parent) {
    if (auto it = s->symbols.find(key); it != s->symbols.end()) return it->second;
    if (auto it = s->imports.find(key); it != s->imports.end()) {
      return UseSymbol(name, it->second.view());
    }
  }
  return nullptr;
}

void Scope::AddSymbol(SymbolPtr symbol) {
  if (symbol == nullptr || symbol->name.empty()) return;
  const containers::KeyText key = SymbolKey(*symbol);
  symbols.Set(key, std::move(symbol));
}

ScopeTree::ScopeTree(std::string path) : path_(std::move(path)) {
  nodes_.push_back(NewRoot());
  root_ = nodes_.front().get();
}

ScopeTree::ScopeTree(std::string path, std::vector<std::unique_ptr<Scope>> nodes)
    : path_(std::move(path)), nodes_(std::move(nodes)) {
  std::erase(nodes_, nullptr);
  if (nodes_.empty()) {
    nodes_.push_back(NewRoot());
    root_ = nodes_.front().get();
    return;
  }
  root_ = nodes_.front().get();
  SortNodes();
}

const Scope* ScopeTree::ScopeAt(int64_t offset) const {
  const Scope* best = root_;
  int64_t best_span = std::numeric_limits<int64_t>::max();
  for (const auto& s : nodes_) {
    if (!s->pos || offset < s->pos->StartPos || offset > s->pos->EndPos) continue;
    const int64_t span = Span(*s->pos);
    if (span < best_span || (span == best_span && best != nullptr && s->depth > best->depth)) {
      best = s.get();
      best_span = span;
    }
  }
  return best;
}

void ScopeTree::ScopesByStart(std::vector<OrderedScope>& starts) const {
  starts.clear();
  starts.reserve(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i]->pos) starts.push_back({nodes_[i].get(), static_cast<uint32_t>(i)});
  }
  const auto before = [](const OrderedScope& a, const OrderedScope& b) {
    if (a.scope->pos->StartPos != b.scope->pos->StartPos) {
      return a.scope->pos->StartPos < b.scope->pos->StartPos;
    }
    return a.order < b.order;
  };
  // Sorted nodes (SortByPosition) give them in this order already.
  if (!std::is_sorted(starts.begin(), starts.end(), before)) {
    std::sort(starts.begin(), starts.end(), before);
  }
}

size_t ScopeTree::ScopeAt(std::span<const OrderedScope> starts, int64_t offset) const {
  // ScopeAt's choice (the smallest range, then the deepest, then the first
  // in node order), searched from the last scope that starts at or before
  // the offset backwards: one that starts further back than the best range
  // is long cannot hold the offset in a range as small, nor can any before
  // it. Each lookup of ScopeAt's full search reads every scope: quadratic
  // in a file of many functions.
  const auto cut = std::partition_point(starts.begin(), starts.end(), [offset](const auto& e) {
    return e.scope->pos->StartPos <= offset;
  });
  const Scope* best = root_;
  size_t best_at = starts.size();
  int64_t best_span = std::numeric_limits<int64_t>::max();
  uint32_t best_order = 0;
  for (auto it = cut; it != starts.begin();) {
    const OrderedScope& e = *--it;
    const base::Position& pos = *e.scope->pos;
    if (offset - pos.StartPos > best_span) break;
    if (offset > pos.EndPos) continue;
    const int64_t span = Span(pos);
    if (span < best_span ||
        (span == best_span && (e.scope->depth > best->depth ||
                               (e.scope->depth == best->depth && e.order < best_order)))) {
      best = e.scope;
      best_at = static_cast<size_t>(it - starts.begin());
      best_span = span;
      best_order = e.order;
    }
  }
  return best_at;
}

void ScopeTree::RebuildImportSymbols() {
  for (auto& s : nodes_) {
    // Most scopes import nothing and hold nothing yet.
    if (s->imports.empty() && s->symbols.empty()) continue;
    s->symbols.clear();
    s->imports.Seal();
    for (const auto& [key, fqcn] : s->imports) {
      if (!key.empty()) s->symbols.Append(key, KeptUseSymbol(key, fqcn));
    }
    s->symbols.Seal();
  }
}

void ScopeTree::AttachSymbols(std::span<const SymbolPtr> symbols) {
  AttachSymbols(symbols, /*file_declarations=*/true);
}

bool ScopeTree::HoldsImportSymbolsOnly() const {
  for (const auto& s : nodes_) {
    auto held = s->symbols.begin();
    for (const auto& [key, fqcn] : s->imports) {
      if (key.empty()) continue;
      if (held == s->symbols.end() || held->first != key) return false;
      const Symbol* use = held->second.get();
      if (use == nullptr || use->kind != SymbolKind::kUse || use->pos || use->name != key.view() ||
          use->alias != key.view() || use->fqcn != fqcn.view()) {
        return false;
      }
      ++held;
    }
    if (held != s->symbols.end()) return false;
  }
  return true;
}

void ScopeTree::AttachSymbols(std::span<const SymbolPtr> symbols, bool file_declarations) {
  // A tree restored from the cache holds its import symbols already: they
  // are made again only when something else is filed.
  if (file_declarations && !HoldsImportSymbolsOnly()) RebuildImportSymbols();
  thread_local std::vector<OrderedScope> starts;
  ScopesByStart(starts);
  // Each symbol's scope first (an entry of `starts`, starts.size() for the
  // root), so that each table grows once, to its final size.
  thread_local std::vector<size_t> placed;
  thread_local std::vector<uint32_t> filed;
  placed.assign(symbols.size(), 0);
  filed.assign(starts.size() + 1, 0);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Symbol* symbol = symbols[i].get();
    if (symbol == nullptr || !symbol->pos) continue;
    placed[i] = ScopeAt(starts, symbol->pos->StartPos);
    if (file_declarations && symbol->kind != SymbolKind::kUse && !symbol->name.empty()) {
      ++filed[placed[i]];
    }
  }
  for (size_t at = 0; at < filed.size(); ++at) {
    if (filed[at] == 0) continue;
    Scope* scope = at < starts.size() ? starts[at].scope : root_;
    scope->symbols.reserve(scope->symbols.size() + filed[at]);
  }
  // The scopes that hold imports met so far, each sealed when first met,
  // and whether this call appended to its imports since: until then an
  // import the sealed table holds already need not be appended again.
  struct Holder {
    const Scope* scope;
    bool appended;
  };
  thread_local std::vector<Holder> holders;
  holders.clear();
  for (size_t i = 0; i < symbols.size(); ++i) {
    const SymbolPtr& symbol = symbols[i];
    if (symbol == nullptr || !symbol->pos) continue;
    Scope* scope = placed[i] < starts.size() ? starts[placed[i]].scope : root_;
    if (scope->pos && scope->pos->StartPos == symbol->pos->StartPos &&
        Corresponds(scope->kind, symbol->kind) && scope->fqcn != symbol->fqcn.view()) {
      scope->fqcn = symbol->fqcn.view();
    }
    if (symbol->kind != SymbolKind::kUse) {
      // Appended in order and sealed below: the last symbol of a name wins,
      // as with AddSymbol one by one.
      if (file_declarations && !symbol->name.empty()) {
        scope->symbols.Append(SymbolKey(*symbol), symbol);
      }
      continue;
    }
    if (!IsClassImport(*symbol)) continue;
    Scope* holder = scope;
    while (holder->parent != nullptr && holder->kind != ScopeKind::kNamespace &&
           holder->kind != ScopeKind::kFile) {
      holder = holder->parent;
    }
    const std::string_view alias =
        symbol->alias.empty() ? std::string_view(symbol->name) : symbol->alias.view();
    if (alias.empty()) continue;
    thread_local std::string buf;
    const std::string_view key = types::LowerView(alias, buf);
    auto met = std::find_if(holders.begin(), holders.end(),
                            [holder](const Holder& h) { return h.scope == holder; });
    if (met == holders.end()) {
      holder->imports.Seal();
      met = holders.insert(holders.end(), Holder{holder, false});
    }
    // Before anything is appended the last entry of a key is the sealed
    // one: an equal import appended would leave the table as it is.
    if (!met->appended) {
      if (auto it = holder->imports.find(key);
          it != holder->imports.end() && it->second == symbol->fqcn.view()) {
        continue;
      }
      met->appended = true;
    }
    holder->imports.Append(containers::KeyText(key), containers::KeyText(symbol->fqcn));
  }
  for (auto& s : nodes_) {
    if (file_declarations) s->symbols.Seal();
    s->imports.Seal();
  }
}

void ScopeTree::SortNodes() {
  SortByPosition();
  RebuildImportSymbols();
}

void ScopeTree::SortByPosition() {
  // Trees are kept as long as the workspace: no room to spare.
  nodes_.shrink_to_fit();
  for (auto& s : nodes_) s->children.shrink_to_fit();
  std::sort(nodes_.begin(), nodes_.end(), [](const auto& a, const auto& b) {
    if (a->pos.has_value() != b->pos.has_value()) return a->pos.has_value();
    if (!a->pos) return a->depth > b->depth;
    if (a->pos->StartPos != b->pos->StartPos) return a->pos->StartPos < b->pos->StartPos;
    const int64_t sa = Span(*a->pos), sb = Span(*b->pos);
    if (sa != sb) return sa < sb;
    return a->depth > b->depth;
  });
}

// Walks one syntax tree and opens a scope for each declaration it meets;
// every node type not named below walks its children.
class ScopeTreeBuilder : public ast::DefaultVisitor<ScopeTreeBuilder> {
 public:
  explicit ScopeTreeBuilder(ScopeTree& tree) : DefaultVisitor(kMaxWalkDepth), tree_(tree) {
    stack_.push_back(tree.root_);
  }

  // BuildScopeTree.
  static std::unique_ptr<ScopeTree> Build(std::string path, const ast::Node* root,
                                          std::span<const SymbolPtr> symbols);

  void VisitChildren(const ast::Node* n) {
    if (expressions_hold_scopes_) {
      DefaultVisitor::VisitChildren(n);
      return;
    }
    // Only closures, arrow functions and anonymous classes put a scope
    // below an expression; a tree without them is walked through its
    // statements alone.
    ast::ForEachChildInline(n, [this](const ast::Node* child) {
      if (!ast::IsExpr(child->node_type)) Visit(child);
    });
  }

  // The declarations and the statements that hold others; conditions hold
  // no declaration of their own.
  void VisitStmtNamespace(const ast::StmtNamespace* ns) { Namespace(ns); }
  void VisitStmtClass(const ast::StmtClass* c) {
    ClassLike(ScopeKind::kClass, c, c->Name, c->Statements);
  }
  void VisitStmtInterface(const ast::StmtInterface* c) {
    ClassLike(ScopeKind::kInterface, c, c->Name, c->Statements);
  }
  void VisitStmtTrait(const ast::StmtTrait* c) {
    ClassLike(ScopeKind::kTrait, c, c->Name, c->Statements);
  }
  void VisitStmtEnum(const ast::StmtEnum* c) {
    ClassLike(ScopeKind::kEnum, c, c->Name, c->Statements);
  }
  void VisitStmtFunction(const ast::StmtFunction* f) {
    std::string name = NamePartText(f->Name);
    std::string fqcn = Qualify(name);
    Open(ScopeKind::kFunction, std::move(name), std::move(fqcn), f);
    VisitAll(f->Statements);
    Close();
  }
  void VisitStmtClassMethod(const ast::StmtClassMethod* m) {
    std::string name = NamePartText(m->Name);
    std::string fqcn =
        class_fqcn_.empty() ? name : class_fqcn_ + std::string(kMemberSeparator) + name;
    Open(ScopeKind::kMethod, std::move(name), std::move(fqcn), m);
    Visit(m->Stmt);
    Close();
  }
  void VisitExprClosure(const ast::ExprClosure* c) {
    Open(ScopeKind::kClosure, std::string(kClosureScopeName), {}, c);
    VisitAll(c->Statements);
    Close();
  }
  void VisitExprArrowFunction(const ast::ExprArrowFunction* f) {
    Open(ScopeKind::kClosure, std::string(kClosureScopeName), {}, f);
    Visit(f->Expr);
    Close();
  }
  void VisitStmtUse(const ast::StmtUse*) {}
  void VisitStmtGroupUse(const ast::StmtGroupUse*) {}
  void VisitStmtIf(const ast::StmtIf* s) {
    Visit(s->Stmt);
    VisitAll(s->ElseIfs);
    Visit(s->Else);
  }
  void VisitStmtElseIf(const ast::StmtElseIf* s) { Visit(s->Stmt); }
  void VisitStmtWhile(const ast::StmtWhile* s) { Visit(s->Stmt); }
  void VisitStmtDo(const ast::StmtDo* s) { Visit(s->Stmt); }
  void VisitStmtFor(const ast::StmtFor* s) { Visit(s->Stmt); }
  void VisitStmtForeach(const ast::StmtForeach* s) { Visit(s->Stmt); }
  void VisitStmtSwitch(const ast::StmtSwitch* s) { VisitAll(s->Cases); }
  void VisitStmtCase(const ast::StmtCase* s) { VisitAll(s->Statements); }
  void VisitStmtCatch(const ast::StmtCatch* s) { VisitAll(s->Statements); }
  void VisitExprNew(const ast::ExprNew* e) {
    if (ast::As<ast::StmtClass>(e->Class) != nullptr) Visit(e->Class);
    VisitAll(e->Arguments);
  }

 private:
  std::string Qualify(std::string_view short_name) const {
    if (short_name.empty()) return {};
    if (namespace_.empty()) return std::string(short_name);
    return namespace_ + "\\" + std::string(short_name);
  }

  static std::string NamePartText(const ast::Node* name) {
    if (const auto* id = ast::As<ast::Identifier>(name)) return std::string(id->Value);
    if (const auto* part = ast::As<ast::NameNamePart>(name)) return std::string(part->Value);
    return ast::NameText(name);
  }

  Scope* Open(ScopeKind kind, std::string name, std::string fqcn, const ast::Node* node) {
    auto scope = std::make_unique<Scope>();
    scope->kind = kind;
    scope->name = name;
    scope->fqcn = fqcn;
    if (const base::Position* p = node->GetPosition()) scope->pos = *p;
    scope->parent = stack_.back();
    scope->depth = scope->parent->depth + 1;
    scope->parent->children.push_back(scope.get());
    Scope* raw = scope.get();
    tree_.nodes_.push_back(std::move(scope));
    stack_.push_back(raw);
    return raw;
  }

  void Close() {
    if (stack_.size() > 1) stack_.pop_back();
  }

  void ResetStack(Scope* keep) {
    stack_.resize(1);
    if (keep != nullptr) stack_.push_back(keep);
  }

  void ClassLike(ScopeKind kind, const ast::Node* node, const ast::Node* name_node,
                 const ast::NodeList& statements) {
    std::string name = NamePartText(name_node);
    std::string fqcn = Qualify(name);
    if (name.empty() && kind == ScopeKind::kClass) {
      if (const base::Position* p = node->GetPosition()) {
        fqcn = AnonymousClassName(p->StartPos, tree_.path_);
      }
    }
    std::string saved = std::move(class_fqcn_);
    class_fqcn_ = fqcn;
    Open(kind, std::move(name), std::move(fqcn), node);
    VisitAll(statements);
    Close();
    class_fqcn_ = std::move(saved);
  }

  void Namespace(const ast::StmtNamespace* ns) {
    const std::string saved_namespace = namespace_;
    Scope* saved_scope = namespace_scope_;
    namespace_ = ast::NameText(ns->Name);
    if (ns->OpenBraceToken != nullptr) {
      ResetStack(saved_scope);
      namespace_scope_ = Open(ScopeKind::kNamespace, namespace_, namespace_, ns);
      VisitAll(ns->Statements);
      Close();
      namespace_ = saved_namespace;
      namespace_scope_ = saved_scope;
      ResetStack(saved_scope);
      return;
    }
    ResetStack(nullptr);
    namespace_scope_ = Open(ScopeKind::kNamespace, namespace_, namespace_, ns);
  }

  ScopeTree& tree_;
  std::vector<Scope*> stack_;
  std::string namespace_;
  Scope* namespace_scope_ = nullptr;
  std::string class_fqcn_;
  // False when the parser found no closure, arrow function or anonymous
  // class in the tree.
  bool expressions_hold_scopes_ = true;
};

namespace {

// Top-level namespaces reach to the end of the file, so an offset after a
// braced body or between unbraced statements still finds its namespace.
void ExtendTopLevelNamespaces(std::span<const std::unique_ptr<Scope>> nodes,
                              const ast::Node* root) {
  if (root == nullptr) return;
  const base::Position* p = root->GetPosition();
  const int32_t end = p != nullptr ? p->EndPos : std::numeric_limits<int32_t>::max();
  for (const auto& s : nodes) {
    if (s->kind != ScopeKind::kNamespace || !s->pos || s->parent == nullptr ||
        s->parent->kind != ScopeKind::kFile) {
      continue;
    }
    s->pos->EndPos = std::max(s->pos->EndPos, end);
  }
}

}  // namespace

std::unique_ptr<ScopeTree> ScopeTreeBuilder::Build(std::string path, const ast::Node* root,
                                                   std::span<const SymbolPtr> symbols) {
  auto tree = std::make_unique<ScopeTree>(std::move(path));
  ScopeTreeBuilder builder(*tree);
  builder.expressions_hold_scopes_ =
      root == nullptr || (root->tree_facts & ast::kNoScopeInExpressions) == 0;
  builder.Visit(root);
  ExtendTopLevelNamespaces(tree->nodes(), root);
  // Imports first, then sorting (which rebuilds the symbol maps from the
  // imports), then the declarations again: a fresh tree answers as one
  // restored from the cache and attached. The symbol maps of the first
  // pass would be dropped by the sort, so it fills none.
  tree->AttachSymbols(symbols, /*file_declarations=*/false);
  // The attach below rebuilds the import symbols itself.
  tree->SortByPosition();
  tree->AttachSymbols(symbols);
  return tree;
}

std::unique_ptr<ScopeTree> BuildScopeTree(std::string path, const ast::Node* root,
                                          std::span<const SymbolPtr> symbols) {
  return ScopeTreeBuilder::Build(std::move(path), root, symbols);
}

std::unique_ptr<ScopeTree> ScopeTreeFromNodes(std::string path,
                                              std::vector<std::unique_ptr<Scope>> nodes) {
  return std::make_unique<ScopeTree>(std::move(path), std::move(nodes));
}

}  // namespace phpq::symbols
