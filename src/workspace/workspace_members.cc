// The member a name after `->` or `::` denotes: the receiver's class from
// the type graph or from the class name written before `::`, then the
// member through the class's own members, its traits, its parents and
// interfaces, over all four indexes.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "base/text.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/member_refs.h"
#include "parsecache/parse_text.h"
#include "symbols/names.h"
#include "symbols/pools.h"
#include "symbols/reference_collector.h"
#include "symbols/scope_tree.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolKind;

// Finds the class member that a name after `->` or `::` means. Entry points check the operator
// bytes before the offset, get a class from the type graph or from the written name, and derive a
// KindSet from the text around the member. MemberFinder then takes a class's members from
// MembersOf and walks aliases, parents and interfaces itself. The trait-user calls go the other
// way, from a trait to the classes using it. Offsets hold for one text only, so DocumentParse and
// DocumentGraph compare texts before they use a cached parse.
constexpr std::string_view kInstanceOperator = "->";
constexpr std::string_view kStaticOperator = "::";
// The two properties every enum case has.
constexpr std::string_view kEnumCaseProperties[] = {"name", "value"};
// Hierarchies and trait users that lead back into themselves end here.
constexpr int kMaxDepth = 64;

// An empty set accepts every kind.
struct KindSet {
  // Entries from `size` on are filler: the one-kind helper writes its kind twice but sets `size`
  // to 1.
  SymbolKind kinds[2] = {};
  int size = 0;
  bool Holds(SymbolKind k) const {
    if (size == 0) return true;
    for (int i = 0; i < size; ++i)
      if (kinds[i] == k) return true;
    return false;
  }
};

KindSet Kinds(SymbolKind a) { return KindSet{{a, a}, 1}; }
KindSet Kinds(SymbolKind a, SymbolKind b) { return KindSet{{a, b}, 2}; }

// Takes off a single `$`: `$name` becomes `name`, and `$$name` becomes `$name`.
std::string_view NoDollar(std::string_view name) {
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Properties by their bytes, every other member name ignoring ASCII case.
bool SameMemberName(const symbols::Symbol& s, std::string_view name) {
  // Both sides lose their `$`, so it does not matter whether the index or the caller keeps it.
  const std::string_view own = NoDollar(s.name);
  name = NoDollar(name);
  if (s.kind == SymbolKind::kProperty) return own == name;
  return base::EqualsAsciiFold(own, name);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether `(` follows the name (after white space).
bool CallFollows(std::string_view source, int64_t after) {
  // A negative position starts the scan at byte 0. Running off the end of the text counts as no
  // call.
  size_t i = after < 0 ? 0 : static_cast<size_t>(after);
  while (i < source.size() && IsSpace(source[i])) ++i;
  return i < source.size() && source[i] == '(';
}

// The offset is where the name starts. In `$a->run()` it is 4 and the name has 3 bytes, so the
// scan starts at byte 7, finds `(` and asks for a method. The sum is made in 64 bits so that it
// cannot overflow.
KindSet InstanceKinds(std::string_view source, int32_t offset, std::string_view written) {
  return CallFollows(source, int64_t{offset} + static_cast<int64_t>(written.size()))
             ? Kinds(SymbolKind::kMethod)
             : Kinds(SymbolKind::kProperty);
}

// The `$` is tested before the `(`: in `A::$f()` the name is a property whose value gets called,
// not a method. The source is looked at too, as the name may come without its `$`. A constant and
// an enum case are written alike, as in `A::B`, so both kinds stay open.
KindSet StaticMemberKinds(std::string_view source, int32_t offset, std::string_view written) {
  if (written.starts_with('$') ||
      (offset >= 0 && static_cast<size_t>(offset) < source.size() && source[offset] == '$'))
    return Kinds(SymbolKind::kProperty);
  if (CallFollows(source, int64_t{offset} + static_cast<int64_t>(written.size())))
    return Kinds(SymbolKind::kMethod);
  return Kinds(SymbolKind::kClassConst, SymbolKind::kEnumCase);
}

// The operator must end right at the offset: for `$a->run` and offset 4, bytes 2 and 3 are
// compared. An offset equal to the text's size is accepted, so a name not yet typed works too.
bool OperatorBefore(std::string_view source, int32_t offset, std::string_view op) {
  return offset >= 2 && static_cast<size_t>(offset) <= source.size() &&
         source.substr(static_cast<size_t>(offset) - 2, 2) == op;
}

bool IsClassLikeOrAlias(SymbolKind k) {
  return symbols::IsClassLike(k) || k == SymbolKind::kClassAlias;
}

std::string LowerKey(const symbols::Symbol& s) {
  const std::string_view text =
      base::TrimAsciiSpace(s.fqcn.empty() ? s.name.view() : s.fqcn.view());
  return base::AsciiLowerText(text);
}

// Equal names keep the order they came in, as the sort is stable.
void SortByFqcn(SymbolList& list) {
  std::stable_sort(list.begin(), list.end(), [](const SymbolPtr& a, const SymbolPtr& b) {
    return base::AsciiLowerText(a->fqcn) < base::AsciiLowerText(b->fqcn);
  });
}

// One lookup through the hierarchy; the visited classes are shared by its
// whole recursion.
class MemberFinder {
 public:
  // `visited_` starts empty in a new finder, so it cannot stop a loop from a trait to its users
  // and back to the trait. `depth` is carried over for that: a round from finder to users to
  // finder adds two, and past kMaxDepth the search ends.
  explicit MemberFinder(const Workspace& ws, int depth = 0) : ws_(ws), depth_(depth) {}

  // Searches nearest first: the class's members, its trait renames, an alias's target, parents,
  // interfaces, and for a trait its users. A class is searched once per finder, so a second lookup
  // needs a new one; asking the same object again gives null.
  SymbolPtr Find(std::string_view class_name, std::string_view member, KindSet kinds) {
    class_name = base::TrimAsciiSpace(class_name);
    if (class_name.starts_with('\\')) class_name.remove_prefix(1);
    if (class_name.empty() || depth_ > kMaxDepth) return nullptr;
    // The name is already trimmed, so `\App\A` and `app\a` count as one class. Null on a second
    // visit ends cycles such as A extending B extending A, and saves searching an interface again
    // that two ways lead to.
    if (!visited_.insert(base::AsciiLowerText(class_name)).second) return nullptr;
    // A trait's abstract method gives way to a concrete one the class
    // inherits, as PHP lets the inherited method fulfil it.
    SymbolPtr abstract_from_trait;
    for (const SymbolPtr& s : ws_.MembersOf(class_name)) {
      if (s == nullptr || !SameMemberName(*s, member) || !kinds.Holds(s->kind)) continue;
      // A method the class declares itself is returned here even when abstract.
      if (!IsAbstractTraitMethod(*s, class_name)) return s;
      abstract_from_trait = s;
      break;
    }
    const SymbolPtr cls = LookupClassLike(ws_, class_name);
    // Members may be listed for a name that has no class symbol. Without that symbol there is no
    // hierarchy to follow, so the search ends with what was found.
    if (cls == nullptr) return abstract_from_trait;
    if (abstract_from_trait != nullptr) {
      // With class C extending B and using a trait with abstract `run`, a concrete `run` found
      // through B is the answer. An abstract one found there does not replace the trait's.
      for (const std::string& parent : cls->extends()) {
        SymbolPtr hit = Find(parent, member, kinds);
        if (hit != nullptr && !hit->is_abstract) return hit;
      }
      return abstract_from_trait;
    }
    // For `use T { run as go; }` a search for `go` goes on as a search for `run`: in the trait the
    // rule names, or in the used traits in turn when it names none. An entry without a new name
    // renames nothing and is skipped.
    for (const symbols::TraitAlias& a : cls->trait_aliases()) {
      if (a.alias_name.empty() || !base::EqualsAsciiFold(a.alias_name, NoDollar(member))) continue;
      if (!a.trait_fqcn.empty()) {
        if (SymbolPtr hit = Find(a.trait_fqcn, a.original_name, kinds)) return hit;
        continue;
      }
      for (const std::string& trait : cls->used_traits())
        if (SymbolPtr hit = Find(trait, a.original_name, kinds)) return hit;
    }
    if (cls->kind == SymbolKind::kClassAlias && !cls->alias_target_fqcn().empty()) {
      if (SymbolPtr hit = Find(cls->alias_target_fqcn(), member, kinds)) return hit;
    }
    // Parents come before interfaces, so an inherited implementation is found ahead of the
    // interface's bare declaration.
    for (const std::string& parent : cls->extends())
      if (SymbolPtr hit = Find(parent, member, kinds)) return hit;
    for (const std::string& iface : cls->implements())
      if (SymbolPtr hit = Find(iface, member, kinds)) return hit;
    // A trait may use a member that it expects its classes to have. It is accepted here when the
    // users lead to a single member; with two different ones the choice would be a guess, so the
    // result is null.
    if (cls->kind == SymbolKind::kTrait) {
      SymbolList users = TraitMemberInUsers(ws_, cls->fqcn, member, kinds, {}, depth_ + 1);
      if (users.size() == 1) return users.front();
    }
    return nullptr;
  }

  // Told by the owner: a member listed for a class but owned by another name was brought in. An
  // empty owner proves nothing and gives false.
  static bool IsAbstractTraitMethod(const symbols::Symbol& s, std::string_view class_name) {
    std::string_view owner = s.owner_fqcn;
    if (owner.starts_with('\\')) owner.remove_prefix(1);
    return s.kind == SymbolKind::kMethod && s.is_abstract && !owner.empty() &&
           !base::EqualsAsciiFold(owner, class_name);
  }

  // A real class wins over an alias wherever it stands among the candidates; the first alias is
  // kept in case no class turns up. Functions and other symbols of that name are passed over.
  static SymbolPtr LookupClassLike(const Workspace& ws, std::string_view name) {
    SymbolPtr alias;
    for (SymbolPtr& s : ws.LookupSymbolCandidates(name)) {
      if (s == nullptr) continue;
      if (symbols::IsClassLike(s->kind)) return s;
      if (alias == nullptr && s->kind == SymbolKind::kClassAlias) alias = s;
    }
    return alias;
  }

  // The member as each class using the trait has it, sorted by class.
  static SymbolList TraitMemberInUsers(const Workspace& ws, std::string_view trait,
                                       std::string_view member, KindSet kinds, SymbolList list,
                                       int depth) {
    // On this and the next early return the caller's list comes back with nothing added.
    if (depth > kMaxDepth) return list;
    const SymbolPtr t = ws.LookupSymbol(trait);
    if (t == nullptr || t->kind != SymbolKind::kTrait) return list;
    std::unordered_set<std::string> added;
    for (const SymbolPtr& user : ws.DirectSubtypes(t->fqcn)) {
      if (user == nullptr || user->kind != SymbolKind::kClass) continue;
      // A subtype counts if its own list of traits names this one, with or without a leading
      // backslash.
      const bool uses = std::any_of(user->used_traits().begin(), user->used_traits().end(),
                                    [&](const std::string& u) {
                                      std::string_view n = u;
                                      if (n.starts_with('\\')) n.remove_prefix(1);
                                      return base::EqualsAsciiFold(n, t->fqcn);
                                    });
      if (!uses) continue;
      // A new finder per class: if C and D both extend B, a shared visited set would hide B from
      // the search that starts at D.
      MemberFinder finder(ws, depth + 1);
      SymbolPtr hit = finder.Find(user->fqcn, member, kinds);
      // Keyed by the member found, not by the class asked, so a member that several users inherit
      // from one parent is listed once.
      if (hit != nullptr && added.insert(base::AsciiLowerText(hit->fqcn)).second)
        list.push_back(std::move(hit));
    }
    SortByFqcn(list);
    return list;
  }

 private:
  const Workspace& ws_;
  int depth_;
  std::unordered_set<std::string> visited_;
};

// A class without the member is ignored, so for `A|B` with `run` only in A the answer is A's. Two
// different members give null, while one member inherited by both classes is no conflict.
SymbolPtr MemberForType(const Workspace& ws, const types::Type& type, std::string_view member,
                        KindSet kinds) {
  SymbolPtr first;
  for (const std::string& name : infer::ClassNamesOfType(type)) {
    MemberFinder finder(ws);
    SymbolPtr hit = finder.Find(name, member, kinds);
    if (hit == nullptr) continue;
    if (first == nullptr) {
      first = std::move(hit);
    } else if (!base::EqualsAsciiFold(first->fqcn, hit->fqcn)) {
      return nullptr;
    }
  }
  return first;
}

SymbolList MembersForType(const Workspace& ws, const types::Type& type, std::string_view member,
                          KindSet kinds, SymbolList list) {
  const size_t before = list.size();
  for (const std::string& name : infer::ClassNamesOfType(type))
    list = MemberFinder::TraitMemberInUsers(ws, name, member, kinds, std::move(list), 0);
  if (list.size() - before >= 2) {
    std::unordered_set<std::string> seen;
    size_t kept = before;
    for (size_t i = before; i < list.size(); ++i) {
      if (seen.insert(LowerKey(*list[i])).second) list[kept++] = std::move(list[i]);
    }
    list.resize(kept);
  }
  return list;
}

// The class one type names: the common one of a union's members.
std::string SingleClassName(const types::Type& type, int depth = 0) {
  // An empty name tells the callers to fall back to the whole type, where several classes can be
  // weighed.
  if (!type || depth > kMaxDepth) return {};
  // `Collection<User>` is looked up as `Collection`: members belong to the base, not to the type
  // argument.
  if (const auto* g = type.As<types::GenericType>()) return SingleClassName(g->base, depth + 1);
  if (const auto* n = type.As<types::NullableType>()) return SingleClassName(n->inner, depth + 1);
  if (const auto* u = type.As<types::UnionType>()) {
    std::string common;
    for (const types::Type& m : u->types) {
      std::string one = SingleClassName(m, depth + 1);
      // Parts that name no class do not count against the others: `Foo|null` gives `Foo`, while
      // `Foo|Bar` gives an empty name.
      if (one.empty()) continue;
      if (common.empty()) {
        common = std::move(one);
      } else if (!base::EqualsAsciiFold(common, one)) {
        return {};
      }
    }
    return common;
  }
  const auto* c = type.As<types::ClassType>();
  if (c == nullptr) return {};
  std::string_view name = base::TrimAsciiSpace(c->fqcn);
  if (name.starts_with('\\')) name.remove_prefix(1);
  // These words depend on where the code stands and are not classes that can be looked up.
  for (std::string_view reserved : {"self", "$this", "parent", "static"})
    if (base::EqualsAsciiFold(name, reserved)) return {};
  return std::string(name);
}

// The innermost property fetch or method call whose name covers the offset.
struct Fetch {
  // Both pointers lead into the parse tree and are valid only while that tree is alive.
  const ast::Node* name = nullptr;
  const ast::Node* receiver = nullptr;
};

// Goes down through the nodes that cover the offset and reports the fetches whose name covers it,
// outer ones before inner ones. Both ends of a range count, so a cursor right behind a name still
// hits it. A node without a position is skipped with its whole subtree. The limit is 256 levels,
// looser than for hierarchies, since expressions nest deeper.
template <typename Report>
void WalkNodesAt(const ast::Node* node, int32_t offset, Report&& report, int depth = 0) {
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (p == nullptr || offset < p->StartPos || offset > p->EndPos || depth > 4 * kMaxDepth) return;
  const ast::Node* name = nullptr;
  const ast::Node* receiver = nullptr;
  if (const auto* f = ast::As<ast::ExprPropertyFetch>(node)) {
    name = f->Property;
    receiver = f->Var;
  } else if (const auto* m = ast::As<ast::ExprMethodCall>(node)) {
    name = m->Method;
    receiver = m->Var;
  }
  if (name != nullptr && name->GetPosition() != nullptr && name->Position.StartPos <= offset &&
      offset <= name->Position.EndPos)
    report(Fetch{name, receiver});
  ast::ForEachChild(node, [&](ast::Node* child) { WalkNodesAt(child, offset, report, depth + 1); });
}

// In `$a->{$b->c}` with the offset on `c`, both fetches have a name there: the outer one `$b->c`,
// the inner one `c`. The narrower name wins, so the receiver is `$b`. At equal width the outer
// one, reported first, stays.
const ast::Node* InnermostFetchReceiver(const ast::Node* root, int32_t offset) {
  Fetch best;
  WalkNodesAt(root, offset, [&](const Fetch& f) {
    const auto width = [](const ast::Node* n) { return n->Position.EndPos - n->Position.StartPos; };
    if (best.name == nullptr || width(f.name) < width(best.name)) best = f;
  });
  return best.receiver;
}

// The innermost vertex at the offset; none when it has no type.
types::Type TypeAtOffset(const infer::TypeGraph& graph, int32_t offset) {
  const infer::TypeVertex* v = graph.Index().InnermostAt(offset);
  return v != nullptr ? v->type : types::Type();
}

// The graph and the node may come from separate parses of one text. Looking by position at the
// node's end still finds a type when the node itself gives none.
types::Type TypeOfNode(const infer::TypeGraph& graph, const ast::Node* node) {
  types::Type t = graph.TypeOfVertex(node);
  if (t || node == nullptr || node->GetPosition() == nullptr) return t;
  return TypeAtOffset(graph, node->Position.EndPos);
}

// Names known only at run time, such as a variable before `::`, give an empty text, which callers
// take as no answer.
std::string NameOfNode(const ast::Node* node) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
      return std::string(ast::Cast<ast::Identifier>(node)->Value);
    case ast::NodeType::NameName:
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::NameRelative: {
      std::string text = ast::NameText(node);
      if (text.starts_with('\\')) text.erase(0, 1);
      return text;
    }
    default:
      return {};
  }
}

bool IsClassScope(symbols::ScopeKind k) {
  return k == symbols::ScopeKind::kClass || k == symbols::ScopeKind::kInterface ||
         k == symbols::ScopeKind::kTrait || k == symbols::ScopeKind::kEnum;
}

// Uses the short name when the scope has no full one, and drops the leading backslash so the
// result fits the lookups.
std::string ScopeClassName(const symbols::Scope& s) {
  std::string_view n = s.fqcn.empty() ? s.name.view() : s.fqcn.view();
  if (n.starts_with('\\')) n.remove_prefix(1);
  return std::string(n);
}

}  // namespace

namespace {

// Members hide one another only within their kind: a method and a property
// of one name are both kept, as PHP keeps them.
std::string_view NoLeadingBackslash(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// A method `Run` gives `mrun` and a property `$run` gives `prun`, so the two do not collide.
// Constants, enum cases and the remaining kinds share the letter `c`.
std::string MemberKey(const symbols::Symbol& s) {
  const char group = s.kind == SymbolKind::kMethod     ? 'm'
                     : s.kind == SymbolKind::kProperty ? 'p'
                                                       : 'c';
  std::string key(1, group);
  key += base::AsciiLowerText(NoDollar(s.name));
  return key;
}

}  // namespace

SymbolList Workspace::MembersOf(std::string_view class_name) const {
  // Traits may use themselves, directly or through others.
  std::unordered_set<std::string> expanding;
  // The lambda gets itself as an argument because it cannot name itself to recurse. Names stay in
  // `expanding` for the whole call, so a trait reached by two ways is expanded the first time
  // only.
  const auto members = [&](const auto& self, std::string_view name, int depth) -> SymbolList {
    if (depth > kMaxDepth || !expanding.insert(base::AsciiLowerText(name)).second) return {};
    // The raw pointers below are taken from `o`, which has to outlive them.
    const Outside o = OutsideIndexes();
    const symbols::SymbolIndex* indexes[] = {symbols_.get(), o.vendor.get(), o.stubs.get(),
                                             o.include_paths.get()};
    SymbolList list = symbols_->MembersWithTraits(name);
    SymbolPtr owner;
    for (const symbols::SymbolIndex* index : indexes) {
      if (index == nullptr) continue;
      if ((owner = index->Lookup(name)) == nullptr) continue;
      // A package's class with traits keeps its own members too.
      if (list.empty() && index != symbols_.get()) list = index->MembersWithTraits(name);
      // The first index that knows the name supplies the owner; the same class in a later index is
      // not mixed in.
      break;
    }
    if (owner != nullptr && !owner->used_traits().empty()) {
      SymbolList out;
      // Eight members per trait is just a guess to save regrowth; a larger trait works as well.
      out.reserve(list.size() + 8 * owner->used_traits().size());
      // Key to position in `out`.
      std::unordered_map<std::string, size_t> seen;
      const auto add = [&](SymbolPtr s) {
        // `out.size()` is the place the member gets if its key is new. When the key is already
        // there, `s` has not been moved from and can still be compared below.
        auto [at, fresh] = seen.try_emplace(MemberKey(*s), out.size());
        if (fresh) {
          out.push_back(std::move(s));
          return;
        }
        // A trait's abstract method is fulfilled by a concrete one of a
        // later trait.
        SymbolPtr& held = out[at->second];
        // The owner test leaves an abstract method of the class itself in place; only one brought
        // in from elsewhere gives way to a concrete one.
        if (held->kind == SymbolKind::kMethod && held->is_abstract && !s->is_abstract &&
            !base::EqualsAsciiFold(NoLeadingBackslash(held->owner_fqcn), name))
          held = std::move(s);
      };
      // The class's list goes in before the traits are expanded, so on an equal key its entry is
      // the one already held.
      for (SymbolPtr& s : list) {
        // The index brings its traits' members without their `insteadof`
        // rules.
        if (s == nullptr || s->kind == SymbolKind::kUsedTrait ||
            (s->kind == SymbolKind::kMethod &&
             infer::InsteadofExcludes(*owner, s->owner_fqcn, s->name)))
          continue;
        add(std::move(s));
      }
      for (const std::string& trait : owner->used_traits()) {
        for (SymbolPtr& s : self(self, trait, depth + 1)) {
          if (s == nullptr || s->kind == SymbolKind::kUsedTrait) continue;
          // With `use A, B { A::run insteadof B; }` the `run` of B is left out here and that of A
          // is kept.
          if (s->kind == SymbolKind::kMethod && infer::InsteadofExcludes(*owner, trait, s->name))
            continue;
          add(std::move(s));
        }
      }
      return out;
    }
    std::erase_if(
        list, [](const SymbolPtr& s) { return s == nullptr || s->kind == SymbolKind::kUsedTrait; });
    if (!list.empty()) return list;
    // Reached when the name has no traits and the list is still empty, also when no index has a
    // symbol for the name. The first outside index with something left after filtering answers
    // alone.
    for (const symbols::SymbolIndex* index :
         {o.vendor.get(), o.stubs.get(), o.include_paths.get()}) {
      if (index == nullptr) continue;
      SymbolList found = index->MembersWithTraits(name);
      std::erase_if(found, [](const SymbolPtr& s) {
        return s == nullptr || s->kind == SymbolKind::kUsedTrait;
      });
      if (!found.empty()) return found;
    }
    return {};
  };
  return members(members, class_name, 0);
}

// A cached parse serves only if its text equals `source` byte for byte, since offsets into one
// text mean nothing in the tree of another. Text that differs, as with unsaved edits, is parsed
// here under the workspace's PHP version. A parse without a root gives null.
parsecache::ParsedFilePtr Workspace::DocumentParse(const std::string& path,
                                                   std::string_view source) {
  if (auto cached = ParseFile(path); cached && (*cached)->text && *(*cached)->text == source)
    return *cached;
  parsecache::ParsedFilePtr fresh = parsecache::ParseText(
      std::string(source), parsecache::ParseOptions{.version = LexerPHPVersion()});
  return fresh != nullptr && fresh->root != nullptr ? fresh : nullptr;
}

std::shared_ptr<const infer::TypeGraph> Workspace::DocumentGraph(const std::string& path,
                                                                 std::string_view source) {
  // The same text test as for the parse: the workspace's graph for this path is used only when it
  // fits the text the offset refers to.
  if (auto cached = ParseFile(path); cached && (*cached)->text && *(*cached)->text == source)
    return TypeGraphFor(path);
  parsecache::ParsedFilePtr fresh = DocumentParse(path, source);
  if (fresh == nullptr) return nullptr;
  // The graph's nodes are the fresh tree's: it lives as long as the graph.
  auto graph = infer::BuildTypeGraph(path, fresh->root, this, /*lean=*/false);
  if (graph == nullptr) return nullptr;
  return std::shared_ptr<const infer::TypeGraph>(graph.get(),
                                                 [graph, fresh](const infer::TypeGraph*) mutable {
                                                   // The graph has to go before the tree its nodes
                                                   // belong to. Explicit resets fix that order, where
                                                   // the order in which captures are destroyed would
                                                   // not, and they need the lambda to be mutable.
                                                   graph.reset();
                                                   fresh.reset();
                                                 });
}

namespace {

// What the receiver before `->` at `offset` is: its class, else its type.
struct Receiver {
  // Empty while `type` is set when the type names no single class, such as a union of two. With
  // both empty the receiver is unknown.
  std::string class_name;
  types::Type type;
};

}  // namespace

namespace {

// The receiver's last byte is three before the name; the tree is parsed
// only when the text before the operator does not tell.
Receiver ReceiverAt(std::string_view source, int32_t offset, const infer::TypeGraph& graph,
                    const std::function<parsecache::ParsedFilePtr()>& parse) {
  Receiver r;
  // For `$a->run` the offset is 4, so this is byte 1, the `a`.
  const int32_t last = offset - 3;
  // The first type found settles the search, even if it yields no class name.
  const auto done = [&](types::Type t) {
    if (!t) return false;
    r.type = std::move(t);
    r.class_name = SingleClassName(r.type);
    return true;
  };
  if (last >= 0 && static_cast<size_t>(last) < source.size()) {
    const char c = source[last];
    // A closing bracket may belong to an inner expression rather than to the whole receiver, so in
    // that case the tree is asked first.
    if (c != ')' && c != ']' && c != '}' && done(TypeAtOffset(graph, last))) return r;
  }
  if (parsecache::ParsedFilePtr file = parse()) {
    if (const ast::Node* receiver = InnermostFetchReceiver(file->root, offset)) {
      if (done(TypeOfNode(graph, receiver))) return r;
    }
  }
  // The last resort covers receivers ending in a bracket too. The returned flag is not needed, as
  // `r` goes back either way.
  if (last >= 0) done(TypeAtOffset(graph, last));
  return r;
}

}  // namespace

// A graph given by the caller has to belong to `source`, because the offset is looked up in it
// directly.
SymbolPtr Workspace::MemberAtInstanceOperator(const std::string& path, std::string_view source,
                                              int32_t offset, std::string_view name,
                                              const infer::TypeGraph* graph) {
  if (!OperatorBefore(source, offset, kInstanceOperator)) return nullptr;
  // Keeps a graph made here alive until the method returns; a graph from the caller is merely
  // borrowed.
  std::shared_ptr<const infer::TypeGraph> own;
  if (graph == nullptr) {
    own = DocumentGraph(path, source);
    graph = own.get();
  }
  if (graph == nullptr) return nullptr;
  const KindSet kinds = InstanceKinds(source, offset, name);
  const Receiver r =
      ReceiverAt(source, offset, *graph, [&] { return DocumentParse(path, source); });
  // A single class is searched through its hierarchy. Otherwise the classes of the type are
  // searched one by one and have to agree on the member.
  if (!r.class_name.empty()) return MemberFinder(*this).Find(r.class_name, NoDollar(name), kinds);
  if (r.type) return MemberForType(*this, r.type, NoDollar(name), kinds);
  return nullptr;
}

// Meant for a receiver that is a trait, like `$this` inside one: the member is given as the
// classes using the trait have it. For a receiver that is not a trait nothing is added, and the
// early exits return the caller's list unchanged.
SymbolList Workspace::TraitUserMembersAtInstanceOperator(const std::string& path,
                                                         std::string_view source, int32_t offset,
                                                         std::string_view name, SymbolList list,
                                                         const infer::TypeGraph* graph) {
  if (!OperatorBefore(source, offset, kInstanceOperator)) return list;
  std::shared_ptr<const infer::TypeGraph> own;
  if (graph == nullptr) {
    own = DocumentGraph(path, source);
    graph = own.get();
  }
  if (graph == nullptr) return list;
  const KindSet kinds = InstanceKinds(source, offset, name);
  const Receiver r =
      ReceiverAt(source, offset, *graph, [&] { return DocumentParse(path, source); });
  if (!r.class_name.empty())
    return MemberFinder::TraitMemberInUsers(*this, r.class_name, NoDollar(name), kinds,
                                            std::move(list), 0);
  if (r.type) return MembersForType(*this, r.type, NoDollar(name), kinds, std::move(list));
  return list;
}

// Gives an empty name when the receiver is unknown and also when its type covers different
// classes.
std::string Workspace::ReceiverClassAtInstanceOperator(const std::string& path,
                                                       std::string_view source, int32_t offset,
                                                       const infer::TypeGraph* graph) {
  if (!OperatorBefore(source, offset, kInstanceOperator)) return {};
  std::shared_ptr<const infer::TypeGraph> own;
  if (graph == nullptr) {
    own = DocumentGraph(path, source);
    graph = own.get();
  }
  if (graph == nullptr) return {};
  return ReceiverAt(source, offset, *graph, [&] { return DocumentParse(path, source); }).class_name;
}

// For callers that already know the class: the source serves only to see whether a `(` follows the
// name, which decides between method and property.
SymbolPtr Workspace::FindMemberByReceiverClass(std::string_view class_name, std::string_view member,
                                               std::string_view source, int32_t offset) const {
  return MemberFinder(*this).Find(class_name, NoDollar(member),
                                  InstanceKinds(source, offset, member));
}

namespace {

// The class name written before `::` at `offset`, a leading backslash
// included; empty when there is none.
std::string_view NameBeforeStaticOperator(std::string_view source, int32_t offset) {
  if (!OperatorBefore(source, offset, kStaticOperator)) return {};
  // In `App\A::run` the offset is 7, so the name ends before byte 5 and the scan back stops at
  // byte 0, giving `App\A`. White space before the operator leaves the name empty. The result is a
  // view into `source`.
  const size_t end = static_cast<size_t>(offset) - 2;
  size_t start = end;
  const auto part = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '\\';
  };
  while (start > 0 && part(source[start - 1])) --start;
  return source.substr(start, end - start);
}

bool IsStaticResult(SymbolKind k) {
  return k == SymbolKind::kEnumCase || k == SymbolKind::kMethod || k == SymbolKind::kProperty ||
         k == SymbolKind::kClassConst;
}

}  // namespace

// Tries the surest reading first: a fully qualified name, then the words bound to the enclosing
// class, then the document's own tree with its namespace and imports. Symbols that merely share
// the name come last. A known class is returned in its declared spelling.
std::string Workspace::ResolveClassReference(const std::string& path, std::string_view source,
                                             int32_t offset, std::string_view name) {
  if (name.empty()) return {};
  // A fully qualified name means itself, whatever the file's namespace.
  if (name.starts_with('\\')) {
    name.remove_prefix(1);
    const SymbolPtr s = LookupSymbol(name);
    return s != nullptr && IsClassLikeOrAlias(s->kind) ? std::string(s->fqcn) : std::string(name);
  }
  const std::shared_ptr<const symbols::Scope> scope = ScopeAt(path, offset);
  if (base::EqualsAsciiFold(name, "self") || base::EqualsAsciiFold(name, "static")) {
    // Goes outward past methods and closures to the nearest class, interface, trait or enum.
    // `static` is read as the class it is written in, since the class at run time is not known
    // here.
    for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent)
      if (IsClassScope(s->kind)) return ScopeClassName(*s);
    return {};
  }
  if (base::EqualsAsciiFold(name, "parent")) {
    for (const symbols::Scope* s = scope.get(); s != nullptr; s = s->parent) {
      // Interfaces and enums are passed over. The first class or trait found decides: if it is
      // unknown or extends nothing, the result is empty and outer scopes are not tried.
      if (s->kind != symbols::ScopeKind::kClass && s->kind != symbols::ScopeKind::kTrait) continue;
      const SymbolPtr cls = MemberFinder::LookupClassLike(*this, ScopeClassName(*s));
      if (cls == nullptr || cls->extends().empty()) return {};
      std::string_view parent = cls->extends().front();
      if (parent.starts_with('\\')) parent.remove_prefix(1);
      return std::string(parent);
    }
    return {};
  }
  if (parsecache::ParsedFilePtr file = DocumentParse(path, source)) {
    const std::string resolved =
        symbols::ResolveClassNameAtOffset(file->root, symbols_.get(), name, offset);
    if (!resolved.empty()) {
      const SymbolPtr s = LookupSymbol(resolved);
      // A resolved name is kept even when no index knows the class, so the looser guesses below
      // run only if the tree is missing or resolves nothing.
      return s != nullptr && IsClassLikeOrAlias(s->kind) ? std::string(s->fqcn) : resolved;
    }
  }
  // Follows a class alias to its target where one is recorded. Symbols that are not classes give
  // an empty text, which lets the next guess run.
  const auto yield = [](const SymbolPtr& s) -> std::string {
    if (s == nullptr) return {};
    if (symbols::IsClassLike(s->kind)) return s->fqcn;
    if (s->kind == SymbolKind::kClassAlias)
      return s->alias_target_fqcn().empty() ? std::string(s->fqcn)
                                            : std::string(s->alias_target_fqcn());
    return {};
  };
  // Symbols of the same file come before the whole workspace's short names, where an unrelated
  // class might share the name.
  for (const SymbolPtr& s : SymbolsForFile(path)) {
    if (s != nullptr && base::EqualsAsciiFold(s->name, name)) {
      if (std::string y = yield(s); !y.empty()) return y;
    }
  }
  if (std::string y = yield(LookupSymbolByShortName(name)); !y.empty()) return y;
  if (scope != nullptr) {
    if (std::string y = yield(scope->Resolve(name)); !y.empty()) return y;
  }
  // With nothing found the name is returned as written, so the caller can still search or show it.
  return std::string(name);
}

std::string Workspace::StaticReceiverClassAt(const std::string& path, std::string_view source,
                                             int32_t offset) {
  const std::string_view written = NameBeforeStaticOperator(source, offset);
  if (written.empty()) return {};
  return ResolveClassReference(path, source, offset, written);
}

// First settles the class before `::`, then searches it for the name; no class means null.
SymbolPtr Workspace::StaticMemberAt(const std::string& path, std::string_view source,
                                    int32_t offset, std::string_view name) {
  const std::string cls = StaticReceiverClassAt(path, source, offset);
  if (cls.empty()) return nullptr;
  return FindStaticMemberByClass(cls, name, source, offset);
}

SymbolPtr Workspace::FindStaticMemberByClass(std::string_view class_name, std::string_view member,
                                             std::string_view source, int32_t offset) const {
  SymbolPtr hit = MemberFinder(*this).Find(class_name, NoDollar(member),
                                           StaticMemberKinds(source, offset, member));
  return hit != nullptr && IsStaticResult(hit->kind) ? hit : nullptr;
}

// Inside a trait `self::run()` resolves to the trait itself, so this lists `run` as the using
// classes have it.
SymbolList Workspace::TraitUserMembersAtStaticOperator(const std::string& path,
                                                       std::string_view source, int32_t offset,
                                                       std::string_view name, SymbolList list) {
  const std::string cls = StaticReceiverClassAt(path, source, offset);
  if (cls.empty()) return list;
  return MemberFinder::TraitMemberInUsers(
      *this, cls, NoDollar(name), StaticMemberKinds(source, offset, name), std::move(list), 0);
}

// Here the offset stands on the class name and `::` must follow directly. For `A::run` the name
// ends at byte 1, and bytes 1 and 2 are compared. A name that resolves to no known class or alias
// gives null.
SymbolPtr Workspace::ClassBeforeStaticOperator(const std::string& path, std::string_view source,
                                               int32_t offset, std::string_view name) {
  const int64_t after = int64_t{offset} + static_cast<int64_t>(name.size());
  if (name.empty() || after + 2 > static_cast<int64_t>(source.size()) ||
      source.substr(static_cast<size_t>(after), 2) != kStaticOperator)
    return nullptr;
  const std::string resolved = ResolveClassReference(path, source, offset, name);
  return resolved.empty() ? nullptr : MemberFinder::LookupClassLike(*this, resolved);
}

std::optional<Workspace::EnumCaseProperty> Workspace::EnumCasePropertyAt(const std::string& path,
                                                                         std::string_view source,
                                                                         int32_t offset,
                                                                         std::string_view name) {
  // The cheap tests on name and operator come first, so an ordinary member access does not cost a
  // parse.
  if (std::find(std::begin(kEnumCaseProperties), std::end(kEnumCaseProperties), name) ==
          std::end(kEnumCaseProperties) ||
      !OperatorBefore(source, offset, kInstanceOperator))
    return std::nullopt;
  parsecache::ParsedFilePtr file = DocumentParse(path, source);
  if (file == nullptr) return std::nullopt;
  const ast::ExprClassConstFetch* fetch = nullptr;
  // For `Suit::Hearts->name` the receiver is the fetch of the constant `Hearts`; other kinds of
  // receiver leave `fetch` null.
  WalkNodesAt(file->root, offset, [&](const Fetch& f) {
    if (fetch == nullptr) fetch = ast::As<ast::ExprClassConstFetch>(f.receiver);
  });
  if (fetch == nullptr) return std::nullopt;
  const std::string case_name = NameOfNode(fetch->Const);
  const std::string class_text = NameOfNode(fetch->Class);
  if (case_name.empty() || class_text.empty()) return std::nullopt;
  std::string cls;
  if (base::EqualsAsciiFold(class_text, "self") || base::EqualsAsciiFold(class_text, "static")) {
    const std::shared_ptr<const symbols::Scope> scope = ScopeAt(path, offset);
    for (const symbols::Scope* s = scope.get(); s != nullptr && cls.empty(); s = s->parent)
      if (IsClassScope(s->kind)) cls = ScopeClassName(*s);
  } else if (!base::EqualsAsciiFold(class_text, "parent") && fetch->Class->GetPosition()) {
    cls = symbols::ResolveClassNameAtOffset(file->root, symbols_.get(), class_text,
                                            fetch->Class->Position.StartPos);
  }
  if (cls.empty()) return std::nullopt;
  // Enum cases are looked up under class and case name together, as in `Suit::Hearts`. The kind
  // test then turns away an ordinary class constant found under such a key.
  std::string key = cls;
  key.append(kStaticOperator).append(case_name);
  const SymbolPtr s = LookupSymbol(key);
  if (s == nullptr || s->kind != SymbolKind::kEnumCase) return std::nullopt;
  return EnumCaseProperty{s, std::string(name)};
}

SymbolPtr Workspace::FindMethod(std::string_view class_name, std::string_view method) const {
  SymbolPtr hit = MemberFinder(*this).Find(class_name, method, Kinds(SymbolKind::kMethod));
  return hit != nullptr && hit->kind == SymbolKind::kMethod ? hit : nullptr;
}

// Serves a member that a trait uses but leaves to its classes: given one class's version, it lists
// the versions of the trait's users. Unlike the trait-user lookups, it empties the list it is
// given instead of adding to it.
SymbolList Workspace::SiblingTraitImplementations(const SymbolPtr& member, SymbolList list) const {
  list.clear();
  if (member == nullptr || member->owner_fqcn.empty()) return list;
  if (member->kind != SymbolKind::kMethod && member->kind != SymbolKind::kProperty &&
      member->kind != SymbolKind::kClassConst)
    return list;
  const SymbolPtr owner = LookupSymbol(member->owner_fqcn);
  if (owner == nullptr || owner->kind != SymbolKind::kClass) return list;
  const KindSet kinds = Kinds(member->kind);
  const std::string_view name = NoDollar(member->name);
  std::unordered_set<std::string> added;
  for (const std::string& trait : owner->used_traits()) {
    // The search of a trait also succeeds when its users agree on one member. Getting past this
    // line therefore means the trait lacks the member and its users have none or several different
    // ones.
    if (MemberFinder(*this).Find(trait, name, kinds) != nullptr) continue;
    for (SymbolPtr& s : MemberFinder::TraitMemberInUsers(*this, trait, name, kinds, {}, 0)) {
      // The set spans the whole loop, so a class using two such traits does not list its member
      // twice.
      if (added.insert(base::AsciiLowerText(s->fqcn)).second) list.push_back(std::move(s));
    }
  }
  // A single entry has no siblings to show, so it is dropped as well.
  if (list.size() <= 1) {
    list.clear();
    return list;
  }
  // The lists of several traits were joined one after another, so their own sorting no longer
  // holds for the whole.
  SortByFqcn(list);
  return list;
}

}  // namespace phpq::workspace
