/*
 * Turns name nodes of the syntax tree into text and resolves class names to qualified names that
 * carry no leading backslash. Code names go from ResolveNameNode through NameText to
 * ResolveClassName; doc comment names enter at ResolveDocTypeName, which treats qualified names by
 * rules of its own. Both try the class imports of the DeclScope before its namespace. The last
 * functions gather the names of templates and type aliases that a doc block brings into scope.
 */
#include "symbols/name_resolution.h"

#include "ast/nodes.h"
#include "base/text.h"
#include "phpdoc/class_names.h"
#include "phpdoc/doc_text.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

std::string_view Trim(std::string_view s) { return base::TrimAsciiSpace(s); }

std::string_view FirstSegment(std::string_view s) { return s.substr(0, s.find('\\')); }

// Null when there is no scope, no import map or no such alias, so callers need only one test.
const std::string* ImportOf(const DeclScope* scope, std::string_view alias) {
  if (scope == nullptr || scope->class_imports == nullptr) return nullptr;
  return scope->class_imports->Get(alias);
}

std::string Join(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + 1 + b.size());
  out.append(a).append("\\").append(b);
  return out;
}

// "Alias\Rest" through the import of its first segment, when there is one.
const std::string* ImportOfFirstSegment(const DeclScope* scope, std::string_view text,
                                        std::string* out) {
  size_t slash = text.find('\\');
  if (slash == std::string_view::npos) return nullptr;
  const std::string* imported = ImportOf(scope, text.substr(0, slash));
  if (imported != nullptr) *out = Join(*imported, text.substr(slash + 1));
  return imported;
}

}  // namespace

// The name is interned first, so the set's key does not depend on the caller's bytes. A null or
// absent set and an empty name are ignored, which lets callers pass optional sets unchecked.
void AddName(NameSet* set, std::string_view name) {
  if (set == nullptr || set->IsAbsent() || name.empty()) return;
  set->Set(types::InternBytes(name), containers::Empty{}, false);
}

// The pool is created on first use and never destroyed, so maps taken from it stay usable while
// other statics are torn down at exit.
containers::FoldMapPool<std::string, std::string>& StringMaps() {
  static auto* pool = new containers::FoldMapPool<std::string, std::string>(8);
  return *pool;
}

std::string_view IdentifierText(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  return id == nullptr ? std::string_view() : types::InternBytes(id->Value);
}

std::string_view IdentifierTextLower(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  return id == nullptr ? std::string_view() : types::InternLower(id->Value, false);
}

std::string_view IdentifierView(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  return id == nullptr ? std::string_view() : id->Value;
}

std::string JoinNameParts(const ast::NodeList& parts) {
  std::string out;
  for (const ast::Node* part : parts) {
    const auto* p = ast::As<ast::NameNamePart>(part);
    if (p == nullptr) continue;
    if (!out.empty()) out += '\\';
    out.append(p->Value);
  }
  return out;
}

// "\Foo", "namespace\Foo" and "Foo" all give "Foo" here; a caller that needs the difference must
// look at the node type, as ResolveNameNode does.
std::string NameText(const ast::Node* node) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
      return std::string(ast::Cast<ast::Identifier>(node)->Value);
    case ast::NodeType::NameName:
      return JoinNameParts(ast::Cast<ast::NameName>(node)->Parts);
    case ast::NodeType::NameFullyQualified:
      return JoinNameParts(ast::Cast<ast::NameFullyQualified>(node)->Parts);
    case ast::NodeType::NameRelative:
      return JoinNameParts(ast::Cast<ast::NameRelative>(node)->Parts);
    default:
      return {};
  }
}

std::string ResolveNameNode(const ast::Node* node, const DeclScope& scope) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
    case ast::NodeType::NameName:
      return ResolveClassName(NameText(node), scope);
    // A relative name bypasses the imports: in namespace App, namespace\Foo is App\Foo even when
    // Foo is imported.
    case ast::NodeType::NameRelative: {
      std::string parts = NameText(node);
      return scope.namespace_name.empty() ? parts : Join(scope.namespace_name, parts);
    }
    case ast::NodeType::NameFullyQualified:
      return NameText(node);
    default:
      return {};
  }
}

std::string ResolveClassName(std::string_view text, const DeclScope& scope) {
  text = Trim(text);
  // "Collection <int, User>" becomes "Collection"; the second trim drops the space left before the
  // bracket. Without a bracket find gives npos and the whole text stays.
  text = Trim(text.substr(0, text.find('<')));
  if (text.empty()) return {};
  if (const std::string* imported = ImportOf(&scope, text)) return *imported;
  std::string out;
  if (ImportOfFirstSegment(&scope, text, &out)) return out;
  // No import applies, so the name is relative to the namespace even when qualified: "Foo\Bar" in
  // App is App\Foo\Bar.
  return scope.namespace_name.empty() ? std::string(text) : Join(scope.namespace_name, text);
}

std::string QualifyGlobalName(std::string_view name) {
  if (name.empty() || name.find('\\') != std::string_view::npos) return std::string(name);
  std::string out = "\\";
  out.append(name);
  return out;
}

// "App\Models\User" gives "App\Models" and "User"; a name without a backslash gets an empty
// namespace.
std::pair<std::string, std::string> SplitNamespace(std::string_view name) {
  size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) return {std::string(), std::string(name)};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::string_view ShortNameLower(std::string_view name) {
  size_t slash = name.rfind('\\');
  return types::InternLower(slash == std::string_view::npos ? name : name.substr(slash + 1), false);
}

std::string ResolveDocTypeName(std::string_view name, const DeclScope* scope) {
  if (name.empty()) return {};
  if (name.front() == '\\') return std::string(name.substr(1));
  if (scope == nullptr) return std::string(name);
  if (const std::string* imported = ImportOf(scope, name)) return *imported;
  // From here on the name is not imported as a whole. An unqualified one takes the same path as a
  // name in code; only qualified ones reach the rules below.
  if (name.find('\\') == std::string_view::npos) return ResolveClassName(name, *scope);
  std::string out;
  if (ImportOfFirstSegment(scope, name, &out)) return out;
  // A qualified doc name that starts with the namespace's own first segment is taken as already
  // complete. In App\Models, "App\Entity\User" stays as it is, while "Entity\User" becomes
  // App\Models\Entity\User. The import test comes earlier, so an imported first segment wins over
  // this rule.
  std::string_view ns_first = FirstSegment(scope->namespace_name);
  if (!ns_first.empty() && types::EqualsNameFold(ns_first, FirstSegment(name)))
    return std::string(name);
  return scope->namespace_name.empty() ? std::string(name) : Join(scope->namespace_name, name);
}

bool LooksLikeClassName(std::string_view name, const DeclScope* scope) {
  if (name.empty()) return false;
  // Tested before the keywords, so an imported name counts as a class even when it is also a type
  // keyword.
  if (ImportOf(scope, name) != nullptr) return true;
  if (phpdoc::IsTypeKeyword(name)) return false;
  if (name.find('\\') != std::string_view::npos) return true;
  // A bare name that is not imported needs an ASCII capital or an underscore in front: "User" and
  // "_Old" pass, "user" does not.
  return (name.front() >= 'A' && name.front() <= 'Z') || name.front() == '_';
}

void TemplateNameSet(const NameSet* parent, NameSet* target,
                     const std::vector<types::TemplateParam>& templates) {
  if (parent == nullptr && templates.empty()) return;
  if (target == nullptr || target->IsAbsent()) return;
  // When parent and target are the same set its names are already there, and adding to it would
  // change the set during its own iteration.
  if (parent != nullptr && parent != target) {
    parent->ForEach([&](std::string_view key, const containers::Empty&) { AddName(target, key); });
  }
  for (const auto& t : templates) AddName(target, t.name);
}

// The result is one of the two pointers passed in, so it is valid only as long as that set.
// Without a doc block target is not filled at all.
const NameSet* LocalTypeNameSet(const NameSet* file_set, NameSet* target,
                                const phpdoc::DocBlock* doc) {
  if (doc == nullptr) return file_set;
  TemplateNameSet(file_set, target, doc->templates);
  for (const auto& alias : doc->type_aliases) AddName(target, alias.name);
  for (const auto& imported : doc->imported_types) AddName(target, imported.local_name);
  return target;
}

}  // namespace phpq::symbols
