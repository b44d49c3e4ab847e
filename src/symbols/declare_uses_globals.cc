// `use` imports and the global variables that assignments create.

#include "ast/nodes.h"
#include "phpdoc/doc_text.h"
#include "symbols/declaration_collector.h"
#include "symbols/name_resolution.h"
#include "symbols/stub_attributes.h"
#include "symbols/type_hint_text.h"
#include "types/type_text.h"

namespace phpq::symbols::internal {
namespace {

constexpr std::string_view kFunctionImport = "function";
constexpr std::string_view kConstImport = "const";
constexpr std::string_view kVarTag = "@var";

// An empty result stands for a class import. Callers rely on this to decide whether the name
// belongs in the class import table.
std::string ImportKind(const ast::Node* keyword) {
  std::string_view kind = IdentifierTextLower(keyword);
  if (kind == kFunctionImport || kind == kConstImport) return std::string(kind);
  return {};
}

// Without an explicit alias PHP uses the last segment: for App\Models\User the last separator is
// at index 10, so the text from 11 on, User, is returned. A name with no separator is its own
// alias.
std::string AliasOf(const ast::Node* alias, std::string_view name) {
  std::string_view text = IdentifierView(alias);
  if (!text.empty()) return std::string(text);
  size_t cut = name.rfind('\\');
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// The assigned-to side of any of PHP's assignment forms.
const ast::Node* AssignmentTarget(const ast::Node* expr) {
  if (expr == nullptr) return nullptr;
  using T = ast::NodeType;
  switch (expr->node_type) {
    case T::ExprAssign:
      return ast::Cast<ast::ExprAssign>(expr)->Var;
    case T::ExprAssignReference:
      return ast::Cast<ast::ExprAssignReference>(expr)->Var;
// Each compound assignment is a separate node struct with its own Var field, so each type needs
// its own cast. A new assignment form must be added to this list, or its target is taken for no
// assignment at all.
#define PHPQ_COMPOUND(type) \
  case T::type:             \
    return ast::Cast<ast::type>(expr)->Var;
      PHPQ_COMPOUND(ExprAssignBitwiseAnd)
      PHPQ_COMPOUND(ExprAssignBitwiseOr)
      PHPQ_COMPOUND(ExprAssignBitwiseXor)
      PHPQ_COMPOUND(ExprAssignCoalesce)
      PHPQ_COMPOUND(ExprAssignConcat)
      PHPQ_COMPOUND(ExprAssignDiv)
      PHPQ_COMPOUND(ExprAssignMinus)
      PHPQ_COMPOUND(ExprAssignMod)
      PHPQ_COMPOUND(ExprAssignMul)
      PHPQ_COMPOUND(ExprAssignPlus)
      PHPQ_COMPOUND(ExprAssignPow)
      PHPQ_COMPOUND(ExprAssignShiftLeft)
      PHPQ_COMPOUND(ExprAssignShiftRight)
#undef PHPQ_COMPOUND
    default:
      return nullptr;
  }
}

// Treats list(...) and [...] alike. The result points into the node and is null for anything that
// is not a destructuring pattern.
const ast::NodeList* DestructuringItems(const ast::Node* expr) {
  if (const auto* l = ast::As<ast::ExprList>(expr)) return &l->Items;
  if (const auto* a = ast::As<ast::ExprArray>(expr)) return &a->Items;
  return nullptr;
}

// Collects names in source order, going into nested patterns: [$a, [$b, $c]] gives a, b, c.
// Skipped slots and targets that are not plain variables, such as $o->p, add nothing. The depth
// limit keeps deeply nested input from exhausting the call stack.
void DestructuredNames(const ast::NodeList& items, std::vector<std::string>& names, int depth) {
  if (depth > kMaxWalkDepth) return;
  for (const ast::Node* n : items) {
    const auto* item = ast::As<ast::ExprArrayItem>(n);
    if (item == nullptr || item->Val == nullptr) continue;
    if (const ast::NodeList* nested = DestructuringItems(item->Val)) {
      DestructuredNames(*nested, names, depth + 1);
    } else if (std::string_view name = PlainVariableName(item->Val); !name.empty()) {
      names.emplace_back(name);
    }
  }
}

// The doc comment written before a variable.
std::string_view VariableDocComment(const ast::Node* var) {
  const auto* v = ast::Cast<ast::ExprVariable>(var);
  // The comment may hang on the dollar token or on the name that follows it, so the first is tried
  // and then the second. The node must be an ExprVariable.
  std::string_view doc = LastDocComment(v->DollarToken);
  if (!doc.empty()) return doc;
  const auto* id = ast::As<ast::Identifier>(v->Name);
  return id == nullptr ? std::string_view() : LastDocComment(id->IdentifierToken);
}

struct VarTag {
  std::string name;  // without "$"; empty for a nameless tag
  std::string type;
};

// Every @var tag of a comment with the variable it names.
std::vector<VarTag> VarTags(std::string_view comment) {
  std::vector<VarTag> tags;
  phpdoc::ForEachDocLine(comment, [&](std::string_view line) {
    if (!line.starts_with(kVarTag)) return;
    std::string_view rest = line.substr(kVarTag.size());
    // The tag must end here or be followed by a blank; otherwise a longer tag that merely begins
    // with the same letters would be accepted.
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return;
    rest = phpdoc::TrimDocLine(rest);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    VarTag tag;
    if (rest.starts_with('$')) {
      // "@var $name Type"
      std::vector<std::string_view> fields = phpdoc::Fields(rest);
      // rest begins with a dollar sign, so there is at least one field to index. For "@var $count
      // int" the name becomes count and the type int; with no second field the type stays empty.
      tag.name = std::string(phpdoc::IdentifierRun(fields[0].substr(1)));
      if (fields.size() > 1) tag.type = std::string(phpdoc::TypeHead(fields[1]));
    } else if (auto split = phpdoc::SplitTypeAndVariable(rest)) {
      tag.name = std::string(phpdoc::IdentifierRun(split->name));
      tag.type = std::move(split->type);
    } else {
      tag.type = std::string(phpdoc::TypeHead(rest));
    }
    tags.push_back(std::move(tag));
  });
  return tags;
}

}  // namespace

void DeclarationCollector::DeclareUses(const ast::Node* node) {
  const auto* use = ast::Cast<ast::StmtUse>(node);
  std::string kind = ImportKind(use->Type);
  for (const ast::Node* n : use->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(n);
    if (clause == nullptr) continue;
    std::string name = NameText(clause->UsedName);
    if (name.empty()) continue;
    std::string alias = AliasOf(clause->Alias, name);
    // Only class imports enter this table, since PHP keeps functions and constants in separate
    // import tables; adding them would make a class of the same name resolve wrongly. It is done
    // before both strings are moved into the symbol.
    if (kind.empty()) scope_.class_imports->Set(alias, name, true);
    Symbol s = NewSymbol(SymbolKind::kUse);
    s.name = alias;
    s.fqcn = std::move(name);
    s.alias = std::move(alias);
    s.set_import_kind(kind);
    Emit(std::move(s), clause);
  }
}

void DeclarationCollector::DeclareGroupUses(const ast::Node* node) {
  const auto* group = ast::Cast<ast::StmtGroupUse>(node);
  std::string group_kind = ImportKind(group->Type);
  std::string prefix = NameText(group->Prefix);
  for (const ast::Node* n : group->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(n);
    if (clause == nullptr) continue;
    std::string tail = NameText(clause->UsedName);
    if (tail.empty()) continue;
    // The prefix and the clause are joined before the alias is taken: "use App\{Models\User}"
    // gives App\Models\User with alias User.
    std::string full = prefix.empty() ? tail : prefix + "\\" + tail;
    std::string alias = AliasOf(clause->Alias, full);
    // A kind on the whole group applies to every clause. Without one, each clause may carry its
    // own, as in "use App\{Foo, function bar}".
    std::string kind = group_kind.empty() ? ImportKind(clause->Type) : group_kind;
    if (kind.empty()) scope_.class_imports->Set(alias, full, true);
    Symbol s = NewSymbol(SymbolKind::kUse);
    s.name = alias;
    s.fqcn = std::move(full);
    s.alias = std::move(alias);
    s.set_import_kind(std::move(kind));
    Emit(std::move(s), clause);
  }
}

void DeclarationCollector::RecordGlobal(std::string_view name, const ast::Node* at,
                                        std::string type, std::string_view doc) {
  Symbol s = NewSymbol(SymbolKind::kVar);
  // PHP variables do not belong to a namespace, so the one set by NewSymbol is cleared and the key
  // is simply the name with its dollar sign.
  s.namespace_name.clear();
  s.name = "$" + std::string(name);
  s.fqcn = s.name;
  s.return_type = std::move(type);
  s.doc = ShareText(doc);
  Emit(std::move(s), at);
}

void DeclarationCollector::DeclareGlobals(const ast::Node* stmt) {
  const ast::Node* expr = ast::Cast<ast::StmtExpression>(stmt)->Expr;
  const ast::Node* target = AssignmentTarget(expr);
  if (target == nullptr) return;
  const auto* assign = ast::As<ast::ExprAssign>(expr);
  if (assign != nullptr) {
    if (const ast::NodeList* items = DestructuringItems(assign->Var)) {
      std::vector<std::string> names;
      DestructuredNames(*items, names, 0);
      // Every name of the pattern is placed at the statement, and no types are attached.
      for (const std::string& name : names) RecordGlobal(name, stmt);
      return;
    }
  }
  // Writing to an element also creates the variable that holds it, so $a['x']['y'] = 1 is followed
  // down to $a.
  const ast::Node* base = target;
  while (const auto* dim = ast::As<ast::ExprArrayDimFetch>(base)) base = dim->Var;
  std::string_view name = PlainVariableName(base);
  if (name.empty()) {
    // A target such as $o->p creates no global itself, but a variable further right in the chain
    // still can. No fallback position is given, so such a variable is recorded only where its own
    // assignment has a position.
    if (assign != nullptr) DeclareChainedGlobals(assign->Expr, nullptr, false);
    return;
  }
  if (assign != nullptr) {
    std::string_view doc = VariableDocComment(base);
    std::vector<VarTag> tags = doc.empty() ? std::vector<VarTag>() : VarTags(doc);
    if (!tags.empty()) {
      // The doc says which globals this is: named tags only.
      for (const VarTag& tag : tags) {
        if (tag.name.empty()) continue;
        std::string type;
        if (!tag.type.empty()) {
          type = ResolvedTypeString(types::ParseTypeText(tag.type), &scope_, scope_.template_names);
        }
        RecordGlobal(tag.name, stmt, std::move(type), doc);
      }
      return;
    }
  }
  RecordGlobal(name, stmt);
  // In $a = $b = 1 the line above records $a, and this call goes on with $b.
  if (assign != nullptr) DeclareChainedGlobals(assign->Expr, stmt, false);
}

void DeclarationCollector::DeclareBodyGlobals(const ast::Node* stmt) {
  // Inside a body an assignment is a local unless a `global` statement
  // named the variable earlier.
  if (body_globals_ == nullptr || body_globals_->empty()) return;
  // The whole expression is passed, so the leftmost target is checked against the body's globals
  // as well.
  DeclareChainedGlobals(ast::Cast<ast::StmtExpression>(stmt)->Expr, stmt, true);
}

// Follows assignments to the right, recording each plain variable. Targets such as properties are
// passed over and the walk continues, but a variable whose name is itself computed ends it. With
// only_declared_globals set, body_globals_ must not be null.
void DeclarationCollector::DeclareChainedGlobals(const ast::Node* expr, const ast::Node* fallback,
                                                 bool only_declared_globals) {
  while (const auto* assign = ast::As<ast::ExprAssign>(expr)) {
    if (ast::As<ast::ExprVariable>(assign->Var) != nullptr) {
      std::string_view name = PlainVariableName(assign->Var);
      if (name.empty()) return;
      bool listed = true;
      if (only_declared_globals) {
        listed =
            std::find(body_globals_->begin(), body_globals_->end(), name) != body_globals_->end();
      }
      const ast::Node* at = assign->GetPosition() != nullptr ? assign : fallback;
      if (listed && at != nullptr && at->GetPosition() != nullptr) RecordGlobal(name, at);
    }
    expr = assign->Expr;
  }
}

void DeclarationCollector::NoteGlobalStatement(const ast::Node* node) {
  // The list is null when no body is being collected. Names are stored without the dollar sign to
  // match the lookup in DeclareChainedGlobals, where a duplicate makes no difference.
  if (body_globals_ == nullptr) return;
  for (const ast::Node* v : ast::Cast<ast::StmtGlobal>(node)->Vars) {
    std::string_view name = PlainVariableName(v);
    if (!name.empty()) body_globals_->emplace_back(name);
  }
}

}  // namespace phpq::symbols::internal
