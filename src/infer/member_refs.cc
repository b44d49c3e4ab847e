// Member reference edges: the method calls, property reads and property
// writes of a file whose receiver's class the type graph knows.
#include "infer/member_refs.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "ast/default_visitor.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "symbols/names.h"

namespace phpq::infer {
namespace {

using ast::NodeType;
using symbols::RefEdge;
using symbols::RefKind;

// Type nesting past this is not followed.
constexpr int kMaxDepth = 256;
// Deeper trees are walked this far, within a sanitizer thread's stack.
constexpr int kMaxVisitDepth = 1024;

// Class names that stand for another class, dropped from receivers.
constexpr std::string_view kReservedNames[] = {"self", "static", "parent", "$this"};

// Case is ignored, so `SELF` and `Static` are dropped as well.
bool IsReserved(std::string_view name) {
  for (std::string_view r : kReservedNames)
    if (base::EqualsAsciiFold(name, r)) return true;
  return false;
}

// Appends the class names in the order the type has them. `?Foo|foo|Bar<int>` gives Foo and Bar:
// the wrapper is looked through, the second foo differs just in case, and int is a type argument.
// Past kMaxDepth a branch adds nothing, and the names already found stay.
void CollectNames(const Type& type, std::vector<std::string>& out, int depth) {
  if (!type || depth > kMaxDepth) return;
  // The base alone is followed: a call on `Box<Foo>` is made on Box, not on Foo.
  if (const auto* g = type.As<types::GenericType>()) return CollectNames(g->base, out, depth + 1);
  if (const auto* n = type.As<types::NullableType>()) return CollectNames(n->inner, out, depth + 1);
  const std::vector<Type>* members = nullptr;
  if (const auto* u = type.As<types::UnionType>()) members = &u->types;
  if (const auto* i = type.As<types::IntersectionType>()) members = &i->types;
  if (members != nullptr) {
    for (const Type& m : *members) CollectNames(m, out, depth + 1);
    return;
  }
  const auto* c = type.As<types::ClassType>();
  if (c == nullptr) return;
  const std::string_view name = base::TrimAsciiSpace(c->fqcn);
  if (name.empty() || IsReserved(name) || base::EqualsAsciiFold(name, "object")) return;
  // A linear search instead of a set, which keeps the order and the first spelling met.
  for (const std::string& have : out)
    if (base::EqualsAsciiFold(have, name)) return;
  out.emplace_back(name);
}

// A two-item list without keys: a callable array.
struct CallablePair {
  // Both are null when the array is no such pair; `method` alone is null when the second item is
  // not a string literal. Callers test both.
  const ast::Node* receiver = nullptr;
  const ast::ScalarString* method = nullptr;
};

// `[$this, 'run']` qualifies. An array with keys, like `[0 => $this, 1 => 'run']`, does not.
CallablePair CallableArrayPair(const ast::ExprArray* array) {
  if (array->Items.size() != 2) return {};
  const ast::Node* values[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    const auto* item = ast::As<ast::ExprArrayItem>(array->Items[i]);
    if (item == nullptr || item->Key != nullptr || item->Val == nullptr) return {};
    values[i] = item->Val;
  }
  return {values[0], ast::As<ast::ScalarString>(values[1])};
}

// ASCII letters, digits and underscores, with no digit in front. So `'parent::run'` and `'2x'` in
// a callable array make no edge.
bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(text.front())) return false;
  for (char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// A position whose four fields are all zero counts as not set. The node itself must not be null.
std::optional<base::Position> EdgePosition(const ast::Node* node) {
  const ast::Position* p = node->GetPosition();
  if (p == nullptr || (p->StartLine == 0 && p->EndLine == 0 && p->StartPos == 0 && p->EndPos == 0))
    return std::nullopt;
  return *p;
}

// Pre-order over the tree: an edge is added on reaching its node, before the
// node's children are walked.
class Collector : public ast::DefaultVisitor<Collector> {
 public:
  // The path is kept as a view and `out` as a reference, so both must outlive the collector.
  Collector(const TypeGraph& graph, const SymbolSource* source, std::string_view path,
            std::vector<RefEdge>& out)
      : DefaultVisitor(kMaxVisitDepth), index_(graph), source_(source), path_(path), out_(out) {}

  void Collect(const ast::Node* node) { Visit(node); }

  // An assignment's target is walked apart from its value: a written
  // property is no read.
#define PHPQ_ASSIGN_VISIT(kind) \
  void Visit##kind(const ast::kind* n) { AssignmentRefs(n->Var, n->Expr); }
  // A compound assignment such as `$o->n += 1` goes the same way as `=` and yields a write edge
  // for n without a read edge.
  PHPQ_ASSIGN_VISIT(ExprAssign)
  PHPQ_ASSIGN_VISIT(ExprAssignBitwiseAnd)
  PHPQ_ASSIGN_VISIT(ExprAssignBitwiseOr)
  PHPQ_ASSIGN_VISIT(ExprAssignBitwiseXor)
  PHPQ_ASSIGN_VISIT(ExprAssignCoalesce)
  PHPQ_ASSIGN_VISIT(ExprAssignConcat)
  PHPQ_ASSIGN_VISIT(ExprAssignDiv)
  PHPQ_ASSIGN_VISIT(ExprAssignMinus)
  PHPQ_ASSIGN_VISIT(ExprAssignMod)
  PHPQ_ASSIGN_VISIT(ExprAssignMul)
  PHPQ_ASSIGN_VISIT(ExprAssignPlus)
  PHPQ_ASSIGN_VISIT(ExprAssignPow)
  PHPQ_ASSIGN_VISIT(ExprAssignShiftLeft)
  PHPQ_ASSIGN_VISIT(ExprAssignShiftRight)
  // A property bound by reference is written as by `=`.
  PHPQ_ASSIGN_VISIT(ExprAssignReference)
#undef PHPQ_ASSIGN_VISIT

#define PHPQ_STEP_VISIT(kind)            \
  void Visit##kind(const ast::kind* n) { \
    PropertyWriteRef(n->Var);            \
    VisitChildren(n);                    \
  }
  PHPQ_STEP_VISIT(ExprPreInc)
  PHPQ_STEP_VISIT(ExprPreDec)
  PHPQ_STEP_VISIT(ExprPostInc)
  PHPQ_STEP_VISIT(ExprPostDec)
#undef PHPQ_STEP_VISIT

  void VisitExprArray(const ast::ExprArray* n) {
    // The pair is examined first and its items are walked after it, so `[$this->repo(), 'find']`
    // gives an edge for find and then one for repo.
    CallableArrayRef(n);
    VisitChildren(n);
  }
  void VisitExprMethodCall(const ast::ExprMethodCall* n) {
    // A dynamic name such as `$o->$m()` reads as empty and makes no edge, but the children are
    // still walked for the members they use. The receiver's type comes from the finished graph; no
    // type is inferred here.
    if (const std::string_view name = MemberNameText(n->Method); !name.empty())
      Add(Owner(index_.LookupNodeType(n->Var), name, true), RefKind::kCallsMethod, n);
    VisitChildren(n);
  }
  void VisitExprPropertyFetch(const ast::ExprPropertyFetch* n) {
    // A plain assignment to a property does not come through here for the written fetch, because
    // AssignmentRefs walks around it. What arrives is recorded as a read.
    if (const std::string_view name = MemberNameText(n->Property); !name.empty())
      Add(Owner(index_.LookupNodeType(n->Var), name, false), RefKind::kReadsProperty, n);
    VisitChildren(n);
  }

 private:
  // Peels the index steps off a target: `$o->list['a'][0]` gives the fetch `$o->list`. The result
  // is null when something other than a property fetch lies beneath, or when more than kMaxDepth
  // steps are nested.
  static const ast::Node* InnermostFetch(const ast::Node* target) {
    for (int i = 0; target != nullptr && i < kMaxDepth; ++i) {
      const auto* dim = ast::As<ast::ExprArrayDimFetch>(target);
      if (dim == nullptr) break;
      target = dim->Var;
    }
    return ast::As<ast::ExprPropertyFetch>(target);
  }

  // For `$o->list[$i][$j] = $v` the write of list is added first, then `$o`, `$i`, `$j` and `$v`
  // are walked in that order. The fetch `$o->list` itself is not visited, as that would add a read
  // edge for it.
  void AssignmentRefs(const ast::Node* target, const ast::Node* value) {
    if (const auto* fetch = ast::As<ast::ExprPropertyFetch>(InnermostFetch(target))) {
      PropertyWriteRef(target);
      // The written property is no read, but what its receiver calls and
      // reads is: `$this->repo()->count = 1`, `$a->b->c = 1`.
      Collect(fetch->Var);
      std::vector<const ast::Node*> dims;
      // Goes down the same chain that InnermostFetch followed, so it arrives at `fetch`. In the
      // example, dims ends up holding `$j`, then `$i`.
      for (const ast::Node* t = target; t != fetch;) {
        const auto* dim = ast::As<ast::ExprArrayDimFetch>(t);
        if (dim == nullptr) break;
        dims.push_back(dim->Dim);
        t = dim->Var;
      }
      // Collected from the outside in; the source has them the other way.
      for (auto it = dims.rbegin(); it != dims.rend(); ++it) Collect(*it);
    } else {
      // No property is written, so the target is walked like other expressions: `$x[$o->id] = 1`
      // still reads id.
      Collect(target);
    }
    Collect(value);
  }

  // Also called for `++` and `--`. Those walk their children afterwards, so `$o->n++` gives a
  // write edge and a read edge for n.
  void PropertyWriteRef(const ast::Node* target) {
    const auto* fetch = ast::As<ast::ExprPropertyFetch>(InnermostFetch(target));
    if (fetch == nullptr) return;
    const std::string_view name = MemberNameText(fetch->Property);
    if (name.empty()) return;
    // The edge sits on the property fetch, not on the whole target: for `$o->list[0] = 1` it
    // covers `$o->list`.
    Add(Owner(index_.LookupNodeType(fetch->Var), name, false), RefKind::kWritesProperty, fetch);
  }

  void CallableArrayRef(const ast::ExprArray* array) {
    const CallablePair pair = CallableArrayPair(array);
    if (pair.receiver == nullptr || pair.method == nullptr) return;
    const std::string_view raw = pair.method->Value;
    // Value still carries its quotes here, so `'run'` becomes run before the name is tested.
    const std::string_view text = base::TrimBytes(raw, "'\"");
    if (!IsIdentifier(text)) return;
    std::optional<base::Position> pos = EdgePosition(pair.method);
    // Stricter than Add, which keeps an edge that has no position.
    if (!pos) return;
    // Moves both ends inside the quotes: `'run'` from 10 to 15 becomes 11 to 14, the bare name. A
    // single character cannot hold a pair of quotes and is left as it is.
    if (raw.size() > 1) {
      pos->StartPos += 1;
      pos->EndPos -= 1;
    }
    std::string key = Owner(index_.LookupNodeType(pair.receiver), text, true);
    if (key.empty()) return;
    out_.push_back(RefEdge{std::move(key), {}, RefKind::kCallsMethod, std::string(path_), pos});
  }

  void Add(std::string key, RefKind kind, const ast::Node* at) {
    // An empty key is how Owner says that no single member was found.
    if (key.empty()) return;
    out_.push_back(RefEdge{std::move(key), {}, kind, std::string(path_), EdgePosition(at)});
  }

  // The exact class first; a short name that names nothing is looked up by
  // its short name.
  std::string NormalizeClassName(std::string_view name) const {
    if (name.empty() || IsReserved(name)) return {};
    // Without symbols the name is taken as it stands, so edges can still be made.
    if (source_ == nullptr) return std::string(name);
    if (SymbolPtr s = source_->Lookup(name); s != nullptr && symbols::IsClassLike(s->kind))
      return s->fqcn;
    if (name.find('\\') == std::string_view::npos) {
      if (SymbolPtr s = source_->LookupByShortName(name)) return s->fqcn;
    }
    // A class that no symbol describes keeps its name, and DeclaringKey builds a key from it.
    return std::string(name);
  }

  // The key of the member the receiver's classes declare; empty when none
  // or when they disagree.
  std::string Owner(const Type& receiver, std::string_view member, bool method) {
    if (member.starts_with('$')) member.remove_prefix(1);
    if (member.empty()) return {};
    // names_ is a buffer reused between calls. It is read in the loop below, so DeclaringKey must
    // not touch it.
    names_.clear();
    CollectNames(receiver, names_, 0);
    std::string first;
    for (const std::string& name : names_) {
      std::string key = DeclaringKey(name, member, method);
      if (key.empty()) continue;
      // If A and B both inherit run from Base, a receiver `A|B` gives the same key twice and the
      // edge is kept. If each declares its own run, the keys differ and no edge is made. The
      // comparison ignores case.
      if (first.empty()) {
        first = std::move(key);
      } else if (!base::EqualsAsciiFold(first, key)) {
        return {};
      }
    }
    return first;
  }

  // A file asks about the same members again and again.
  std::string DeclaringKey(std::string_view class_name, std::string_view member, bool method) {
    // The leading m or p keeps a method apart from a property of the same name, and the zero byte
    // keeps class `ab` with member `c` apart from `a` with `bc`. These two bytes are the 2 in the
    // reserve. Another spelling in case is a separate entry, which costs one more lookup.
    std::string memo_key;
    memo_key.reserve(class_name.size() + member.size() + 2);
    memo_key.append(method ? "m" : "p").append(class_name).push_back('\0');
    memo_key.append(member);
    if (auto it = memo_.find(memo_key); it != memo_.end()) return it->second;
    std::string key;
    const std::string cls = NormalizeClassName(class_name);
    if (!cls.empty()) {
      const SymbolPtr found = method ? FindMethodInHierarchy(cls, member, source_)
                                     : FindPropertyInHierarchy(cls, member, source_);
      // The symbol found may belong to a parent, so an inherited member is keyed by the class that
      // declares it. Otherwise the key is built from the receiver's class, and the reference is
      // kept although no declaration was found.
      if (found != nullptr) {
        key = found->fqcn;
      } else {
        key = cls;
        key.append(method ? symbols::kMemberSeparator : symbols::kPropertySeparator).append(member);
      }
    }
    // Stored even when empty, so a name without an answer is not looked up again. The key is
    // copied, not moved, since it is also returned.
    memo_.emplace(std::move(memo_key), key);
    return key;
  }

  const VertexIndex index_;
  const SymbolSource* source_;
  std::string_view path_;
  std::vector<RefEdge>& out_;
  std::vector<std::string> names_;
  // Entries are not dropped while the collector lives, so the symbols behind source_ must stay the
  // same for one walk.
  std::unordered_map<std::string, std::string> memo_;
};

}  // namespace

// The names are trimmed but otherwise as the type has them; they are not resolved against symbols
// as Owner does. A type without classes gives an empty list.
std::vector<std::string> ClassNamesOfType(const Type& type) {
  std::vector<std::string> out;
  CollectNames(type, out, 0);
  return out;
}

// Appends to `out` and leaves what is already there. Every call has a collector of its own, so no
// remembered key carries over from one file to the next.
void CollectMemberRefs(const ast::Node* node, const TypeGraph& graph, const SymbolSource* source,
                       std::string_view path, std::vector<RefEdge>& out) {
  if (node == nullptr) return;
  Collector collector(graph, source, path, out);
  collector.Collect(node);
}

}  // namespace phpq::infer
