/*
 * Gathers names from PHP statements in two passes: one over the name nodes of the syntax tree, one
 * over the comments attached to its tokens. The code pass sends each name straight to a filter
 * that drops duplicates and names no import could serve. The doc pass keeps a set of template and
 * alias names that grows and shrinks as declarations nest, and skips names found in it. Its
 * results go through the same filter afterwards, so doc names follow all code names in the result.
 */
#include "symbols/referenced_names.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "base/text.h"
#include "phpdoc/class_names.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/import_statements.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::symbols {
namespace {

// Names with this lower-case prefix are namespace-relative.
constexpr std::string_view kRelativePrefix = "namespace\\";

// Appends to the caller's vector, which must outlive the filter. Names compare by exact spelling,
// so `Foo` and `foo` in one place are two entries.
class NameFilter {
 public:
  explicit NameFilter(std::vector<NameRef>& out) : out_(out) {}
  void Add(std::string name, NamePlace place) {
    if (name.empty() || name.starts_with('\\') ||
        types::LowerText(name).starts_with(kRelativePrefix)) {
      return;
    }
    // The place is part of the key: `Foo` used as a class and in a doc comment gives two entries.
    // The set takes a copy, which leaves the name free to be moved out below.
    if (!seen_.emplace(static_cast<int>(place), name).second) return;
    out_.push_back({std::move(name), place});
  }

 private:
  std::vector<NameRef>& out_;
  std::set<std::pair<int, std::string>> seen_;
};

// An ordinary comment counts as soon as it holds an `@`, so `// @var Foo $x` is read and `// note`
// is not.
bool IsDocBearing(const lexer::Token* t) {
  if (t == nullptr) return false;
  if (t->ID == lexer::T_DOC_COMMENT) return true;
  return t->ID == lexer::T_COMMENT && t->Value.find('@') != std::string_view::npos;
}

// Comments hang on the tokens that follow the node layout's offsets. Tokens of child nodes are not
// searched; the walk reaches those when it enters the child.
template <class Fn>
void ForEachOwnComment(const ast::Node* n, Fn fn) {
  const ast::FieldLayout& layout = ast::ChildFieldLayout(n->node_type);
  auto each = [&](const lexer::Token* t) {
    if (t == nullptr) return;
    for (const lexer::Token* c : t->FreeFloating) {
      if (IsDocBearing(c)) fn(c);
    }
  };
  for (uint32_t offset : layout.TokenOffsets) each(ast::TokenAt(n, offset));
  for (uint32_t offset : layout.TokenListOffsets) {
    for (const lexer::Token* t : ast::TokenListAt(n, offset)) each(t);
  }
}

bool DeclaresTemplates(const ast::Node* n) {
  switch (n->node_type) {
    case ast::NodeType::StmtFunction:
    case ast::NodeType::StmtClassMethod:
    case ast::NodeType::StmtClass:
    case ast::NodeType::StmtInterface:
    case ast::NodeType::StmtTrait:
    case ast::NodeType::StmtEnum:
      return true;
    default:
      return false;
  }
}

// Lower-cased and trimmed, the form in which Skip looks names up.
std::vector<std::string> TemplateLikeNames(const phpdoc::DocBlock& doc) {
  std::vector<std::string> names;
  auto add = [&](std::string_view n) {
    std::string lower = types::LowerText(base::TrimAsciiSpace(n));
    if (!lower.empty()) names.push_back(std::move(lower));
  };
  for (const auto& t : doc.templates) add(t.name);
  for (const auto& a : doc.type_aliases) add(a.name);
  for (const auto& i : doc.imported_types) add(i.imported_name);
  return names;
}

// The doc-comment walk: a template scope kept while declarations nest.
class DocWalk {
 public:
  explicit DocWalk(std::vector<std::string>& out) : out_(out) {}

  void Walk(const ast::Node* root) {
    walker_.Walk(
        root,
        [&](ast::WalkPath path) {
          const ast::Node* n = path.back().node;
          // Read brings a comment's own templates into scope and removes them again; the block
          // below then adds them for the whole subtree of the declaration.
          ForEachOwnComment(n, [&](const lexer::Token* c) { Read(c); });
          std::vector<std::string> pushed;
          if (DeclaresTemplates(n)) {
            std::set<std::string_view> texts;
            ForEachOwnComment(n, [&](const lexer::Token* c) { texts.insert(c->Value); });
            for (std::string_view text : texts) {
              for (std::string& name : TemplateLikeNames(phpdoc::ParseDocComment(text))) {
                // Only names that are new to the scope are noted for removal. If a class and its
                // method both declare `T`, leaving the method keeps the `T` of the class.
                if (scope_.insert(name).second) pushed.push_back(std::move(name));
              }
            }
          }
          // Pushed even when empty: the leave callback pops one entry for each node entered.
          pushes_.push_back(std::move(pushed));
          return ast::WalkControl::kContinue;
        },
        [&](ast::WalkPath) {
          Pop(pushes_.back());
          pushes_.pop_back();
        });
  }

 private:
  void Pop(const std::vector<std::string>& names) {
    for (const std::string& n : names) scope_.erase(n);
  }

  bool Skip(std::string_view name) const {
    return scope_.count(types::LowerText(base::TrimAsciiSpace(name))) != 0;
  }

  void Names(const types::Type& type) {
    if (!type) return;
    std::vector<std::string> found;
    phpdoc::CollectClassNames(found, type, [this](std::string_view n) { return Skip(n); });
    for (std::string& n : found) out_.push_back(std::move(n));
  }

  void Name(std::string_view name) {
    if (phpdoc::IsClassLikeName(name, [this](std::string_view n) { return Skip(n); })) {
      out_.push_back(std::string(base::TrimAsciiSpace(name)));
    }
  }

  // Reads one comment once, though several tokens or nodes may lead to it. The position in the key
  // keeps equal texts at different places apart, since `T` may be a template at one and a class at
  // the other.
  void Read(const lexer::Token* comment) {
    std::string key(comment->Value);
    if (const base::Position* p = comment->GetPosition()) {
      key += std::to_string(p->StartLine) + ":" + std::to_string(p->StartPos);
    }
    if (!seen_.insert(std::move(key)).second) return;
    // A line comment's tag follows its opener; the parser expects doc lines.
    std::string_view text = comment->Value;
    if (comment->ID == lexer::T_COMMENT) {
      if (text.starts_with("//")) text.remove_prefix(2);
      if (text.starts_with("#")) text.remove_prefix(1);
    }
    const phpdoc::DocBlock doc = phpdoc::ParseDocComment(text);
    std::vector<std::string> pushed;
    // All templates and aliases enter the scope before any type is read, so `@param T $x` is
    // skipped even when written above `@template T`.
    for (std::string& name : TemplateLikeNames(doc)) {
      if (scope_.insert(name).second) pushed.push_back(std::move(name));
    }
    // Names come out by kind of tag, not by place in the comment: `@return A` above `@param B $b`
    // gives B, then A.
    for (const auto& p : doc.params) Names(p.type);
    Names(doc.return_type);
    Names(doc.var_type);
    for (const auto& p : doc.properties) Names(p.type);
    for (const auto& m : doc.methods) {
      Names(m.return_type);
      for (const auto& p : m.params) Names(p.type);
    }
    // The bound is a reference though the template name is none: `@template T of Foo` gives Foo.
    for (const auto& t : doc.templates) Names(t.bound);
    for (const auto& a : doc.type_aliases) Names(a.type);
    for (const auto& i : doc.imported_types) Name(i.from_class);
    for (const auto* list : {&doc.extends, &doc.implements, &doc.uses}) {
      for (const types::GenericRef& ref : *list) {
        Name(ref.fqcn);
        for (const types::Type& arg : ref.args) Names(arg);
      }
    }
    for (const std::string& t : doc.throws) Names(types::ParseTypeText(t));
    Pop(pushed);
  }

  std::vector<std::string>& out_;
  ast::TreeWalker walker_;
  std::unordered_set<std::string> scope_;  // lower-cased
  // One entry per node on the current path: the names that node added to scope_.
  std::vector<std::vector<std::string>> pushes_;
  std::unordered_set<std::string> seen_;
};

void CodeNames(const ast::Node* root, NameFilter& filter, ast::TreeWalker& walker) {
  walker.Walk(root, [&](ast::WalkPath path) {
    const ast::Node* n = path.back().node;
    switch (n->node_type) {
      case ast::NodeType::StmtUse:
      case ast::NodeType::StmtGroupUse:
        return ast::WalkControl::kSkipChildren;
      case ast::NodeType::NameName:
        break;
      default:
        return ast::WalkControl::kContinue;
    }
    // The direct parent decides the place: `foo()` is a function, `FOO` a constant, and everything
    // else, such as `new Foo`, a class. A name with no parent on the path stays a class.
    NamePlace place = NamePlace::kClass;
    if (path.size() >= 2) {
      const ast::Node* parent = path[path.size() - 2].node;
      if (ast::As<ast::StmtNamespace>(parent) != nullptr) return ast::WalkControl::kSkipChildren;
      if (ast::As<ast::ExprFunctionCall>(parent) != nullptr) place = NamePlace::kFunction;
      if (ast::As<ast::ExprConstFetch>(parent) != nullptr) place = NamePlace::kConst;
    }
    filter.Add(TypeNameText(n), place);
    return ast::WalkControl::kSkipChildren;
  });
}

}  // namespace

void DocNamesInStatements(std::span<const ast::Node* const> statements,
                          std::vector<std::string>& out) {
  // One walk serves all statements, so a comment met under two of them is still read once. Results
  // are appended to `out`, and a class named in two comments appears twice.
  DocWalk walk(out);
  for (const ast::Node* s : statements) walk.Walk(s);
}

std::vector<NameRef> NamesUsedInStatements(std::span<const ast::Node* const> statements) {
  std::vector<NameRef> out;
  NameFilter filter(out);
  ast::TreeWalker walker;
  for (const ast::Node* s : statements) CodeNames(s, filter, walker);
  std::vector<std::string> doc;
  DocNamesInStatements(statements, doc);
  for (std::string& n : doc) filter.Add(std::move(n), NamePlace::kDocClass);
  return out;
}

}  // namespace phpq::symbols
