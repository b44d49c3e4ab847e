#include "includes/include_resolver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "base/text.h"
#include "includes/path_eval.h"
#include "includes/paths.h"
#include "types/intern.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace phpq::includes {

namespace {

// The kind and path expression of an include node.
struct IncludeExpr {
  const char* kind;
  const ast::Node* path;
};

std::optional<IncludeExpr> AsInclude(const ast::Node* n) {
  if (const auto* e = ast::As<ast::ExprInclude>(n)) return IncludeExpr{"include", e->Expr};
  if (const auto* e = ast::As<ast::ExprIncludeOnce>(n)) {
    return IncludeExpr{"include_once", e->Expr};
  }
  if (const auto* e = ast::As<ast::ExprRequire>(n)) return IncludeExpr{"require", e->Expr};
  if (const auto* e = ast::As<ast::ExprRequireOnce>(n)) {
    return IncludeExpr{"require_once", e->Expr};
  }
  return std::nullopt;
}

// The name of define('NAME', ...): quotes trimmed, \\ \' \" unescaped, one
// leading backslash dropped.
std::string DefinedName(std::string_view raw) {
  std::string_view inner = TrimQuotes(raw);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\\' && i + 1 < inner.size() &&
        (inner[i + 1] == '\\' || inner[i + 1] == '\'' || inner[i + 1] == '"')) {
      c = inner[++i];
    }
    out += c;
  }
  if (out.starts_with('\\')) out.erase(0, 1);
  return out;
}

// Whether a name is already its own key: not empty, plain ASCII without a
// capital, no space around it.
bool IsKey(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  size_t i = 0;
  // Eight bytes at a time: none at 0x80 or above, then none within 'A'..'Z'
  // or '\t'..'\r' (a byte in (m, n) makes its top bit set below).
  constexpr uint64_t kOnes = ~uint64_t{0} / 255, kTops = kOnes * 0x80, kLows = kOnes * 0x7F;
  const auto between = [](uint64_t w, uint64_t m, uint64_t n) {
    return (kOnes * (127 + n) - (w & kLows)) & ~w & ((w & kLows) + kOnes * (127 - m)) & kTops;
  };
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    if ((w & kTops) != 0 || between(w, 'A' - 1, 'Z' + 1) != 0 ||
        between(w, '\t' - 1, '\r' + 1) != 0) {
      return false;
    }
  }
  for (; i < name.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    if (b >= 0x80 || (b >= 'A' && b <= 'Z') || (b >= '\t' && b <= '\r')) return false;
  }
  return true;
}

// The key of a constant name: trimmed and lower-cased.
std::string KeyOf(std::string_view name) { return LowerConstantName(base::TrimAsciiSpace(name)); }

// A base record's entry constants for one target, as the walk has them.
struct TargetState {
  bool patched = false;  // else kept as they are
  size_t patch = 0;
};

// Where comparing the known constants with a base's entry ended.
constexpr int64_t kEqual = -1;
constexpr int64_t kFarApart = -2;

// One walk over the steps of a file: the constants it learns in source order
// and the include sites it meets.
class Walker {
 public:
  // Searching, the walk reports the last include step as the site. With a
  // base, entry constants are compared with it (see BuildIncludeRevision).
  Walker(std::string_view path, SharedConstants constants, VisitExports exports, bool searching,
         const IncludeInfo* base = nullptr, const EntryEpochs* base_epochs = nullptr,
         EntryEpochs* epochs = nullptr)
      : path_(path),
        dir_(DirName(path)),
        exports_(exports),
        searching_(searching),
        base_(base),
        base_epochs_(base_epochs),
        epochs_(epochs) {
    info_.path = std::string(path);
    const bool keys = std::all_of(constants.begin(), constants.end(), [](const auto& kv) {
      return IsKey(kv.first) && !kv.second.empty();
    });
    if (keys) {
      // Shared until the walk learns something: the targets included
      // before that share the map too.
      known_ = constants;
    } else {
      Normalize(constants);
    }
    given_ = std::move(constants);
  }

  // The constants given at the start, after Run.
  SharedConstants TakeConstants() { return std::move(given_); }

  // By key, without empty keys or values.
  void Normalize(const ConstantMap& constants) {
    ConstantMap& known = known_.mut();
    for (const auto& [name, value] : constants) {
      std::string key = KeyOf(name);
      if (key.empty() || value.empty()) continue;
      known[key] = value;
    }
  }

  void Run(const IncludeSkeleton& skeleton) {
    exprs_ = &skeleton.exprs;
    for (const IncludeSkeleton::Step& step : skeleton.steps) {
      switch (step.kind) {
        case IncludeSkeleton::Kind::kNamespace:
          if (!step.braced) {
            namespace_ = step.name;
          } else {
            saved_namespaces_.push_back(std::exchange(namespace_, step.name));
          }
          break;
        case IncludeSkeleton::Kind::kNamespaceEnd:
          // The end of a braced namespace body restores the namespace around it.
          namespace_ = std::move(saved_namespaces_.back());
          saved_namespaces_.pop_back();
          break;
        case IncludeSkeleton::Kind::kConst:
          ConstItem(step.name, step.expr);
          break;
        case IncludeSkeleton::Kind::kDefine:
          if (std::optional<std::string> value = exprs_->Evaluate(step.expr, Scope())) {
            Define(step.name, *value, true);
          }
          break;
        case IncludeSkeleton::Kind::kInclude:
          Include(step, searching_ && &step == &skeleton.steps.back());
          if (site_) return;
          break;
      }
    }
  }

  IncludeInfo Finish() {
    std::unordered_set<std::string> seen;
    std::erase_if(info_.static_includes,
                  [&](const std::string& p) { return p.empty() || !seen.insert(p).second; });
    info_.exported_constants = std::move(exported_);
    return std::move(info_);
  }

  // After Finish: the entry constants left with the base.
  void FinishRevision(IncludeRevision& out) {
    for (auto& [target, state] : states_) {
      if (state.patched) {
        out.patched.emplace_back(target, state.patch);
      } else {
        out.kept.push_back(target);
      }
    }
    out.patches = std::move(patches_);
  }

  const std::optional<IncludeSite>& site() const { return site_; }

 private:
  EvalScope Scope() const { return EvalScope{path_, dir_, &known_.get(), namespace_}; }

  void ConstItem(const std::string& name, PathExprs::Handle expr) {
    std::optional<std::string> value = exprs_->Evaluate(expr, Scope());
    if (!value) return;
    if (namespace_.empty()) {
      Define(name, *value, true);
      return;
    }
    Define(name, *value, false);
    Define(namespace_ + '\\' + name, *value, true);
  }

  void Define(std::string_view name, const std::string& value, bool exported) {
    if (value.empty()) return;
    if (IsKey(name)) {
      DefineKey(std::string(name), value, exported);
    } else {
      std::string key = KeyOf(name);
      if (!key.empty()) DefineKey(std::move(key), value, exported);
    }
  }

  // `key` is not empty, nor `value`.
  void DefineKey(const std::string& key, const std::string& value, bool exported) {
    if (!conflicted_.empty() && conflicted_.contains(key)) return;
    // Looked up in place, copied only to be written while shared.
    const ConstantMap& known = known_.get();
    auto it = known.lower_bound(key);
    if (it == known.end() || it->first != key) {
      ConstantMap& now = known_.mut();
      if (&now == &known) {
        now.emplace_hint(it, key, value);
      } else {
        now.emplace(key, value);
      }
      ++epoch_;
      if (exported) exported_.insert_or_assign(key, value);
      return;
    }
    if (SamePath(it->second, value)) {
      if (exported) {
        auto [e, added] = exported_.try_emplace(key, value);
        if (!added && e->second != value) e->second = value;
      }
      return;
    }
    // Two definitions disagree: the name means nothing certain any more.
    ConstantMap& now = known_.mut();
    if (&now == &known) {
      now.erase(it);
    } else {
      now.erase(key);
    }
    ++epoch_;
    exported_.erase(key);
    conflicted_.insert(key);
  }

  // `is_site`: the include the search is for.
  void Include(const IncludeSkeleton::Step& step, bool is_site) {
    std::optional<std::string> value = exprs_->Evaluate(step.expr, Scope());
    std::string target;
    if (value && !value->empty()) target = ResolveAgainst(dir_, *value);

    if (is_site && step.pos) {
      IncludeSite site{step.include_kind, target, target.empty(), "", *step.pos};
      if (site.Dynamic) site.Reason = kDynamicIncludeReason;
      site_ = std::move(site);
    }

    if (target.empty()) {
      UnresolvedInclude unresolved;
      unresolved.pos = step.pos;
      info_.dynamic.push_back(std::move(unresolved));
      return;
    }
    RecordEntryConstants(target);
    info_.static_includes.push_back(target);
    if (!exports_) return;
    exports_(target, [this](const ConstantMap& exported) { DefineAll(exported); });
  }

  // Define(name, value, true) for each entry in order. Names that are keys
  // come in key order: both maps are walked along with them.
  void DefineAll(const ConstantMap& exported) {
    // The known constants are sought in place and copied at the first write
    // while shared; the walk along them goes on in the copy.
    const ConstantMap* known = &known_.get();
    ConstantMap::const_iterator k = known->begin();
    const auto writable = [&](const std::string& name) -> ConstantMap& {
      ConstantMap& now = known_.mut();
      if (&now != known) {
        known = &now;
        k = now.lower_bound(name);
      }
      return now;
    };
    auto e = exported_.begin();
    for (const auto& [name, value] : exported) {
      if (name.empty() || value.empty()) continue;
      if (!IsKey(name)) {
        Define(name, value, true);
        known = &known_.get();
        k = known->begin();
        e = exported_.begin();
        continue;
      }
      if (!conflicted_.empty() && conflicted_.contains(name)) continue;
      bool found = false;
      k = Seek(*known, k, name, found);
      if (found && !SamePath(k->second, value)) {
        // Two definitions disagree: the name means nothing certain any more.
        ConstantMap& now = writable(name);
        k = now.erase(k);
        ++epoch_;
        e = Seek(exported_, e, name, found);
        if (found) e = exported_.erase(e);
        conflicted_.insert(name);
        continue;
      }
      if (!found) {
        ConstantMap& now = writable(name);
        k = now.emplace_hint(k, name, value);
        ++epoch_;
      }
      ++k;
      e = Seek(exported_, e, name, found);
      if (!found) {
        e = exported_.emplace_hint(e, name, value);
      } else if (e->second != value) {
        e->second = value;
      }
      ++e;
    }
  }

  // The first entry not less than `key`, from `from` on (every entry before
  // `from` is less), and whether it is `key`'s.
  template <class Map, class Iterator>
  static Iterator Seek(Map& map, Iterator from, const std::string& key, bool& found) {
    for (int steps = 0; steps < 8; ++steps, ++from) {
      if (from == map.end()) {
        found = false;
        return from;
      }
      const int order = from->first.compare(key);
      if (order >= 0) {
        found = order == 0;
        return from;
      }
    }
    from = map.lower_bound(key);
    found = from != map.end() && from->first == key;
    return from;
  }

  void RecordEntryConstants(const std::string& target) {
    auto& entries = info_.include_entry_constants;
    auto it = entries.find(target);
    if (it == entries.end()) {
      auto state = states_.find(target);
      if (state == states_.end()) {
        FirstEntry(target);
        return;
      }
      // Met again: the constants of the first include, narrowed below.
      SharedConstants first = base_->include_entry_constants.at(target);
      if (state->second.patched) ApplyPatch(first.mut(), patches_[state->second.patch]);
      states_.erase(state);
      it = entries.emplace(target, std::move(first)).first;
    }
    if (epochs_ != nullptr) epochs_->erase(target);
    const auto gone = [&](const auto& kv) {
      auto k = known_.find(kv.first);
      return k == known_.end() || k->second != kv.second;
    };
    // Written, and so copied when shared, only when something goes.
    if (std::any_of(it->second.begin(), it->second.end(), gone)) {
      std::erase_if(it->second.mut(), gone);
    }
  }

  void FirstEntry(const std::string& target) {
    if (epochs_ != nullptr) (*epochs_)[target] = epoch_;
    if (base_ != nullptr) {
      auto was = base_->include_entry_constants.find(target);
      if (was != base_->include_entry_constants.end()) {
        int64_t found;
        auto epoch = base_epochs_ ? base_epochs_->find(target) : EntryEpochs::const_iterator();
        if (base_epochs_ != nullptr && epoch != base_epochs_->end()) {
          // Entries of one epoch of the base's build are equal.
          auto [cached, fresh] = compared_.try_emplace({epoch->second, epoch_}, kEqual);
          if (fresh) cached->second = Compare(was->second);
          found = cached->second;
        } else {
          found = Compare(was->second);
        }
        if (found == kEqual) {
          states_.emplace(target, TargetState{});
          return;
        }
        if (found >= 0) {
          states_.emplace(target, TargetState{true, static_cast<size_t>(found)});
          return;
        }
      }
    }
    // The known constants' map itself, shared until the walk next writes
    // it: targets met with no change between them share one map.
    info_.include_entry_constants.emplace(target, known_);
  }

  // How the known constants differ from `base`: kEqual, kFarApart, or the
  // index of a new patch from `base` to them.
  int64_t Compare(const SharedConstants& base) {
    if (base.SameMap(known_)) return kEqual;
    const size_t limit = known_.size() / 2 + 4;
    IncludeRevision::Patch patch;
    auto a = base.begin();
    auto b = known_.begin();
    while (a != base.end() || b != known_.end()) {
      if (patch.size() > limit) return kFarApart;
      if (b == known_.end() || (a != base.end() && a->first < b->first)) {
        patch.emplace_back(a->first, std::nullopt);
        ++a;
      } else if (a == base.end() || b->first < a->first) {
        patch.emplace_back(b->first, b->second);
        ++b;
      } else {
        if (a->second != b->second) patch.emplace_back(b->first, b->second);
        ++a;
        ++b;
      }
    }
    if (patch.empty()) return kEqual;
    patches_.push_back(std::move(patch));
    return static_cast<int64_t>(patches_.size() - 1);
  }

  std::string_view path_;
  std::string dir_;
  VisitExports exports_;
  const bool searching_;
  const PathExprs* exprs_ = nullptr;  // of the skeleton being run
  const IncludeInfo* base_;
  const EntryEpochs* base_epochs_;
  EntryEpochs* epochs_;

  IncludeInfo info_;
  SharedConstants known_;
  uint64_t epoch_ = 0;     // counts the changes of known_
  SharedConstants given_;  // the constants as given, for TakeConstants
  ConstantMap exported_;
  std::set<std::string> conflicted_;
  std::string namespace_;
  std::vector<std::string> saved_namespaces_;
  std::optional<IncludeSite> site_;
  // Targets whose entry constants stay with the base.
  std::unordered_map<std::string, TargetState> states_;
  std::vector<IncludeRevision::Patch> patches_;
  // By epoch of the base's build and epoch of this one.
  std::map<std::pair<uint64_t, uint64_t>, int64_t> compared_;
};

// A node or node-list field of a node type.
struct ChildField {
  uint32_t offset;
  bool list;
};

// The child fields of a node type in field order, as ast::Walk takes them.
const std::vector<ChildField>& ChildFields(ast::NodeType type) {
  static const std::vector<std::vector<ChildField>> table = [] {
    std::vector<std::vector<ChildField>> out(ast::kAllTypeCount);
    for (int t = 0; t < ast::kAllTypeCount; ++t) {
      for (const ast::FieldInfo& f : ast::NodeFields(static_cast<ast::NodeType>(t))) {
        if (f.Kind == ast::FieldKind::kNode || f.Kind == ast::FieldKind::kNodeList) {
          out[t].push_back({f.Offset, f.Kind == ast::FieldKind::kNodeList});
        }
      }
    }
    return out;
  }();
  static const std::vector<ChildField> kNone;
  const auto i = static_cast<size_t>(type);
  return i < table.size() ? table[i] : kNone;
}

// The steps of one tree in walk order (pre-order, children in field order,
// list elements in list order, as ast::Walk visits them), with an explicit
// stack: trees of untrusted files may nest deeper than a thread's stack
// allows.
class Scanner {
 public:
  explicit Scanner(const ast::Node* stop_at) : stop_at_(stop_at) {}

  // After Scan: the walk ended at `stop_at`.
  bool Stopped() const { return stopped_; }

  IncludeSkeleton Scan(const ast::Node* root) {
    if (root == nullptr) return std::move(out_);
    Walk(root);
    Trim();
    return std::move(out_);
  }

  // The same when no node below the top-level statements counts.
  IncludeSkeleton ScanTopLevel(const ast::Root* root) {
    std::vector<const ast::NodeList*> lists{&root->Statements};
    std::vector<size_t> next{0};
    // The braced namespaces whose bodies are being looked at, by depth.
    while (!lists.empty()) {
      const ast::NodeList& list = *lists.back();
      if (next.back() == list.size()) {
        lists.pop_back();
        next.pop_back();
        if (!lists.empty()) Add(IncludeSkeleton::Kind::kNamespaceEnd);
        continue;
      }
      const ast::Node* n = list[next.back()++];
      if (n == nullptr) continue;
      if (n->node_type == ast::NodeType::StmtConstList) {
        Visit(n);
      } else if (const auto* ns = ast::As<ast::StmtNamespace>(n)) {
        Visit(n);
        if (ns->OpenBraceToken != nullptr) {
          lists.push_back(&ns->Statements);
          next.push_back(0);
        }
      }
    }
    Trim();
    return std::move(out_);
  }

 private:
  void Walk(const ast::Node* root) {
    stack_.push_back({root, false});
    while (!stack_.empty()) {
      const Entry e = stack_.back();
      stack_.pop_back();
      if (e.leave) {
        Add(IncludeSkeleton::Kind::kNamespaceEnd);
        continue;
      }
      Visit(e.node);
      if (e.node == stop_at_) {
        stopped_ = true;
        break;
      }
      if (const auto* ns = ast::As<ast::StmtNamespace>(e.node); ns && ns->OpenBraceToken) {
        stack_.push_back({e.node, true});
      }
      PushChildren(e.node);
    }
  }

  // Namespaces after the last step that uses them change nothing.
  void Trim() {
    while (!out_.steps.empty() &&
           (out_.steps.back().kind == IncludeSkeleton::Kind::kNamespace ||
            out_.steps.back().kind == IncludeSkeleton::Kind::kNamespaceEnd)) {
      out_.steps.pop_back();
    }
  }

  struct Entry {
    const ast::Node* node;
    bool leave;  // the end of a braced namespace
  };

  // Last child first, so that the first is taken next.
  void PushChildren(const ast::Node* n) {
    const std::vector<ChildField>& fields = ChildFields(n->node_type);
    for (auto f = fields.rbegin(); f != fields.rend(); ++f) {
      if (!f->list) {
        if (const ast::Node* c = ast::NodeAt(n, f->offset)) stack_.push_back({c, false});
        continue;
      }
      const ast::NodeList& list = ast::NodeListAt(n, f->offset);
      for (size_t i = list.size(); i-- > 0;) {
        if (list[i] != nullptr) stack_.push_back({list[i], false});
      }
    }
  }

  IncludeSkeleton::Step& Add(IncludeSkeleton::Kind kind) {
    IncludeSkeleton::Step& step = out_.steps.emplace_back();
    step.kind = kind;
    return step;
  }

  // What a node means for the walk before its children are visited.
  void Visit(const ast::Node* n) {
    switch (n->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(n);
        IncludeSkeleton::Step& step = Add(IncludeSkeleton::Kind::kNamespace);
        step.name = ast::NameText(ns->Name);
        step.braced = ns->OpenBraceToken != nullptr;
        return;
      }
      case ast::NodeType::StmtConstList:
        for (const ast::Node* item : ast::Cast<ast::StmtConstList>(n)->Consts) {
          const auto* c = ast::As<ast::StmtConstant>(item);
          if (c == nullptr) continue;
          std::string text = ast::NameText(c->Name);
          if (text.empty()) continue;
          IncludeSkeleton::Step& step = Add(IncludeSkeleton::Kind::kConst);
          step.name = std::move(text);
          step.expr = out_.exprs.Add(c->Expr);
        }
        return;
      case ast::NodeType::StmtExpression:
        DefineCall(ast::Cast<ast::StmtExpression>(n)->Expr);
        return;
      default:
        if (auto inc = AsInclude(n)) {
          IncludeSkeleton::Step& step = Add(IncludeSkeleton::Kind::kInclude);
          step.include_kind = inc->kind;
          if (const lexer::Position* pos = n->GetPosition()) step.pos = *pos;
          step.expr = out_.exprs.Add(inc->path);
        }
        return;
    }
  }

  void DefineCall(const ast::Node* expr) {
    const auto* call = ast::As<ast::ExprFunctionCall>(expr);
    if (call == nullptr || LowerCalleeName(call) != "define") return;
    auto args = ArgumentValues(call);
    if (!args || args->size() < 2) return;
    const auto* literal = ast::As<ast::ScalarString>((*args)[0]);
    if (literal == nullptr) return;
    std::string name = DefinedName(literal->Value);
    if (name.empty()) return;
    IncludeSkeleton::Step& step = Add(IncludeSkeleton::Kind::kDefine);
    step.name = std::move(name);
    step.expr = out_.exprs.Add((*args)[1]);
  }

  const ast::Node* stop_at_;
  bool stopped_ = false;
  std::vector<Entry> stack_;
  IncludeSkeleton out_;
};

}  // namespace

IncludeSkeleton ScanIncludeSkeleton(const ast::Node* root, const ast::Node* stop_at) {
  return Scanner(stop_at).Scan(root);
}

namespace {

bool IsNameByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  const unsigned char lower = b | 0x20;
  return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (lower >= 'a' && lower <= 'z');
}

// Whether `word` (lower case) is at `at`, in any case, and ends a name there.
bool WordAt(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    const unsigned char w = static_cast<unsigned char>(word[i]);
    if (c != w && !(w >= 'a' && w <= 'z' && (c | 0x20) == w)) return false;
  }
  const size_t end = at + word.size();
  return end == text.size() || !IsNameByte(text[end]);
}

// Whether an include or define word (or a capital I with a dot) starts at
// `i`, as MayIncludeOrDefine looks for them.
bool IncludeOrDefineAt(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == 0xC4 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
    return true;  // U+0130
  }
  const unsigned char lower = c | 0x20;
  if (lower != 'i' && lower != 'r' && lower != 'd') return false;
  if (i > 0 && (IsNameByte(text[i - 1]) || text[i - 1] == '$')) return false;
  switch (lower) {
    case 'i':
      return WordAt(text, i, "include") || WordAt(text, i, "include_once");
    case 'r':
      return WordAt(text, i, "require") || WordAt(text, i, "require_once");
    default:
      return WordAt(text, i, "define");
  }
}

}  // namespace

bool MayIncludeOrDefine(std::string_view text) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen starts at a time: only where "inc", "req" or "def" (in any
  // case) or the two bytes of U+0130 begin can a word begin.
  const char* p = text.data();
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const auto load = [](const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto three = [](__m128i a, __m128i b, __m128i c, char x, char y, char z) {
    return _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(x)), _mm_cmpeq_epi8(b, _mm_set1_epi8(y))),
        _mm_cmpeq_epi8(c, _mm_set1_epi8(z)));
  };
  for (; i + 18 <= text.size(); i += 16) {
    const __m128i raw0 = load(p + i), raw1 = load(p + i + 1);
    const __m128i a = _mm_or_si128(raw0, case_bit), b = _mm_or_si128(raw1, case_bit),
                  c = _mm_or_si128(load(p + i + 2), case_bit);
    const __m128i dotted =
        _mm_and_si128(_mm_cmpeq_epi8(raw0, _mm_set1_epi8(static_cast<char>(0xC4))),
                      _mm_cmpeq_epi8(raw1, _mm_set1_epi8(static_cast<char>(0xB0))));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(three(a, b, c, 'i', 'n', 'c'), three(a, b, c, 'r', 'e', 'q')),
                     _mm_or_si128(three(a, b, c, 'd', 'e', 'f'), dotted));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any)); mask != 0;
         mask &= mask - 1) {
      if (IncludeOrDefineAt(text, i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
    }
  }
#endif
  for (; i < text.size(); ++i) {
    if (IncludeOrDefineAt(text, i)) return true;
  }
  return false;
}

IncludeSkeleton ScanParsedSkeleton(const ast::Node* root, std::string_view text) {
  const auto* top = ast::As<ast::Root>(root);
  if (top == nullptr || MayIncludeOrDefine(text)) return ScanIncludeSkeleton(root);
  return Scanner(nullptr).ScanTopLevel(top);
}

IncludeInfo BuildIncludeInfo(std::string_view path, const IncludeSkeleton& skeleton,
                             const ConstantMap& constants, VisitExports exports) {
  if (skeleton.Empty()) {
    IncludeInfo info;
    info.path = std::string(path);
    return info;
  }
  Walker w(path, constants, exports, false);
  w.Run(skeleton);
  return w.Finish();
}

IncludeRevision BuildIncludeRevision(std::string_view path, const IncludeSkeleton& skeleton,
                                     SharedConstants constants, VisitExports exports,
                                     std::shared_ptr<const IncludeInfo> base,
                                     const EntryEpochs* base_epochs, EntryEpochs* epochs,
                                     SharedConstants* given) {
  IncludeRevision out;
  if (epochs != nullptr) epochs->clear();
  if (skeleton.Empty()) {
    out.info.path = std::string(path);
    if (given != nullptr) *given = std::move(constants);
    return out;
  }
  Walker w(path, std::move(constants), exports, false, base.get(), base ? base_epochs : nullptr,
           epochs);
  w.Run(skeleton);
  out.info = w.Finish();
  w.FinishRevision(out);
  if (given != nullptr) *given = w.TakeConstants();
  if (!out.kept.empty() || !out.patched.empty()) out.base = std::move(base);
  return out;
}

namespace {

// An ExportsOf as a VisitExports.
struct CopiedExports {
  const ExportsOf& exports_of;
  void operator()(const std::string& target, ExportsUse use) const {
    if (std::optional<ConstantMap> exported = exports_of(target)) use(*exported);
  }
};

}  // namespace

IncludeInfo BuildIncludeInfo(std::string_view path, const ast::Node* root,
                             const ConstantMap& constants, const ExportsOf& exports_of) {
  const IncludeSkeleton skeleton = ScanIncludeSkeleton(root);
  CopiedExports copied{exports_of};
  return BuildIncludeInfo(path, skeleton, constants,
                          exports_of ? VisitExports(copied) : VisitExports(nullptr));
}

std::optional<IncludeSite> IncludeSiteAt(std::string_view path, const ast::Node* root, int offset,
                                         const ConstantMap& constants,
                                         const ExportsOf& exports_of) {
  // The outermost include around the offset; the walk up to it learns the
  // constants its path may use.
  const ast::Node* target = nullptr;
  for (const ast::Node* n : ast::NodePathAt(root, offset)) {
    if (AsInclude(n) && n->GetPosition() != nullptr) {
      target = n;
      break;
    }
  }
  if (target == nullptr) return std::nullopt;
  Scanner scanner(target);
  const IncludeSkeleton skeleton = scanner.Scan(root);
  if (!scanner.Stopped()) return std::nullopt;
  CopiedExports copied{exports_of};
  Walker w(path, constants, exports_of ? VisitExports(copied) : VisitExports(nullptr), true);
  w.Run(skeleton);
  return w.site();
}

std::optional<IncludeTarget> IncludeTargetAt(std::string_view path, const ast::Node* root,
                                             int offset, const ConstantMap& constants,
                                             const ExportsOf& exports_of) {
  std::optional<IncludeSite> site = IncludeSiteAt(path, root, offset, constants, exports_of);
  if (!site || site->Path.empty()) return std::nullopt;
  return IncludeTarget{site->Path, site->Pos};
}

}  // namespace phpq::includes
