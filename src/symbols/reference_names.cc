// Names written in a file as the fully qualified names that reference
// edges carry.

#include <array>

#include "ast/nodes.h"
#include "base/text.h"
#include "symbols/name_resolution.h"
#include "symbols/reference_walk.h"
#include "types/intern.h"

namespace phpq::symbols::internal {
namespace {

// Turns PHP names into qualified names by consulting the import tables, the current namespace and,
// for unqualified functions and constants, the symbol index. The two use-statement collectors fill
// those tables and add an edge per named clause, so a name resolves against whatever was imported
// before it was asked about. Class names, and any name containing a backslash, go through the
// class imports; bare functions and constants have tables of their own. An empty result from a
// resolver means there is nothing to refer to.
constexpr std::string_view kFunctionImport = "function";
constexpr std::string_view kConstImport = "const";

// Hints that name no class.
constexpr std::array<std::string_view, 14> kBuiltinTypes = {
    "int",   "null",  "bool",  "void",   "true",   "mixed",    "never",
    "array", "false", "float", "string", "object", "callable", "iterable"};

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A name asked against several words as LowersTo asks: whether it is ASCII
// is found once, and a name that is not is lowered once.
class FoldedName {
 public:
  // Keeps a view of the text, so the string behind it has to outlive this object. ResolveTypeRef
  // declares its local string first for that reason.
  explicit FoldedName(std::string_view text) : text_(text), ascii_(IsAscii(text)) {
    if (!ascii_) lowered_ = types::LowerText(text);
  }
  bool Is(std::string_view word) const {
    // The non-ASCII path compares bytes exactly against the lowered copy, so every word passed in
    // must already be lower case, as the entries of kBuiltinTypes are.
    return ascii_ ? base::EqualsAsciiFold(text_, word) : lowered_ == word;
  }
  bool IsBuiltinType() const {
    for (std::string_view t : kBuiltinTypes) {
      if (Is(t)) return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  bool ascii_;
  std::string lowered_;
};

std::string Join(std::string_view a, std::string_view b) {
  // In the global namespace the name stands alone, without a leading backslash: "" and "Foo" give
  // Foo, while "App" and "Foo" give App\Foo.
  if (a.empty()) return std::string(b);
  std::string out;
  out.reserve(a.size() + 1 + b.size());
  out.append(a).append("\\").append(b);
  return out;
}

// Returns a view into the argument: "Lib\Db\Conn" gives "Conn", and a name without a backslash
// comes back whole.
std::string_view LastSegment(std::string_view name) {
  size_t cut = name.rfind('\\');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool LowersTo(std::string_view text, std::string_view word) {
  if (IsAscii(text)) return base::EqualsAsciiFold(text, word);
  return types::LowerText(text) == word;
}

// Leaves `target` untouched when it returns false, so callers can go on to the namespace rule.
bool ReferenceWalk::ImportedAlias(std::string_view first_segment, std::string* target) const {
  // Most files import nothing: no hash for them.
  if (imports.classes == nullptr || imports.classes->Len() == 0) return false;
  const std::string* t = imports.classes->Get(first_segment);
  if (t == nullptr) return false;
  *target = *t;
  return true;
}

// Records the alias twice: in the class imports, so that the bare name resolves to the target, and
// in class_alias_names_, so that ResolveWithImports does not expand it as the prefix of a longer
// name.
void ReferenceWalk::NoteClassAlias(std::string_view alias, std::string target) {
  if (imports.classes == nullptr) return;
  imports.classes->Set(std::string(alias), std::move(target), true);
  class_alias_names_.insert(types::LowerText(alias));
}

// Called when a `use` clause takes over the same name, which from then on is an ordinary import
// and may serve as a prefix again.
void ReferenceWalk::ForgetClassAlias(std::string_view alias) {
  if (!class_alias_names_.empty()) class_alias_names_.erase(types::LowerText(alias));
}

bool ReferenceWalk::IsClassAliasName(std::string_view name) const {
  return !class_alias_names_.empty() && class_alias_names_.contains(types::LowerText(name));
}

// An import wins over the namespace. In namespace App with `use Lib\Foo`, Foo gives Lib\Foo, while
// an unimported Bar gives App\Bar.
std::string ReferenceWalk::QualifyClassName(std::string_view text) const {
  std::string target;
  if (ImportedAlias(text, &target)) return target;
  return Join(namespace_name, text);
}

std::string ReferenceWalk::ResolveWithImports(std::string_view name) const {
  size_t cut = name.find('\\');
  if (cut == std::string_view::npos) return QualifyClassName(name);
  std::string target;
  // Just the first segment is looked up, and the rest is appended from its backslash on. With `use
  // Lib\Db`, the name Db\Conn splits at 2 and gives Lib\Db + \Conn; without that import, namespace
  // App gives App\Db\Conn.
  if (!IsClassAliasName(name.substr(0, cut)) && ImportedAlias(name.substr(0, cut), &target))
    return target + std::string(name.substr(cut));
  return Join(namespace_name, name);
}

// Yields an empty string for built-in types and for node kinds not listed here. `self`, `static`
// and `parent` depend on current_class and parent_class, so the walk must have these set for the
// class it is in.
std::string ReferenceWalk::ResolveTypeRef(const ast::Node* node) const {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
    case ast::NodeType::NameName: {
      std::string text = node->node_type == ast::NodeType::Identifier
                             ? std::string(IdentifierView(node))
                             : JoinNameParts(ast::Cast<ast::NameName>(node)->Parts);
      if (text.empty()) return {};
      const FoldedName name(text);
      // The keywords and built-in types are tested before imports and namespace; otherwise `int`
      // inside namespace App would come out as the class App\int.
      if (name.Is("self") || name.Is("static")) return current_class;
      if (name.Is("parent")) return parent_class;
      if (name.IsBuiltinType()) return {};
      return ResolveWithImports(text);
    }
    case ast::NodeType::Nullable:
      // The nullable mark does not change the class, so ?Foo resolves just as Foo does.
      return ResolveTypeRef(ast::Cast<ast::Nullable>(node)->Expr);
    case ast::NodeType::NameFullyQualified:
      return JoinNameParts(ast::Cast<ast::NameFullyQualified>(node)->Parts);
    case ast::NodeType::NameRelative:
      // A relative name is bound to the current namespace and skips the imports, even if its first
      // segment matches an alias.
      return Join(namespace_name, JoinNameParts(ast::Cast<ast::NameRelative>(node)->Parts));
    default:
      return {};
  }
}

std::string ReferenceWalk::ResolveFunctionName(const ast::Node* node) const {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::NameName: {
      std::string text = JoinNameParts(ast::Cast<ast::NameName>(node)->Parts);
      if (text.empty()) return {};
      // A qualified function name takes its prefix from the class imports, not the function
      // imports: with `use Lib\Util`, Util\run() gives Lib\Util\run.
      if (text.find('\\') != std::string::npos) return ResolveWithImports(text);
      // Only `use function` imports name functions.
      if (imports.functions != nullptr && imports.functions->Len() != 0) {
        if (const std::string* t = imports.functions->Get(text)) return *t;
      }
      // In the global namespace the qualified and global names are the same, so there is nothing
      // to settle or defer.
      if (namespace_name.empty()) return text;
      return SettleName(Join(namespace_name, text), text, false);
    }
    case ast::NodeType::NameFullyQualified:
      return JoinNameParts(ast::Cast<ast::NameFullyQualified>(node)->Parts);
    case ast::NodeType::NameRelative:
      return Join(namespace_name, JoinNameParts(ast::Cast<ast::NameRelative>(node)->Parts));
    default:
      return {};
  }
}

std::string ReferenceWalk::ResolveConstText(std::string_view text) const {
  const FoldedName name(text);
  // These three literals are matched in any letter case and give no name, hence no constant to
  // refer to.
  if (name.Is("null") || name.Is("true") || name.Is("false")) return {};
  if (imports.constants != nullptr && !imports.constants->empty()) {
    if (auto it = imports.constants->find(std::string(text)); it != imports.constants->end()) {
      return it->second;
    }
  }
  if (namespace_name.empty()) return std::string(text);
  return SettleName(Join(namespace_name, text), text, true);
}

// With an index the choice is made at once. Without one the qualified name is returned, and if
// names are being deferred, both candidates are left in pending_ with no edges yet. Each deferred
// name overwrites the last, so pending_ has to be picked up before another name is resolved.
std::string ReferenceWalk::SettleName(std::string qualified, std::string_view global,
                                      bool constant) const {
  if (index_ != nullptr) {
    return SettlesGlobal(*index_, qualified, global, constant) ? std::string(global) : qualified;
  }
  if (deferred_ != nullptr) pending_ = DeferredName{qualified, std::string(global), constant, {}};
  return qualified;
}

std::string ReferenceWalk::ResolveConstName(const ast::Node* node) const {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
      return ResolveConstText(IdentifierView(node));
    case ast::NodeType::NameName: {
      std::string text = JoinNameParts(ast::Cast<ast::NameName>(node)->Parts);
      if (text.empty()) return {};
      // Bare names go to the constant imports and the global fallback; qualified ones use the
      // class imports and are never deferred.
      if (text.find('\\') == std::string::npos) return ResolveConstText(text);
      return ResolveWithImports(text);
    }
    case ast::NodeType::NameFullyQualified:
      return JoinNameParts(ast::Cast<ast::NameFullyQualified>(node)->Parts);
    case ast::NodeType::NameRelative:
      return Join(namespace_name, JoinNameParts(ast::Cast<ast::NameRelative>(node)->Parts));
    default:
      return {};
  }
}

// Handles expressions that stand for a class: a written name, Foo::class, or a string literal.
// Anything else, such as a variable, gives an empty string.
std::string ReferenceWalk::ResolveClassExpr(const ast::Node* node) const {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
    case ast::NodeType::Nullable:
    case ast::NodeType::NameName:
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::NameRelative:
      return ResolveTypeRef(node);
    case ast::NodeType::ExprClassConstFetch: {
      const auto* f = ast::Cast<ast::ExprClassConstFetch>(node);
      const std::string_view constant = IdentifierView(f->Const);
      // Foo::class names the class Foo itself; fetching another constant, as in Foo::BAR, yields a
      // value and so gives no class here.
      if (types::CompareFold(constant, "class", 0, 0, constant.size(), 5) != 0) return {};
      return ResolveTypeRef(f->Class);
    }
    case ast::NodeType::ScalarString: {
      // A class name in a string is always fully qualified.
      std::string_view raw = ast::Cast<ast::ScalarString>(node)->Value;
      while (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) raw.remove_prefix(1);
      while (!raw.empty() && (raw.back() == '"' || raw.back() == '\'')) raw.remove_suffix(1);
      // The name is kept without a leading backslash to match the other resolvers: '\App\Foo'
      // loses its quotes, then the backslash, and gives App\Foo. Imports and namespace are not
      // applied.
      if (raw.starts_with('\\')) raw.remove_prefix(1);
      return std::string(raw);
    }
    default:
      return {};
  }
}

// One kind applies to the whole statement, and an empty or unrecognised one counts as a class
// import.
void ReferenceWalk::CollectUseListRefs(const ast::Node* node) {
  const auto* use = ast::Cast<ast::StmtUse>(node);
  std::string kind(IdentifierTextLower(use->Type));
  for (const ast::Node* n : use->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(n);
    if (clause == nullptr) continue;
    std::string name = NameText(clause->UsedName);
    if (name.empty()) continue;
    std::string alias(IdentifierView(clause->Alias));
    // Without `as`, the last segment becomes the alias: `use Lib\Db` imports Db.
    if (alias.empty()) alias = std::string(LastSegment(name));
    if (kind == kFunctionImport) {
      if (imports.functions != nullptr) imports.functions->Set(alias, name, true);
    } else if (kind == kConstImport) {
      if (imports.constants != nullptr) (*imports.constants)[alias] = name;
    } else if (imports.classes != nullptr) {
      // The earlier alias mark must go along with the new import; if it stayed, Db\Conn would
      // resolve under the namespace instead of under the imported Db.
      ForgetClassAlias(alias);
      imports.classes->Set(alias, name, true);
    }
    // The edge is added whichever table took the import, and even when that table is null.
    Add(name, RefKind::kUseStatement, clause);
  }
}

void ReferenceWalk::CollectGroupUseRefs(const ast::Node* node) {
  const auto* group = ast::Cast<ast::StmtGroupUse>(node);
  std::string group_kind(IdentifierTextLower(group->Type));
  std::string prefix = NameText(group->Prefix);
  for (const ast::Node* n : group->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(n);
    if (clause == nullptr) continue;
    std::string tail = NameText(clause->UsedName);
    if (tail.empty()) continue;
    // Every clause is completed with the group's prefix before its alias is derived: `use Lib\{Db,
    // Net\Http}` imports Db as Lib\Db and Http as Lib\Net\Http.
    std::string name = prefix.empty() ? tail : prefix + "\\" + tail;
    std::string alias(IdentifierView(clause->Alias));
    if (alias.empty()) alias = std::string(LastSegment(name));
    // A kind on the group covers all its clauses; without one each clause supplies its own, so
    // `use Lib\{Db, function run}` fills both the class and the function table.
    std::string kind =
        group_kind.empty() ? std::string(IdentifierTextLower(clause->Type)) : group_kind;
    if (kind == kFunctionImport) {
      if (imports.functions != nullptr) imports.functions->Set(alias, name, true);
    } else if (kind == kConstImport) {
      if (imports.constants != nullptr) (*imports.constants)[alias] = name;
    } else if (imports.classes != nullptr) {
      ForgetClassAlias(alias);
      imports.classes->Set(alias, name, true);
    }
    Add(name, RefKind::kUseStatement, clause);
  }
}

}  // namespace phpq::symbols::internal

namespace phpq::symbols {

bool SettlesGlobal(const SymbolIndex& index, std::string_view qualified, std::string_view global,
                   bool constant) {
  auto declared = [&](std::string_view name) {
    SymbolPtr s = index.Lookup(name);
    // For a constant, a symbol of another kind under the same name does not count as declared.
    return s != nullptr && (!constant || s->kind == SymbolKind::kConst);
  };
  // With App\strlen absent and strlen present the result is true. If both are declared the
  // namespace's own wins, and if neither is, the qualified name stands; both cases give false.
  return !declared(qualified) && declared(global);
}

}  // namespace phpq::symbols
