/*
 * Finds class, function and constant names in a PHP syntax tree that an import or the current
 * namespace lets one write shorter, and builds the text edits for them. The constructor gathers
 * what the checks rest on: the namespace, the existing imports and the names already written
 * unqualified. Run then sends Walk over the tree, and the names it picks go to RecordOccurrence,
 * where ResolveWrittenName expands the written text to a full name and ShortForm chooses a
 * replacement, with a new import if one is needed. The recorded occurrences become separate fixes,
 * and BuildFixAllEdits merges them into one set of edits that can be applied together.
 */
#include "symbols/shorten_names.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ast/default_visitor.h"
#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// Deeper expressions are not searched: no fix is always safe.
constexpr int kMaxVisitDepth = 2048;

// Gives the slot of written_unqualified_ for a kind. CollectWrittenNames fills the sets and
// CanAddImport reads them, so both must go through this mapping; a kind other than function or
// constant lands in the class slot.
size_t KindIndex(ImportKind kind) {
  return kind == ImportKind::kFunction ? 1 : kind == ImportKind::kConst ? 2 : 0;
}

// "App\Models\User" gives "User", and a name without a backslash is returned whole. A trailing
// backslash gives an empty view, which CanAddImport rejects. The result points into the argument's
// text.
std::string_view LastSegment(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Removes one backslash at most, so "\App\User" and "App\User" compare alike afterwards.
std::string_view StripLeadingBackslash(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return name;
}

// Equal once lowered as PHP lowers names.
bool SameLowered(std::string_view a, std::string_view b) {
  return types::LowerText(a) == types::LowerText(b);
}

// The parts of the three name node kinds, or null for other nodes, an Identifier included. Callers
// also use the null as the test for "not a name".
const ast::NodeList* NameParts(const ast::Node* name) {
  if (const auto* n = ast::As<ast::NameName>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameFullyQualified>(name)) return &n->Parts;
  if (const auto* n = ast::As<ast::NameRelative>(name)) return &n->Parts;
  return nullptr;
}

// The text carries no leading backslash or "namespace" word even when the node is fully qualified
// or relative, so callers that care must look at the node type as well.
std::string JoinedParts(const ast::Node* name) {
  std::string out;
  const ast::NodeList* parts = NameParts(name);
  if (parts == nullptr) return out;
  for (const ast::Node* part : *parts) {
    const auto* p = ast::As<ast::NameNamePart>(part);
    if (p == nullptr) continue;
    if (!out.empty()) out += '\\';
    out += p->Value;
  }
  return out;
}

bool KindFits(ImportKind kind, SymbolKind symbol) {
  switch (kind) {
    case ImportKind::kFunction:
      return symbol == SymbolKind::kFunction;
    case ImportKind::kConst:
      return symbol == SymbolKind::kConst;
    default:
      return IsClassLike(symbol);
  }
}

// Returns the first symbol of a fitting kind. With a null index nothing is ever found:
// ResolveWrittenName then places unimported, unqualified functions and constants in the current
// namespace, and CanAddImport sees no clash with a neighbouring declaration.
SymbolPtr FindSymbolInNamespace(const NamespaceSymbolLookup* index, std::string_view ns,
                                std::string_view short_name, ImportKind kind) {
  if (index == nullptr || short_name.empty()) return nullptr;
  for (const SymbolPtr& s : index->LookupInNamespace(ns, short_name)) {
    if (s != nullptr && KindFits(kind, s->kind)) return s;
  }
  return nullptr;
}

}  // namespace

// null, self, true, false, parent and static, and the other type words.
bool IsReservedClassWord(std::string_view text) {
  // Lowered first, so that "NULL" and "Self" count as well.
  return IsBuiltinTypeWord(types::LowerText(text));
}

// No value means the node is not a name at all; an empty string means a name node without usable
// parts. ResolveWrittenName treats the two alike.
std::optional<std::string> WrittenNameText(const ast::Node* name) {
  if (const auto* id = ast::As<ast::Identifier>(name)) return std::string(id->Value);
  if (NameParts(name) == nullptr) return std::nullopt;
  return JoinedParts(name);
}

// In namespace "App", "\App\Http\Kernel" gives "Http\Kernel". In the global namespace only a name
// without inner backslashes has a relative form, and it is the name itself.
std::optional<std::string> StripNamespacePrefix(std::string_view namespace_name,
                                                std::string_view name) {
  name = StripLeadingBackslash(name);
  if (namespace_name.empty()) {
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    return std::string(name);
  }
  // The added backslash keeps "App" from matching "Application\User", and also rejects the bare
  // name "App". The cut below applies this lowered prefix's length to the original text, so it
  // relies on lowering keeping the byte count.
  const std::string prefix = types::LowerText(namespace_name) + "\\";
  if (!types::LowerText(name).starts_with(prefix)) return std::nullopt;
  return std::string(name.substr(prefix.size()));
}

// A global name written with its backslash, such as "\strlen", counts as unqualified too.
bool IsUnqualified(std::string_view name) {
  return StripLeadingBackslash(name).find('\\') == std::string_view::npos;
}

ShortNameFinder::ShortNameFinder(std::string_view source, const ast::Node* root,
                                 const NamespaceSymbolLookup* index, GlobalImportFlags flags)
    : source_(source), root_(root), index_(index), flags_(flags) {
  // One namespace_ and one imports_ serve the whole tree, which is right only while there is a
  // single namespace section. Run checks this flag and returns no fixes otherwise.
  single_section_ = NamespaceSections(root).size() == 1;
  namespace_ = NamespaceAt(root, -1);
  imports_ = BuildImportSet(CollectUseImports(root));
  CollectWrittenNames();
}

// In namespace "App", "User" gives "App\User"; in the global namespace the text stays as it is.
// Empty text gives an empty result, not the bare namespace, and RecordOccurrence drops it.
std::string ShortNameFinder::Qualify(std::string_view text) const {
  text = StripLeadingBackslash(text);
  if (text.empty()) return {};
  if (namespace_.empty()) return std::string(text);
  return namespace_ + "\\" + std::string(text);
}

const UseImport* ShortNameFinder::ClassImportOfFirstSegment(std::string_view text) const {
  const size_t slash = text.find('\\');
  // Without a backslash, slash is npos and substr takes the whole text, so an unqualified name is
  // looked up as its own first segment.
  return imports_.ByAlias(ImportKind::kClass, text.substr(0, slash));
}

// Collects the names whose meaning a new import could change. If the code has "new User" for
// App\User, importing Lib\User would silently redirect it, so CanAddImport refuses an alias found
// here.
void ShortNameFinder::CollectWrittenNames() {
  ast::Walk(root_, [&](ast::WalkPath path) {
    const ast::Node* n = path.back().node;
    switch (n->node_type) {
      case ast::NodeType::StmtUse:
      case ast::NodeType::StmtGroupUse:
        // The names inside use statements are not read through other imports, so they must not
        // reserve an alias.
        return ast::WalkControl::kSkipChildren;
      case ast::NodeType::NameName:
        // Only plain names go on; fully qualified and relative ones never pass through the
        // imports.
        break;
      default:
        return ast::WalkControl::kContinue;
    }
    const ast::NodeList& parts = ast::Cast<ast::NameName>(n)->Parts;
    if (parts.empty() || ast::As<ast::NameNamePart>(parts[0]) == nullptr) {
      return ast::WalkControl::kSkipChildren;
    }
    const std::string_view first = ast::Cast<ast::NameNamePart>(parts[0])->Value;
    if (parts.size() > 1) {
      // Only the first segment of a qualified name is looked up as an alias, and in the class
      // table even for functions: "Http\get()" reserves "Http" as a class alias.
      written_unqualified_[0].insert(ImportAliasKey(ImportKind::kClass, first));
      return ast::WalkControl::kSkipChildren;
    }
    // The direct parent decides the kind, since PHP looks up functions and constants in import
    // tables of their own. A name in any other place counts as a class name.
    ImportKind kind = ImportKind::kClass;
    if (path.size() >= 2) {
      const ast::Node* parent = path[path.size() - 2].node;
      if (ast::As<ast::ExprFunctionCall>(parent) != nullptr) kind = ImportKind::kFunction;
      if (ast::As<ast::ExprConstFetch>(parent) != nullptr) kind = ImportKind::kConst;
    }
    written_unqualified_[KindIndex(kind)].insert(ImportAliasKey(kind, first));
    return ast::WalkControl::kSkipChildren;
  });
}

// Expands a name as written to the full name it stands for, without a leading backslash. No value
// means the name must be left alone, as with "self" or "null".
std::optional<std::string> ShortNameFinder::ResolveWrittenName(ImportKind kind,
                                                               const ast::Node* name) const {
  if (kind == ImportKind::kClass) {
    if (ast::As<ast::NameName>(name) != nullptr) {
      const std::string t = JoinedParts(name);
      if (t.empty() || IsReservedClassWord(t)) return std::nullopt;
      const size_t slash = t.find('\\');
      if (slash == std::string::npos) {
        if (const UseImport* imp = imports_.ByAlias(ImportKind::kClass, t)) return imp->fqcn;
        return Qualify(t);
      }
      if (const UseImport* imp = ClassImportOfFirstSegment(t)) {
        // With "use Lib\Http as H", "H\Client" becomes "Lib\Http" plus "\Client".
        return imp->fqcn + "\\" + t.substr(slash + 1);
      }
      return Qualify(t);
    }
    if (ast::As<ast::NameFullyQualified>(name) != nullptr) return JoinedParts(name);
    if (ast::As<ast::NameRelative>(name) != nullptr) return Qualify(JoinedParts(name));
    return std::nullopt;
  }
  const std::optional<std::string> written = WrittenNameText(name);
  if (!written || written->empty()) return std::nullopt;
  const std::string& t = *written;
  const std::string lower = types::LowerText(t);
  // These parse as constant fetches but are language words, so neither a namespace nor an import
  // applies to them.
  if (lower == "null" || lower == "true" || lower == "false") return std::nullopt;
  if (ast::As<ast::NameRelative>(name) != nullptr) return Qualify(t);
  if (ast::As<ast::NameFullyQualified>(name) != nullptr) return t;
  const size_t slash = t.find('\\');
  if (slash == std::string::npos) {
    // The order matters: an import wins over the namespace, and the namespace over the global
    // fallback PHP has for unqualified functions and constants. A name the index knows in neither
    // place is taken to belong to the current namespace.
    if (const UseImport* imp = imports_.ByAlias(kind, t)) return imp->fqcn;
    if (FindSymbolInNamespace(index_, namespace_, t, kind) != nullptr) return Qualify(t);
    if (FindSymbolInNamespace(index_, "", t, kind) != nullptr) return t;
    return Qualify(t);
  }
  // As PHP does: the first segment of a qualified name is a class alias.
  if (const UseImport* imp = ClassImportOfFirstSegment(t)) {
    return imp->fqcn + "\\" + t.substr(slash + 1);
  }
  return Qualify(t);
}

// Tells whether text, the part of fqcn below the namespace, still means fqcn when read through the
// existing imports. In namespace "App" with "use Lib\Http", "Http\Kernel" would mean
// Lib\Http\Kernel and not App\Http\Kernel, so the answer is false.
bool ShortNameFinder::RelativeFormIsSafe(ImportKind kind, std::string_view fqcn,
                                         std::string_view text) const {
  if (text.empty()) return false;
  // Qualified function and constant names join class names here because their first segment is a
  // class alias. An import under that alias does no harm if it names fqcn itself or a namespace
  // above it.
  if (kind == ImportKind::kClass || text.find('\\') != std::string_view::npos) {
    const UseImport* imp = ClassImportOfFirstSegment(text);
    if (imp != nullptr && !SameLowered(imp->fqcn, fqcn) &&
        !types::LowerText(fqcn).starts_with(types::LowerText(imp->fqcn) + "\\")) {
      return false;
    }
    return true;
  }
  // An unqualified function or constant is looked up in its own table, and only as a whole.
  const UseImport* imp = imports_.ByAlias(kind, text);
  return imp == nullptr || ImportNameKey(kind, imp->fqcn) == ImportNameKey(kind, fqcn);
}

// Tells whether importing fqcn under its last segment is allowed and leaves the other names in the
// code with their meaning. One failed check is enough to refuse.
bool ShortNameFinder::CanAddImport(ImportKind kind, std::string_view fqcn) const {
  fqcn = StripLeadingBackslash(fqcn);
  const bool allowed = kind == ImportKind::kClass      ? flags_.class_names
                       : kind == ImportKind::kFunction ? flags_.function_names
                                                       : flags_.const_names;
  // The flags restrict only global names such as "strlen"; a name inside a namespace passes
  // whatever they say.
  if (IsUnqualified(fqcn) && !allowed) return false;
  if (imports_.ByFqcn(kind, fqcn) != nullptr) return false;
  const std::string_view last = LastSegment(fqcn);
  if (last.empty()) return false;
  if (kind == ImportKind::kClass && IsReservedClassWord(last)) return false;
  // An alias already in use for another name cannot be given out twice.
  const UseImport* taken = imports_.ByAlias(kind, last);
  if (taken != nullptr && ImportNameKey(kind, taken->fqcn) != ImportNameKey(kind, fqcn)) {
    return false;
  }
  // The name is written unqualified somewhere and no import explains it, so it now means something
  // that the new import would replace.
  if (taken == nullptr &&
      written_unqualified_[KindIndex(kind)].count(ImportAliasKey(kind, last)) != 0) {
    return false;
  }
  // A declaration of the same short name in the current namespace would be hidden by the import,
  // even if this source does not mention it yet. Only the very symbol being imported is no
  // obstacle.
  const SymbolPtr s = FindSymbolInNamespace(index_, namespace_, last, kind);
  return s == nullptr || SameLowered(StripLeadingBackslash(s->fqcn), fqcn);
}

// Tries the forms from least to most change: an existing import, then the name relative to the
// namespace, then a new import. The second member of the pair is the import the text depends on,
// empty if none has to be added.
std::optional<std::pair<std::string, std::optional<UseImport>>> ShortNameFinder::ShortForm(
    ImportKind kind, std::string_view fqcn) const {
  fqcn = StripLeadingBackslash(fqcn);
  if (fqcn.empty()) return std::nullopt;
  if (kind == ImportKind::kClass) {
    // A class import may also cover only a leading part: with "use Lib\Http", the name
    // Lib\Http\Client gives alias "Http" and the rest "Client", joined to "Http\Client".
    if (auto hit = imports_.LongestClassImport(fqcn)) {
      std::string text = hit->first->alias;
      if (!hit->second.empty()) text += "\\" + hit->second;
      return std::make_pair(std::move(text), std::nullopt);
    }
  } else if (const UseImport* imp = imports_.ByFqcn(kind, fqcn)) {
    return std::make_pair(imp->alias, std::nullopt);
  }
  if (std::optional<std::string> rel = StripNamespacePrefix(namespace_, fqcn)) {
    if (RelativeFormIsSafe(kind, fqcn, *rel)) {
      return std::make_pair(std::move(*rel), std::nullopt);
    }
  }
  if (CanAddImport(kind, fqcn)) {
    UseImport imp;
    imp.kind = kind;
    imp.fqcn = std::string(fqcn);
    imp.alias = std::string(LastSegment(fqcn));
    // Copied out before imp is moved into the result together with its alias.
    std::string text = imp.alias;
    return std::make_pair(std::move(text), std::optional<UseImport>(std::move(imp)));
  }
  return std::nullopt;
}

void ShortNameFinder::RecordOccurrence(const ast::Node* n, ImportKind kind) {
  const base::Position* pos = n->GetPosition();
  // The range is half open and must be non-empty and inside the source, because substr below and
  // the later edits rely on it.
  if (pos == nullptr || pos->StartPos < 0 || pos->StartPos >= pos->EndPos ||
      static_cast<size_t>(pos->EndPos) > source_.size()) {
    return;
  }
  const std::optional<std::string> fqcn = ResolveWrittenName(kind, n);
  if (!fqcn || fqcn->empty()) return;
  auto form = ShortForm(kind, *fqcn);
  if (!form) return;
  // Drops names that already have the chosen form. A plain "strlen" in a namespace may get a new
  // import from ShortForm, but its text would not change, so nothing is recorded; "\strlen"
  // differs and goes on.
  if (source_.substr(pos->StartPos, pos->EndPos - pos->StartPos) == form->first) return;
  NameOccurrence occurrence;
  occurrence.kind = kind;
  occurrence.fqcn = *fqcn;
  occurrence.replacement = std::move(form->first);
  // Points into the syntax tree, which must outlive the recorded occurrences.
  occurrence.pos = pos;
  occurrence.new_import = std::move(form->second);
  occurrences_.push_back(std::move(occurrence));
}

// The names a fix may shorten: those of declarations (extends, implements,
// parameter and return types, attributes, caught and used types) and of code
// (new, static access, calls, constants, instanceof). A statement-mode visit
// reaches only the statement and declaration kinds that hold such names; an
// expression-mode visit walks everything below it.
class ShortNameFinder::Walk : public ast::DefaultVisitor<ShortNameFinder::Walk> {
 public:
  explicit Walk(ShortNameFinder& finder) : DefaultVisitor(kMaxVisitDepth), finder_(finder) {}

  void Statement(const ast::Node* n) { VisitAs(n, false); }
  void Expression(const ast::Node* n) { VisitAs(n, true); }

  // In statement mode a kind walks its children as statements, or as
  // expressions, or holds nothing to visit.
  void VisitChildren(const ast::Node* n) {
    if (expression_) return DefaultVisitor::VisitChildren(n);
    switch (n->node_type) {
      case ast::NodeType::Root:
      case ast::NodeType::StmtNamespace:
      case ast::NodeType::StmtStmtList:
      case ast::NodeType::StmtElse:
      case ast::NodeType::StmtFinally:
      case ast::NodeType::StmtDefault:
      case ast::NodeType::StmtTry:
      case ast::NodeType::StmtTrait:
      case ast::NodeType::AttributeGroup:
      // Call arguments are visited in statement mode, so "f([new A])" gets to A through the
      // argument, the array and then the array item, which switches to expression mode.
      case ast::NodeType::Argument:
      case ast::NodeType::ExprArray:
        DefaultVisitor::VisitChildren(n);
        return;
      case ast::NodeType::StmtExpression:
      case ast::NodeType::StmtReturn:
      case ast::NodeType::StmtThrow:
      case ast::NodeType::StmtEcho:
      case ast::NodeType::ExprArrayItem:
      case ast::NodeType::ExprAssign:
      case ast::NodeType::ExprTernary:
        // Set directly without saving the old value, since the check at the top has shown that it
        // is false here.
        expression_ = true;
        DefaultVisitor::VisitChildren(n);
        expression_ = false;
        return;
      // Kinds not listed and without a handler of their own end the search in statement mode.
      default:
        return;
    }
  }

  // Statement mode: conditions are expressions, bodies statements.
  void VisitStmtIf(const ast::StmtIf* n) {
    // The same guard opens the other statement handlers: once inside an expression, for instance
    // in a closure's body, the walk goes through all children without changing mode.
    if (expression_) return VisitChildren(n);
    Expression(n->Cond);
    Statement(n->Stmt);
    Statements(n->ElseIfs);
    Statement(n->Else);
  }
  void VisitStmtElseIf(const ast::StmtElseIf* n) { CondAndBody(n, n->Cond, n->Stmt); }
  void VisitStmtWhile(const ast::StmtWhile* n) { CondAndBody(n, n->Cond, n->Stmt); }
  void VisitStmtForeach(const ast::StmtForeach* n) { CondAndBody(n, n->Expr, n->Stmt); }
  void VisitStmtFor(const ast::StmtFor* n) {
    if (expression_) return VisitChildren(n);
    Expressions(n->Init);
    Expressions(n->Cond);
    Expressions(n->Loop);
    Statement(n->Stmt);
  }
  void VisitStmtSwitch(const ast::StmtSwitch* n) {
    if (expression_) return VisitChildren(n);
    Expression(n->Cond);
    Statements(n->Cases);
  }
  void VisitStmtCase(const ast::StmtCase* n) {
    if (expression_) return VisitChildren(n);
    Expression(n->Cond);
    Statements(n->Statements);
  }
  void VisitStmtCatch(const ast::StmtCatch* n) {
    if (expression_) return VisitChildren(n);
    for (const ast::Node* t : n->Types) Class(t);
    Statements(n->Statements);
  }
  void VisitStmtFunction(const ast::StmtFunction* n) {
    if (expression_) return VisitChildren(n);
    Signature(n->AttributeGroups, n->Parameters, n->ReturnType);
    Statements(n->Statements);
  }
  void VisitStmtClassMethod(const ast::StmtClassMethod* n) {
    if (expression_) return VisitChildren(n);
    Signature(n->AttributeGroups, n->Parameters, n->ReturnType);
    Statement(n->Stmt);
  }
  void VisitExprClosure(const ast::ExprClosure* n) {
    if (expression_) return VisitChildren(n);
    Signature(n->AttributeGroups, n->Parameters, n->ReturnType);
    Statements(n->Statements);
  }
  void VisitExprArrowFunction(const ast::ExprArrowFunction* n) {
    if (expression_) return VisitChildren(n);
    Signature(n->AttributeGroups, n->Parameters, n->ReturnType);
    Expression(n->Expr);
  }
  void VisitStmtClass(const ast::StmtClass* n) {
    if (expression_) return VisitChildren(n);
    Class(n->Extends);
    for (const ast::Node* i : n->Implements) Class(i);
    Statements(n->AttributeGroups);
    Statements(n->Statements);
  }
  void VisitStmtInterface(const ast::StmtInterface* n) {
    if (expression_) return VisitChildren(n);
    for (const ast::Node* i : n->Extends) Class(i);
    Statements(n->AttributeGroups);
    Statements(n->Statements);
  }
  void VisitStmtEnum(const ast::StmtEnum* n) {
    if (expression_) return VisitChildren(n);
    for (const ast::Node* i : n->Implements) Class(i);
    Statements(n->AttributeGroups);
    Statements(n->Statements);
  }
  void VisitStmtPropertyList(const ast::StmtPropertyList* n) {
    if (expression_) return VisitChildren(n);
    Statements(n->AttributeGroups);
    Class(n->Type);
  }
  void VisitStmtTraitUse(const ast::StmtTraitUse* n) {
    if (expression_) return VisitChildren(n);
    for (const ast::Node* t : n->Traits) Class(t);
  }
  void VisitAttribute(const ast::Attribute* n) {
    if (expression_) return VisitChildren(n);
    Class(n->Name);
    Statements(n->Arguments);
  }

  // Expression mode: the names of code. Arguments are visited as statements.
  void VisitExprStaticPropertyFetch(const ast::ExprStaticPropertyFetch* n) {
    // Only a class side that is a name counts. For a variable, as in "$obj::$items", NameRef
    // matches nothing and does not look further inside.
    if (expression_) Class(n->Class);
  }
  void VisitExprClassConstFetch(const ast::ExprClassConstFetch* n) {
    if (expression_) Class(n->Class);
  }
  void VisitExprNew(const ast::ExprNew* n) {
    if (!expression_) return;
    Class(n->Class);
    Statements(n->Arguments);
  }
  void VisitExprConstFetch(const ast::ExprConstFetch* n) {
    if (expression_) NameRef(n->Const, ImportKind::kConst);
  }
  void VisitExprFunctionCall(const ast::ExprFunctionCall* n) {
    if (!expression_) return;
    NameRef(n->Function, ImportKind::kFunction);
    Statements(n->Arguments);
  }
  void VisitExprInstanceOf(const ast::ExprInstanceOf* n) {
    if (!expression_) return;
    Expression(n->Expr);
    Class(n->Class);
  }
  void VisitExprStaticCall(const ast::ExprStaticCall* n) {
    if (!expression_) return;
    Class(n->Class);
    Statements(n->Arguments);
  }
  void VisitExprMethodCall(const ast::ExprMethodCall* n) {
    if (!expression_) return;
    // The receiver is an expression itself, so the calls of a chain are followed back to its
    // start.
    Expression(n->Var);
    Statements(n->Arguments);
  }

 private:
  // Saves and restores the mode because visits nest: the arguments of a call inside an expression
  // run in statement mode, and what follows the call must be in expression mode again.
  void VisitAs(const ast::Node* n, bool expression) {
    const bool saved = std::exchange(expression_, expression);
    Visit(n);
    expression_ = saved;
  }
  void Statements(const ast::NodeList& list) {
    for (const ast::Node* n : list) Statement(n);
  }
  void Expressions(const ast::NodeList& list) {
    for (const ast::Node* n : list) Expression(n);
  }
  void CondAndBody(const ast::Node* n, const ast::Node* cond, const ast::Node* body) {
    if (expression_) return VisitChildren(n);
    Expression(cond);
    Statement(body);
  }
  // Takes attributes and types only; a parameter's default value is not searched here.
  void Signature(const ast::NodeList& attributes, const ast::NodeList& params,
                 const ast::Node* return_type) {
    Statements(attributes);
    for (const ast::Node* p : params) {
      const auto* param = ast::As<ast::Parameter>(p);
      if (param == nullptr) continue;
      Statements(param->AttributeGroups);
      Class(param->Type);
    }
    Class(return_type);
  }
  // Accepts null, which NameRef ignores, so callers can pass an absent parent class or return type
  // unchecked.
  void Class(const ast::Node* name) { NameRef(name, ImportKind::kClass); }
  // Unwraps compound types until single names remain: "A|B" records A and B, and "?A" records A,
  // each with its own range, so the signs around them stay untouched.
  void NameRef(const ast::Node* n, ImportKind kind) {
    if (n == nullptr) return;
    if (const auto* u = ast::As<ast::UnionType>(n)) {
      for (const ast::Node* t : u->Types) NameRef(t, kind);
    } else if (const auto* i = ast::As<ast::IntersectionType>(n)) {
      for (const ast::Node* t : i->Types) NameRef(t, kind);
    } else if (const auto* q = ast::As<ast::Nullable>(n)) {
      NameRef(q->Expr, kind);
    } else if (ast::As<ast::Identifier>(n) != nullptr) {
      // An Identifier in a class position is passed over; ResolveWrittenName has no answer for it
      // either.
      if (kind != ImportKind::kClass) finder_.RecordOccurrence(n, kind);
    } else if (NameParts(n) != nullptr) {
      finder_.RecordOccurrence(n, kind);
    }
  }

  ShortNameFinder& finder_;
  bool expression_ = false;
};

// The position is part of the key, so equal names in two places stay two edits, while one place
// recorded twice gives one.
std::string OccurrenceKey(const NameOccurrence& o) {
  std::string key =
      std::string(String(o.kind)) + "|" + types::LowerText(o.fqcn) + "|" + o.replacement;
  if (o.pos != nullptr) {
    key += "|" + std::to_string(o.pos->StartPos) + ":" + std::to_string(o.pos->EndPos);
  }
  return key;
}

// Turns a byte range into a line and character range. The character counts bytes from the line's
// start: offset 10 on a line starting at offset 6 gives 4. Without a position only the new text is
// set.
LineEdit ReplaceRangeEdit(std::string_view source, const base::Position* pos,
                          std::string_view text) {
  LineEdit edit;
  edit.new_text = std::string(text);
  if (pos == nullptr) return edit;
  auto place = [&](int64_t offset, int32_t* line, int32_t* character) {
    offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(source.size()));
    *line = LineOfOffset(source, offset);
    *character = static_cast<int32_t>(offset - LineStart(source, *line));
  };
  place(pos->StartPos, &edit.start_line, &edit.start_character);
  place(pos->EndPos, &edit.end_line, &edit.end_character);
  return edit;
}

namespace {

// Whether a replacement made without an import still means its name once
// the pending imports are added: its first segment (a whole unqualified
// function or constant name) must not become one of their aliases for
// another name.
template <class KeyFn>
bool KeepsMeaningWith(const NameOccurrence& o,
                      const std::map<std::string, const UseImport*>& pending, KeyFn import_key) {
  const std::string& text = o.replacement;
  const size_t slash = text.find('\\');
  UseImport head;
  head.kind =
      o.kind == ImportKind::kClass || slash != std::string::npos ? ImportKind::kClass : o.kind;
  // Takes the part PHP would look up as an alias: "Http" for "Http\Kernel", or the whole text when
  // it has no backslash.
  head.alias = text.substr(0, slash);
  auto it = pending.find(import_key(head));
  if (it == pending.end()) return true;
  const std::string target = ImportNameKey(head.kind, it->second->fqcn);
  const std::string name = ImportNameKey(head.kind, o.fqcn);
  if (head.kind != ImportKind::kClass) return target == name;
  // If "use Lib\Http" is pending, "Http\Kernel" standing for App\Http\Kernel fails here, as that
  // name does not lie below Lib\Http.
  return slash != std::string::npos
             ? types::LowerText(o.fqcn).starts_with(types::LowerText(it->second->fqcn) + "\\")
             : target == name;
}

}  // namespace

// Works in two passes: the first settles which new imports can stand together, the second keeps
// the replacements that are still right with them. The import block comes first in the result, and
// all ranges refer to the unedited source, so the edits must be applied as one set.
std::vector<LineEdit> ShortNameFinder::BuildFixAllEdits() const {
  std::map<std::string, const UseImport*> pending;
  std::set<std::string> conflicting;
  auto import_key = [](const UseImport& imp) {
    return std::string(String(imp.kind)) + "|" + ImportAliasKey(imp.kind, imp.alias);
  };
  for (const NameOccurrence& o : occurrences_) {
    if (!o.new_import) continue;
    const std::string key = import_key(*o.new_import);
    if (conflicting.count(key) != 0) continue;
    auto it = pending.find(key);
    if (it != pending.end() &&
        ImportNameKey(o.kind, it->second->fqcn) != ImportNameKey(o.kind, o.new_import->fqcn)) {
      // Lib\User and Other\User both want the alias "User", so neither is imported here.
      // Remembering the key in conflicting keeps a third occurrence from bringing one of them
      // back; each can still have a separate fix from Run.
      pending.erase(it);
      conflicting.insert(key);
      continue;
    }
    // Points into occurrences_, which stays unchanged while this method runs.
    pending[key] = &*o.new_import;
  }
  std::optional<LineEdit> block;
  if (!pending.empty()) {
    std::vector<UseImport> added;
    for (const auto& [key, imp] : pending) added.push_back(*imp);
    block = UseBlockEdit(source_, root_, imports_.imports, added);
  }
  std::vector<LineEdit> edits;
  if (block) edits.push_back(*block);
  std::set<std::string> seen;
  for (const NameOccurrence& o : occurrences_) {
    if (o.new_import) {
      // Without the import edit the shorter name would mean something else.
      if (!block) continue;
      // Passes only if the import that won the alias names the same thing; a conflicting key is
      // gone from pending and fails as well.
      auto it = pending.find(import_key(*o.new_import));
      if (it == pending.end() ||
          ImportNameKey(o.kind, it->second->fqcn) != ImportNameKey(o.kind, o.new_import->fqcn)) {
        continue;
      }
    } else if (block && !KeepsMeaningWith(o, pending, import_key)) {
      continue;
    }
    if (!seen.insert(OccurrenceKey(o)).second) continue;
    edits.push_back(ReplaceRangeEdit(source_, o.pos, o.replacement));
  }
  return edits;
}

// Meant to run once per finder, since the walk appends to occurrences_ and a second run would
// record the names again.
NameFixResult ShortNameFinder::Run() {
  NameFixResult result;
  if (!single_section_) return result;
  Walk(*this).Statement(root_);
  for (const NameOccurrence& o : occurrences_) {
    NameFix fix;
    fix.kind_word = std::string(String(o.kind));
    fix.fqcn = o.fqcn;
    fix.replacement = o.replacement;
    fix.pos = o.pos;
    fix.adds_import = o.new_import.has_value();
    if (o.new_import) {
      // Each fix stands alone: its import block holds just its own import and is worked out from
      // the unedited source, unlike the shared block of BuildFixAllEdits.
      const UseImport added[] = {*o.new_import};
      std::optional<LineEdit> block = UseBlockEdit(source_, root_, imports_.imports, added);
      if (!block) continue;  // no fix that leaves the name unimported
      fix.edits.push_back(std::move(*block));
    }
    fix.edits.push_back(ReplaceRangeEdit(source_, o.pos, o.replacement));
    result.fixes.push_back(std::move(fix));
  }
  result.fix_all_edits = BuildFixAllEdits();
  return result;
}

NameFixResult FindShortenableNames(std::string_view source, const ast::Node* root,
                                   const NamespaceSymbolLookup* index, GlobalImportFlags flags) {
  return ShortNameFinder(source, root, index, flags).Run();
}

}  // namespace phpq::symbols
