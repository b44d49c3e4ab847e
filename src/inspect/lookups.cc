/*
 * Resolves PHP names to symbols of the index and walks class hierarchies for members, trait use
 * and dynamic properties. The name lookups read their candidates through CandidatesOf, which
 * borrows lists from a view that lends them or gathers them into a thread-local scratch list; a
 * caller notes the scratch's size on entry, copies its answer out and cuts the scratch back to
 * that size. The walker methods build on these lookups and on the run's caches: MembersOf supplies
 * a class's members, FindOwnMember picks one of them, and FindMember climbs from class to class.
 * The recursive walks are bounded by kMaxHierarchyDepth and by a record of the names already met,
 * so a cyclic hierarchy ends; a new question needs an empty visited set.
 */
#include "inspect/lookups.h"

#include <span>
#include <string>
#include <type_traits>

#include "base/depth_guard.h"
#include "base/paths.h"
#include "containers/hash_map.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Blanks go first, so a backslash behind them is still seen: " \App\Foo " gives "App\Foo". One
// leading backslash is dropped, no more. The result is a view into the caller's text and lives no
// longer than it.
std::string_view TrimName(std::string_view s) {
  s = Trim(s);
  if (s.starts_with('\\')) s.remove_prefix(1);
  return s;
}

// Two records of one declaration: the fields of the identity key agree.
bool SameDeclaration(const symbols::Symbol& a, const symbols::Symbol& b) {
  return &a == &b || (a.kind == b.kind && a.pos == b.pos && a.fqcn == b.fqcn && a.file == b.file);
}

const symbols::Symbol& SymbolOf(const symbols::SymbolPtr& s) { return *s; }
const symbols::Symbol& SymbolOf(const symbols::SymbolPtr* s) { return **s; }

// Appends the functions of the candidates to out, each declaration once;
// `Out` holds symbol pointers, or (for lent lists only) pointers to them.
template <typename Out>
void AddFunctions(std::span<const symbols::SymbolPtr> candidates, bool global_only, Out* out) {
  for (const symbols::SymbolPtr& s : candidates) {
    if (s == nullptr || s->kind != symbols::SymbolKind::kFunction) continue;
    // The short-name lookup also finds functions inside namespaces. For "run" it may give both
    // "run" and "App\run"; PHP's fallback reaches only the global one, whose name has no
    // backslash.
    if (global_only && s->fqcn.find('\\') != std::string::npos) continue;
    bool taken = false;
    // The entries of earlier calls count too, so a function found by its resolved name is not
    // added again when the written or the short name finds it.
    for (const auto& have : *out) {
      if (SameDeclaration(SymbolOf(have), *s)) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if constexpr (std::is_same_v<Out, SymbolList>) {
      out->push_back(s);
    } else {
      // The address of the list's own element, not of a copy: no shared count is touched, but the
      // entry is good only as long as the lent list.
      out->push_back(&s);
    }
  }
}

// The candidates of a name: lent by a view that keeps them; else gathered
// into the scratch list after its entries from `base` on, and valid until
// the scratch changes.
std::span<const symbols::SymbolPtr> CandidatesOf(const WorkspaceView* workspace,
                                                 std::string_view name, bool by_short_name,
                                                 SymbolList& scratch, size_t base) {
  // An empty name never reaches the view; the result is then an empty span, which callers loop
  // over without a check of their own.
  if (workspace == nullptr || name.empty()) return {};
  if (const CandidateLookups* c = workspace->Candidates(); c != nullptr && c->LendsCandidates()) {
    return c->LendCandidates(name, by_short_name);
  }
  if (by_short_name) {
    LookupShortNameCandidates(workspace, name, &scratch);
  } else {
    LookupCandidates(workspace, name, &scratch);
  }
  // Made after the gathering, since an append may move the scratch's storage and leave an earlier
  // span dangling. With base 2 and three candidates gathered, the size is 5 and the span covers
  // entries 2 to 4.
  return {scratch.data() + base, scratch.size() - base};
}

// FunctionCandidatesTo's lists in its order. With `Out` of pointers only
// for a view that lends its lists: a gathered list goes with the scratch.
template <typename Out>
void CollectFunctions(const WorkspaceView* workspace, std::string_view resolved,
                      std::string_view written, Out* out) {
  // For run() written in namespace App, resolved is "App\run" and written is "run". The exact name
  // "App\run" is asked first, then the exact name "run", then the short name "run" with global
  // functions only. The order matters, as FirstFunctionCandidate takes the first entry.
  if (workspace == nullptr) return;
  thread_local SymbolList candidates;
  const size_t base = candidates.size();
  AddFunctions(CandidatesOf(workspace, resolved, false, candidates, base), false, out);
  // Drops this step's candidates, so that the next span starts at base again and holds only its
  // own. The capacity stays for later calls on the thread.
  candidates.resize(base);
  if (!written.empty() && written != resolved) {
    AddFunctions(CandidatesOf(workspace, written, false, candidates, base), false, out);
    candidates.resize(base);
  }
  // PHP falls back to the global function only for an unqualified name, so a written name with a
  // backslash ends the search here.
  if (!written.empty() && written.find('\\') == std::string_view::npos) {
    AddFunctions(CandidatesOf(workspace, written, true, candidates, base), true, out);
    candidates.resize(base);
  }
}

// Whether the view lends its candidate lists (a run's lookup cache does).
bool LendsCandidates(const WorkspaceView* workspace) {
  const CandidateLookups* c = workspace == nullptr ? nullptr : workspace->Candidates();
  return c != nullptr && c->LendsCandidates();
}

}  // namespace

void LookupCandidates(const WorkspaceView* workspace, std::string_view name, SymbolList* out) {
  if (workspace == nullptr || name.empty()) return;
  // A view with candidate lookups has the last word: when it finds nothing, nothing is appended,
  // and LookupSymbol is not asked as well.
  if (const CandidateLookups* c = workspace->Candidates()) {
    c->LookupSymbolCandidates(name, out);
    return;
  }
  if (symbols::SymbolPtr s = workspace->LookupSymbol(name)) out->push_back(std::move(s));
}

void LookupShortNameCandidates(const WorkspaceView* workspace, std::string_view short_name,
                               SymbolList* out) {
  if (workspace == nullptr || short_name.empty()) return;
  if (const CandidateLookups* c = workspace->Candidates()) {
    c->LookupSymbolByShortNameCandidates(short_name, out);
    return;
  }
  if (symbols::SymbolPtr s = workspace->LookupSymbolByShortName(short_name)) {
    out->push_back(std::move(s));
  }
}

bool IsClassLikeKind(symbols::SymbolKind kind) {
  return kind == symbols::SymbolKind::kClass || kind == symbols::SymbolKind::kInterface ||
         kind == symbols::SymbolKind::kTrait || kind == symbols::SymbolKind::kEnum;
}

// Aliases are kept apart from IsClassLikeKind because LookupClassLike must tell a real declaration
// from an alias.
bool IsClassLikeOrAlias(symbols::SymbolKind kind) {
  return IsClassLikeKind(kind) || kind == symbols::SymbolKind::kClassAlias;
}

bool HasClassLikeCandidate(const WorkspaceView* workspace, std::string_view name,
                           bool by_short_name) {
  thread_local SymbolList scratch;
  const size_t base = scratch.size();
  bool found = false;
  for (const symbols::SymbolPtr& s : CandidatesOf(workspace, name, by_short_name, scratch, base)) {
    if (s != nullptr && IsClassLikeOrAlias(s->kind)) {
      found = true;
      break;
    }
  }
  // Only after the loop: the span may lie in the scratch, and cutting it earlier would destroy the
  // entries being read.
  scratch.resize(base);
  return found;
}

symbols::SymbolPtr LookupClassLike(const WorkspaceView* workspace, std::string_view name) {
  if (workspace == nullptr || name.empty()) return nullptr;
  thread_local SymbolList scratch;
  const size_t base = scratch.size();  // nested lookups share the scratch
  const symbols::SymbolPtr* alias = nullptr;
  const symbols::SymbolPtr* found = nullptr;
  // The first class-like ends the loop, while an alias is only remembered and the search goes on.
  // With an alias at index 0 and a class at index 1 the class is returned; with two aliases and no
  // class, the first alias.
  for (const symbols::SymbolPtr& s : CandidatesOf(workspace, name, false, scratch, base)) {
    if (s == nullptr) continue;
    if (IsClassLikeKind(s->kind)) {
      found = &s;
      break;
    }
    if (alias == nullptr && s->kind == symbols::SymbolKind::kClassAlias) alias = &s;
  }
  // Copied before the scratch is cut back, since found and alias may point into it. The copy keeps
  // the symbol alive for the caller.
  symbols::SymbolPtr out = found != nullptr ? *found : alias != nullptr ? *alias : nullptr;
  scratch.resize(base);
  return out;
}

SymbolList FunctionCandidates(const WorkspaceView* workspace, std::string_view resolved,
                              std::string_view written) {
  SymbolList out;
  FunctionCandidatesTo(workspace, resolved, written, &out);
  return out;
}

void FunctionCandidatesTo(const WorkspaceView* workspace, std::string_view resolved,
                          std::string_view written, SymbolList* out) {
  CollectFunctions(workspace, resolved, written, out);
}

symbols::SymbolPtr FirstFunctionCandidate(const WorkspaceView* workspace, std::string_view resolved,
                                          std::string_view written) {
  // With lent lists the collected entries are mere pointers, so the answer is the only shared
  // pointer copied. Otherwise the entries must own their symbols, because CollectFunctions clears
  // its gathered candidates before it returns.
  if (LendsCandidates(workspace)) {
    thread_local std::vector<const symbols::SymbolPtr*> found;
    const size_t base = found.size();
    CollectFunctions(workspace, resolved, written, &found);
    symbols::SymbolPtr first = found.size() > base ? *found[base] : nullptr;
    found.resize(base);
    return first;
  }
  thread_local SymbolList found;
  const size_t base = found.size();
  CollectFunctions(workspace, resolved, written, &found);
  // Entries below base belong to an outer use of the list, so the first one of this call is at
  // base, and it exists only if the list has grown.
  symbols::SymbolPtr first = found.size() > base ? found[base] : nullptr;
  found.resize(base);
  return first;
}

namespace {

// FindFunction's choice among the candidates.
template <typename List>
const symbols::SymbolPtr* ChooseFunction(const List& candidates, std::string_view file_path) {
  // Turns either kind of entry into a pointer to the symbol pointer. The entry is taken by
  // reference, so that the address given back is that of the list's element and not of a local
  // copy.
  auto at = [](const auto& entry) -> const symbols::SymbolPtr* {
    if constexpr (std::is_pointer_v<std::decay_t<decltype(entry)>>) {
      return entry;
    } else {
      return &entry;
    }
  };
  if (candidates.empty()) return nullptr;
  if (!file_path.empty()) {
    const symbols::SymbolPtr* here = nullptr;
    int in_file = 0;
    for (const auto& entry : candidates) {
      const symbols::SymbolPtr* s = at(entry);
      // No null check is needed, as AddFunctions puts no null symbol into the list.
      if (!SameFilePath((*s)->file, file_path)) continue;
      ++in_file;
      here = s;
    }
    // Take one run() in a.php and one in b.php. Asked from a.php, the file's own is chosen; asked
    // from c.php, in_file is 0 and the two candidates below make it ambiguous, so null. Two
    // declarations within the asking file are ambiguous as well, and the other files are then not
    // considered.
    if (in_file == 1) return here;
    if (in_file > 1) return nullptr;
  }
  // Reached when the path is empty or the file declares none of the candidates: a sole candidate
  // is taken wherever it is declared.
  return candidates.size() == 1 ? at(candidates.front()) : nullptr;
}

}  // namespace

symbols::SymbolPtr FindFunction(const WorkspaceView* workspace, std::string_view file_path,
                                std::string_view resolved, std::string_view written) {
  if (LendsCandidates(workspace)) {
    // Pointers into the lent lists: the one answer is the only copy.
    thread_local std::vector<const symbols::SymbolPtr*> found;
    const size_t base = found.size();
    CollectFunctions(workspace, resolved, written, &found);
    // Built only once the collecting is over, because found may move its storage while it grows.
    // It starts at base to leave out the entries of an outer use.
    const std::span<const symbols::SymbolPtr* const> candidates(found.data() + base,
                                                                found.size() - base);
    const symbols::SymbolPtr* chosen = ChooseFunction(candidates, file_path);
    symbols::SymbolPtr out = chosen != nullptr ? *chosen : nullptr;
    found.resize(base);
    return out;
  }
  thread_local SymbolList found;
  const size_t base = found.size();
  CollectFunctions(workspace, resolved, written, &found);
  const std::span<const symbols::SymbolPtr> candidates(found.data() + base, found.size() - base);
  const symbols::SymbolPtr* chosen = ChooseFunction(candidates, file_path);
  // Must come before the resize: here chosen points into found itself, whose entries from base on
  // are destroyed by it.
  symbols::SymbolPtr out = chosen != nullptr ? *chosen : nullptr;
  found.resize(base);
  return out;
}

symbols::SymbolPtr FindConstant(const WorkspaceView* workspace, std::string_view name) {
  name = TrimName(name);
  if (workspace == nullptr || name.empty()) return nullptr;
  thread_local SymbolList candidates;
  const size_t base = candidates.size();
  symbols::SymbolPtr found;
  for (const symbols::SymbolPtr& s : CandidatesOf(workspace, name, false, candidates, base)) {
    // The candidates of a name may be of other kinds, such as a class or a function, so the kind
    // is checked, and the name is compared again by the rule for constants.
    if (s != nullptr && s->kind == symbols::SymbolKind::kConst && SameConstantName(s->fqcn, name)) {
      found = s;
      break;
    }
  }
  candidates.resize(base);
  return found;
}

// PHP ignores case in namespaces but not in constant names: "\App\MAX" and "app\MAX" are the same,
// "App\MAX" and "App\Max" are not. A blank name equals nothing, not even another blank one.
bool SameConstantName(std::string_view a, std::string_view b) {
  a = TrimName(a);
  b = TrimName(b);
  if (a.empty() || b.empty()) return false;
  const auto [a_ns, a_short] = SplitQualifiedName(a);
  const auto [b_ns, b_short] = SplitQualifiedName(b);
  return a_short == b_short && EqualsFold(a_ns, b_ns);
}

// "App\Util\run" gives ("App\Util", "run"), and "run" gives an empty namespace and "run". A
// leading backslash is not removed: "\run" also gives an empty namespace, but "\App\run" gives
// "\App". Callers that need it gone trim the name first. Both parts are views into name.
std::pair<std::string_view, std::string_view> SplitQualifiedName(std::string_view name) {
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

bool SameFilePath(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  if (EqualsFold(a, b)) return true;  // the common case needs no cleaning
  // Needed for spellings that differ as text but name one path. Trailing slashes are then taken
  // off, except that a path of a single "/" stays as it is.
  std::string ca = base::CleanPath(a);
  std::string cb = base::CleanPath(b);
  while (ca.size() > 1 && ca.back() == '/') ca.pop_back();
  while (cb.size() > 1 && cb.back() == '/') cb.pop_back();
  return EqualsFold(ca, cb);
}

// A real declaration with a position and two parameters scores 2 + 1 + 100 = 103, and 1103 if it
// is in the asking file. A doc-comment member of the asking file still gets at least 1000, so the
// own file normally outweighs the rest. Null gives -1, below any symbol's score.
int64_t MemberScore(const symbols::Symbol* symbol, std::string_view file_path) {
  if (symbol == nullptr) return -1;
  int64_t score = static_cast<int64_t>(symbol->params.size());
  if (symbol->pos.has_value()) score += 1;
  if (!file_path.empty() && SameFilePath(symbol->file, file_path)) score += 1000;
  if (!symbol->is_docblock) score += 100;
  return score;
}

bool IsDynamicObjectClassName(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return EqualsFold(name, texts::kDynamicObjectClass);
}

// Tells whether an insteadof rule of cls shuts out this trait's version of the member. After "use
// A, B { A::foo insteadof B; }" the excluded trait for foo is B, so B with foo gives true, and A
// with foo or B with another method gives false.
bool IsExcludedByInsteadof(const symbols::Symbol& cls, std::string_view trait,
                           std::string_view member) {
  for (const symbols::TraitPrecedence& p : cls.trait_precedences()) {
    if (!EqualsFold(p.method_name, member)) continue;
    for (const std::string& excluded : p.excluded_traits) {
      if (EqualsFold(TrimName(excluded), TrimName(trait))) return true;
    }
  }
  return false;
}

// Depth-first search through the used traits and then the parents. The visited set is shared by
// all branches, so a trait reached along two paths is walked once. A class unknown to the index
// ends its branch with false.
bool ClassUsesTrait(const WorkspaceView* workspace, std::string_view class_name,
                    std::string_view trait, NameSet* visited) {
  // A free function has no walker to count in, so the depth is kept per thread; the guard covers
  // each nested call.
  thread_local int depth = 0;
  const base::DepthGuard guard(depth, kMaxHierarchyDepth);
  if (guard.TooDeep()) return false;
  if (!visited->Set(std::string(class_name), {}, false)) return false;
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, class_name);
  if (cls == nullptr) return false;
  // The name is compared before the recursion, so a trait that is named but not in the index still
  // counts as used.
  for (const std::string& used : cls->used_traits()) {
    if (EqualsFold(TrimName(used), TrimName(trait))) return true;
    if (ClassUsesTrait(workspace, used, trait, visited)) return true;
  }
  for (const std::string& parent : cls->extends()) {
    if (ClassUsesTrait(workspace, parent, trait, visited)) return true;
  }
  return false;
}

namespace {

// The class-like uses the trait directly, through another trait or through
// a parent; answers by name are kept in reach (in progress counts as no,
// so a cycle ends).
bool ReachesTrait(const WorkspaceView* workspace, const symbols::Symbol& cls,
                  std::string_view trait, ReachMap* reach, int depth) {
  if (depth > kMaxHierarchyDepth) return false;
  const auto via = [&](std::string_view name) {
    // Trimmed before it serves as a key, so that "\App\Base" and "App\Base" share one answer.
    name = TrimName(name);
    if (const bool* known = reach->Get(name)) return *known;
    // Set before the recursion, so that a hierarchy leading back to this name finds an entry
    // instead of descending again. It is overwritten below if the answer turns out to be yes.
    reach->Set(name, false, true);
    // Holds the symbol during the recursion, which gets it by reference only.
    const symbols::SymbolPtr next = inspect::LookupClassLike(workspace, name);
    const bool yes = next != nullptr && ReachesTrait(workspace, *next, trait, reach, depth + 1);
    if (yes) reach->Set(name, true, true);
    return yes;
  };
  // A pass over the direct names first, since it costs no lookup; only when none matches are the
  // traits and parents followed.
  for (const std::string& used : cls.used_traits()) {
    if (EqualsFold(TrimName(used), TrimName(trait))) return true;
  }
  for (const std::string& used : cls.used_traits()) {
    if (via(used)) return true;
  }
  for (const std::string& parent : cls.extends()) {
    if (via(parent)) return true;
  }
  return false;
}

}  // namespace

std::span<const symbols::SymbolPtr> InspectionWalker::MembersOf(std::string_view owner) {
  // An empty list is a cached answer too, so a class without members is asked of the view once.
  // The key is kept in the arena because the caller's owner text may be gone by the next call.
  if (const SymbolList* cached = membersCache->Get(owner)) return *cached;
  SymbolList members;
  if (workspace != nullptr) workspace->MembersByOwner(owner, &members);
  // A later Set moves the list, which keeps its elements where they are.
  const std::span<const symbols::SymbolPtr> lent = members;
  membersCache->Set(names->Keep(owner), std::move(members), true);
  return lent;
}

// The best-scored member that the class itself declares, without its ancestors. On equal scores
// the first one listed stays, as a later one must score strictly higher.
symbols::SymbolPtr InspectionWalker::FindOwnMember(std::string_view owner,
                                                   std::string_view member) {
  if (workspace == nullptr || owner.empty() || member.empty()) return nullptr;
  // Each member's pointer is read where the run's cache keeps it: a copy
  // would write the shared count of the class's file's symbols, which
  // every thread reading the same class writes too.
  const symbols::SymbolPtr* best = nullptr;
  int64_t best_score = -1;
  for (const symbols::SymbolPtr& m : MembersOf(owner)) {
    // The name first, by its length first: most members differ there.
    if (m == nullptr || m->name.size() != member.size() || !EqualsFold(m->name, member) ||
        !EqualsFold(m->owner_fqcn, owner)) {
      continue;
    }
    const int64_t score = MemberScore(m.get(), filePath);
    if (best == nullptr || score > best_score) {
      best = &m;
      best_score = score;
    }
  }
  if (best != nullptr) return *best;
  // Without a match in the member list, the view is asked for the joined name of owner, separator
  // and member. The buffer is reused within the thread to spare an allocation.
  thread_local std::string key;
  key.assign(owner).append(symbols::kMemberSeparator).append(member);
  return workspace->LookupSymbol(key);
}

namespace {

// text lower-cased onto out: ASCII in place, other text through the
// Unicode mapping.
void AppendLower(std::string_view text, std::string* out) {
  // The whole text is scanned before anything is written, so a non-ASCII byte at its end does not
  // leave a half already appended.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out->append(types::LowerText(text));
      return;
    }
  }
  for (char c : text) out->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

}  // namespace

// Searches the class, then what it is built from, and returns the first hit. Each finished answer
// is stored through done, null included, under the lower-cased class and member, so later asks in
// any case end at the cache.
symbols::SymbolPtr InspectionWalker::FindMember(std::string_view class_name,
                                                std::string_view member, NameSet* visited) {
  class_name = TrimName(class_name);
  if (class_name.empty() || member.empty()) return nullptr;
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep()) return nullptr;  // not cached: a shallower ask may find it
  // The key is built in the thread's buffer and kept in the arena only on
  // a miss: a lookup of long names allocates nothing.
  thread_local std::string key_buf;
  key_buf.clear();
  AppendLower(class_name, &key_buf);
  key_buf.append(symbols::kMemberSeparator);
  AppendLower(member, &key_buf);
  if (const symbols::SymbolPtr* hit = symbolCache->Get(key_buf)) return *hit;
  // The class is already being walked further up or was walked before with this set. The null
  // means only that this path adds nothing, so it is not cached.
  if (visited->Contains(class_name)) return nullptr;
  // Taken before any recursion: nested calls on this thread overwrite key_buf, and done needs this
  // call's key after they return.
  const std::string_view key = names->Keep(key_buf);
  const auto done = [&](symbols::SymbolPtr s) {
    symbolCache->Set(key, s, true);
    return s;
  };
  if (symbols::SymbolPtr own = FindOwnMember(class_name, member)) return done(std::move(own));
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, class_name);
  if (cls == nullptr) return done(nullptr);
  // Only a class the walk goes on from needs its mark: a class without
  // ancestors is answered from the cache when met again.
  if (!cls->extends().empty() || !cls->used_traits().empty() || !cls->implements().empty() ||
      cls->kind == symbols::SymbolKind::kClassAlias) {
    visited->Set(std::string(class_name), {}, false);
  }
  // An alias has the members of its target, so the search moves there and the answer is stored
  // under both names.
  if (cls->kind == symbols::SymbolKind::kClassAlias && !cls->alias_target_fqcn().empty()) {
    return done(FindMember(cls->alias_target_fqcn(), member, visited));
  }
  for (const std::string& parent : cls->extends()) {
    if (symbols::SymbolPtr s = FindMember(parent, member, visited)) return done(std::move(s));
  }
  // "use T { foo as bar; }" makes bar a name that no trait declares. When bar is asked for, foo is
  // looked up in T instead. An alias whose target is not found does not end the search.
  for (const symbols::TraitAlias& a : cls->trait_aliases()) {
    if (!EqualsFold(a.alias_name, member)) continue;
    if (symbols::SymbolPtr s =
            FindTraitAliasTarget(*cls, a.trait_fqcn, a.original_name, a.alias_name, visited)) {
      return done(std::move(s));
    }
  }
  for (const std::string& trait : cls->used_traits()) {
    if (IsExcludedByInsteadof(*cls, trait, member)) continue;
    if (symbols::SymbolPtr s = FindMember(trait, member, visited)) return done(std::move(s));
  }
  for (const std::string& iface : cls->implements()) {
    if (symbols::SymbolPtr s = FindMember(iface, member, visited)) return done(std::move(s));
  }
  return done(nullptr);
}

symbols::SymbolPtr InspectionWalker::FindTraitAliasTarget(const symbols::Symbol& cls,
                                                          std::string_view trait,
                                                          std::string_view method, std::string_view,
                                                          NameSet* visited) {
  // A rule may leave out the trait, as in "foo as bar"; then the used traits are tried in their
  // order and the first that has foo answers.
  if (!trait.empty()) return FindMember(trait, method, visited);
  for (const std::string& used : cls.used_traits()) {
    if (symbols::SymbolPtr s = FindMember(used, method, visited)) return s;
  }
  return nullptr;
}

// Unlike FindMember, it does not stop at the first hit: it appends the same-named members of the
// class and of its ancestors, nearest first along each branch. Nothing is cached, and out may
// already hold entries on entry.
void InspectionWalker::CollectNamedMembers(std::string_view class_name, std::string_view member,
                                           NameSet* visited, SymbolList* out) {
  class_name = TrimName(class_name);
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep()) return;
  if (class_name.empty() || !visited->Set(std::string(class_name), {}, false)) return;
  // Compares the pointers, not the declarations: one symbol reached along two branches is added
  // once. The result tells whether the list grew.
  const auto append = [out](const symbols::SymbolPtr& s) {
    for (const symbols::SymbolPtr& have : *out) {
      if (have == s) return false;
    }
    out->push_back(s);
    return true;
  };
  bool appended = false;
  for (const symbols::SymbolPtr& m : MembersOf(class_name)) {
    if (m != nullptr && EqualsFold(m->name, member) && append(m)) appended = true;
  }
  // Only when the member list added nothing is the joined name looked up. Its candidates are
  // checked for name and owner again before they are taken.
  if (!appended) {
    std::string key(class_name);
    key.append(symbols::kMemberSeparator).append(member);
    SymbolList candidates;
    LookupCandidates(workspace, key, &candidates);
    for (const symbols::SymbolPtr& c : candidates) {
      if (c != nullptr && EqualsFold(c->name, member) && EqualsFold(c->owner_fqcn, class_name)) {
        append(c);
      }
    }
  }
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, class_name);
  if (cls == nullptr) return;
  for (const std::string& parent : cls->extends()) {
    CollectNamedMembers(parent, member, visited, out);
  }
  for (const std::string& trait : cls->used_traits()) {
    if (!IsExcludedByInsteadof(*cls, trait, member)) {
      CollectNamedMembers(trait, member, visited, out);
    }
  }
  for (const std::string& iface : cls->implements()) {
    CollectNamedMembers(iface, member, visited, out);
  }
}

// For code inside a trait, where a member may be declared only by the classes that use the trait.
// True as soon as one such class has the member, itself or through its ancestors.
bool InspectionWalker::TraitUserHasMember(std::string_view trait, std::string_view member) {
  if (workspace == nullptr || trait.empty() || member.empty()) return false;
  if (!classesRead) {
    // The project's classes once per run: All() copies the whole index.
    classesRead = true;
    for (symbols::SymbolPtr& s : workspace->All()) {
      if (s != nullptr && s->kind == symbols::SymbolKind::kClass) {
        projectClasses.push_back(std::move(s));
      }
    }
  }
  Lease<NameSet> visited = TakeNameSet();
  // The classes naming the trait themselves come first: they need no
  // ancestor walk, and mostly hold the member.
  for (const symbols::SymbolPtr& cls : projectClasses) {
    for (const std::string& used : cls->used_traits()) {
      if (!EqualsFold(TrimName(used), TrimName(trait))) continue;
      // FindMember returns null for a class already in the set, so marks left from the previous
      // class could hide an ancestor the two share.
      visited->Reset();
      if (FindMember(cls->fqcn, member, visited.get()) != nullptr) return true;
      // A class that names the trait more than once is asked only once.
      break;
    }
  }
  // The users of a trait are found once per run: every member asked of
  // it is then looked up in those classes alone.
  if (traitUsers.IsAbsent()) traitUsers = decltype(traitUsers)(8);
  const std::vector<symbols::SymbolPtr>* users = traitUsers.Get(trait);
  if (users == nullptr) {
    std::vector<symbols::SymbolPtr> found;
    // Whether each class-like reaches the trait, kept while the users are
    // gathered: a parent shared by many classes is looked up once.
    Lease<ReachMap> reach = TakeReachMap();
    for (const symbols::SymbolPtr& cls : projectClasses) {
      // Read from the symbol at hand: a class without traits and parents
      // is passed over without a lookup.
      if (cls->used_traits().empty() && cls->extends().empty()) continue;
      // A parent that uses the trait makes its subclasses users as well, so this list is wider
      // than the direct users above.
      if (ReachesTrait(workspace, *cls, trait, reach.get(), 0)) found.push_back(cls);
    }
    traitUsers.Set(names->Keep(trait), std::move(found), true);
    // The list has been moved into the map, so it is read back from there. The pointer stays good
    // through the loop below, as FindMember adds nothing to traitUsers.
    users = traitUsers.Get(trait);
  }
  // Direct users come round again here, but FindMember mostly answers for them from symbolCache.
  for (const symbols::SymbolPtr& cls : *users) {
    visited->Reset();
    if (FindMember(cls->fqcn, member, visited.get()) != nullptr) return true;
  }
  return false;
}

bool InspectionWalker::ExtendsDynamicObjectClass(std::string_view class_name, NameSet* visited) {
  // Checked before the lookup, so the class is recognised by name even if the index has no symbol
  // for it. The recursion brings each parent's name through the same check.
  if (IsDynamicObjectClassName(class_name)) return true;
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep()) return false;
  if (!visited->Set(std::string(TrimName(class_name)), {}, false)) return false;
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, TrimName(class_name));
  if (cls == nullptr) return false;
  for (const std::string& parent : cls->extends()) {
    if (ExtendsDynamicObjectClass(parent, visited)) return true;
  }
  return false;
}

bool InspectionWalker::AllowsDynamicProperties(std::string_view class_name, NameSet* visited) {
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep()) return false;
  if (!visited->Set(std::string(TrimName(class_name)), {}, false)) return false;
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, TrimName(class_name));
  if (cls == nullptr) return false;
  // The permission passes from parent to child, so the walk ends at the first class up the extends
  // chain that has it. Traits and interfaces are not followed.
  if (cls->allow_dynamic_properties) return true;
  for (const std::string& parent : cls->extends()) {
    if (AllowsDynamicProperties(parent, visited)) return true;
  }
  return false;
}

}  // namespace phpq::inspect
