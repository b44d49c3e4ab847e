#include "includes/include_resolver.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "base/text.h"
#include "includes/path_eval.h"
#include "includes/paths.h"
#include "types/intern.h"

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

// One walk over a file: the constants it learns in source order and the
// include sites it meets.
class Walker {
 public:
  // With a target, the walk stops at that include and reports it as the site.
  Walker(std::string_view path, const ConstantMap& constants, const ExportsOf& exports_of,
         const ast::Node* target)
      : path_(path), dir_(DirName(path)), exports_of_(exports_of), target_(target) {
    info_.path = std::string(path);
    for (const auto& [name, value] : constants) {
      std::string key = types::LowerText(base::TrimAsciiSpace(name));
      if (key.empty() || value.empty()) continue;
      known_[key] = value;
    }
  }

  // Statements and expressions in source order; the walk keeps its own
  // stack, as trees of untrusted files may nest deeper than a thread's
  // stack allows.
  void Walk(const ast::Node* root) {
    ast::Walk(
        root,
        [&](ast::WalkPath path) {
          Visit(path.back().node);
          return searching() && site_ ? ast::WalkControl::kStop : ast::WalkControl::kContinue;
        },
        [&](ast::WalkPath path) { Leave(path.back().node); });
  }

  IncludeInfo Finish() {
    std::unordered_set<std::string> seen;
    std::erase_if(info_.static_includes,
                  [&](const std::string& p) { return p.empty() || !seen.insert(p).second; });
    info_.exported_constants = exported_;
    return std::move(info_);
  }

  const std::optional<IncludeSite>& site() const { return site_; }

 private:
  bool searching() const { return target_ != nullptr; }

  EvalScope Scope() const { return EvalScope{path_, dir_, &known_, namespace_}; }

  // Handles what a node means for the walk before its children are visited.
  void Visit(const ast::Node* n) {
    switch (n->node_type) {
      case ast::NodeType::StmtNamespace: {
        const auto* ns = ast::Cast<ast::StmtNamespace>(n);
        std::string name = ast::NameText(ns->Name);
        if (ns->OpenBraceToken == nullptr) {
          namespace_ = std::move(name);
        } else {
          saved_namespaces_.push_back(std::exchange(namespace_, std::move(name)));
        }
        return;
      }
      case ast::NodeType::StmtConstList:
        for (const ast::Node* c : ast::Cast<ast::StmtConstList>(n)->Consts) ConstItem(c);
        return;
      case ast::NodeType::StmtExpression:
        DefineCall(ast::Cast<ast::StmtExpression>(n)->Expr);
        return;
      default:
        if (auto inc = AsInclude(n)) Include(n, *inc);
        return;
    }
  }

  // The end of a braced namespace body restores the namespace around it.
  void Leave(const ast::Node* n) {
    const auto* ns = ast::As<ast::StmtNamespace>(n);
    if (ns == nullptr || ns->OpenBraceToken == nullptr) return;
    namespace_ = std::move(saved_namespaces_.back());
    saved_namespaces_.pop_back();
  }

  void ConstItem(const ast::Node* item) {
    const auto* c = ast::As<ast::StmtConstant>(item);
    if (c == nullptr) return;
    const std::string text = ast::NameText(c->Name);
    if (text.empty()) return;
    const std::optional<std::string> name = text;
    std::optional<std::string> value = EvaluatePath(c->Expr, Scope());
    if (!value) return;
    if (namespace_.empty()) {
      Define(*name, *value, true);
      return;
    }
    Define(*name, *value, false);
    Define(namespace_ + '\\' + *name, *value, true);
  }

  void DefineCall(const ast::Node* expr) {
    if (LowerCalleeName(expr) != "define") return;
    auto args = ArgumentValues(expr);
    if (!args || args->size() < 2) return;
    const auto* literal = ast::As<ast::ScalarString>((*args)[0]);
    if (literal == nullptr) return;
    std::string name = DefinedName(literal->Value);
    if (name.empty()) return;
    std::optional<std::string> value = EvaluatePath((*args)[1], Scope());
    if (value) Define(name, *value, true);
  }

  void Define(std::string_view name, const std::string& value, bool exported) {
    std::string key = types::LowerText(base::TrimAsciiSpace(name));
    if (key.empty() || value.empty() || conflicted_.contains(key)) return;
    auto it = known_.find(key);
    if (it == known_.end()) {
      known_.emplace(key, value);
      if (exported) exported_[key] = value;
      return;
    }
    if (SamePath(it->second, value)) {
      if (exported) exported_[key] = value;
      return;
    }
    // Two definitions disagree: the name means nothing certain any more.
    known_.erase(it);
    exported_.erase(key);
    conflicted_.insert(std::move(key));
  }

  void Include(const ast::Node* n, const IncludeExpr& inc) {
    std::optional<std::string> value = EvaluatePath(inc.path, Scope());
    std::string target;
    if (value && !value->empty()) target = ResolveAgainst(dir_, *value);

    const lexer::Position* pos = n->GetPosition();
    if (n == target_) {
      IncludeSite site{inc.kind, target, target.empty(), "", *pos};
      if (site.Dynamic) site.Reason = kDynamicIncludeReason;
      site_ = std::move(site);
    }

    if (target.empty()) {
      UnresolvedInclude unresolved;
      if (pos != nullptr) unresolved.pos = *pos;
      info_.dynamic.push_back(std::move(unresolved));
      return;
    }
    RecordEntryConstants(target);
    info_.static_includes.push_back(target);
    if (!exports_of_) return;
    std::optional<ConstantMap> exports = exports_of_(target);
    if (!exports) return;
    for (const auto& [name, v] : *exports) {
      if (!name.empty() && !v.empty()) Define(name, v, true);
    }
  }

  void RecordEntryConstants(const std::string& target) {
    auto [it, first] = info_.include_entry_constants.try_emplace(target, known_);
    if (first) return;
    std::erase_if(it->second, [&](const auto& kv) {
      auto k = known_.find(kv.first);
      return k == known_.end() || k->second != kv.second;
    });
  }

  std::string_view path_;
  std::string dir_;
  const ExportsOf& exports_of_;
  const ast::Node* target_;

  IncludeInfo info_;
  ConstantMap known_;
  ConstantMap exported_;
  std::set<std::string> conflicted_;
  std::string namespace_;
  std::vector<std::string> saved_namespaces_;
  std::optional<IncludeSite> site_;
};

}  // namespace

IncludeInfo BuildIncludeInfo(std::string_view path, const ast::Node* root,
                             const ConstantMap& constants, const ExportsOf& exports_of) {
  Walker w(path, constants, exports_of, nullptr);
  w.Walk(root);
  return w.Finish();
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
  Walker w(path, constants, exports_of, target);
  w.Walk(root);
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
