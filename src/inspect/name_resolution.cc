// Names turned into fully qualified names through the namespace and the
// imports, and the checks that report names the project does not know.

#include <string>

#include "ast/child_slots.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"

namespace phpq::inspect {
namespace {

using util::DropLeadingBackslash;
using util::EqualsFold;
using util::ShortName;

// Words that stand for types or can't name a class. They are neither put into a namespace nor
// reported as undefined classes.
bool IsTypeKeyword(std::string_view name) {
  return util::IsOneOfFold(name, texts::kNeverClassWords) ||
         util::IsOneOfFold(name, texts::kBuiltinTypeKeywords);
}

const ast::Node* FirstArgumentExpr(const ast::ExprFunctionCall* call) {
  if (call->Arguments.empty()) return nullptr;
  const auto* a = ast::As<ast::Argument>(call->Arguments[0]);
  return a != nullptr ? a->Expr : nullptr;
}

// Every node of the tree once, children after their parent; an explicit
// stack keeps deep trees safe.
template <typename Fn>
void ForEachNode(const ast::Node* root, Fn fn) {
  if (root == nullptr) return;
  // Shared by nested calls on one thread, which saves an allocation per walk. base marks where
  // this call's entries start, so a callback may walk another tree: the inner loop stops at its
  // own base and leaves the outer entries alone.
  thread_local std::vector<const ast::Node*> stack;
  const size_t base = stack.size();
  stack.push_back(root);
  while (stack.size() > base) {
    const ast::Node* n = stack.back();
    // The node is removed before fn runs, as a nested walk pushes onto the same stack and may move
    // its storage. Siblings are visited last to first, so callbacks must not rely on source order.
    stack.pop_back();
    fn(n);
    ast::ForEachChildInline(n, [&](ast::Node* child) { stack.push_back(child); });
  }
  // Only the outermost call may free the storage, since inner ones still have entries below them.
  // Above 65536 slots it is given back, so one huge tree does not hold the memory for the life of
  // the thread.
  if (base == 0 && stack.capacity() > (size_t{1} << 16)) {
    std::vector<const ast::Node*>().swap(stack);
  }
}

// \class_exists and class_exists give the same text. A call through an expression that has no name
// gives an empty one, which matches no guard.
std::string_view CalledName(const ast::ExprFunctionCall* call, TextArena* arena) {
  return DropLeadingBackslash(NameTextView(call->Function, arena));
}

}  // namespace

// Compares the last segment alone, so the namespace plays no part. CheckClassReference uses the
// answer to lower its report from level 1 to 3.
bool IsBuiltinAttributeClass(std::string_view name) {
  return util::IsOneOfFold(ShortName(name), texts::kBuiltinAttributeClasses);
}

// Takes the two ways to name a class in a guard, 'App\Foo' and Foo::class. The result may be a
// view into the arena and must not be used after it is released.
bool ClassNameOfGuardArgument(const ast::Node* expr, std::string_view* name, TextArena* arena) {
  if (const auto* s = ast::As<ast::ScalarString>(expr)) {
    *name = util::Unquote(s->Value);
    return !name->empty();
  }
  if (const auto* fetch = ast::As<ast::ExprClassConstFetch>(expr)) {
    const auto* id = ast::As<ast::Identifier>(fetch->Const);
    // Another constant, such as Foo::BAR, holds a value unknown here and names no class.
    if (id == nullptr || !EqualsFold(id->Value, texts::kClassKeyword)) return false;
    *name = NameTextView(fetch->Class, arena);
    return !name->empty();
  }
  return false;
}

// A guard counts for the whole tree, wherever it stands and whatever branch it protects. Just the
// last segment is kept: a guard on 'App\Foo' also silences reports on Foo in other namespaces,
// because CheckClassReference compares short names too.
void CollectGuardedClasses(const ast::Node* root, NameSet* out) {
  TextArenaLease arena = TakeTextArena();
  ForEachNode(root, [&](const ast::Node* n) {
    const auto* call = ast::As<ast::ExprFunctionCall>(n);
    if (call == nullptr) return;
    const std::string_view called = CalledName(call, arena.get());
    if (!util::IsOneOfFold(called, texts::kClassGuardFunctions) &&
        !EqualsFold(called, texts::kMemberGuardFunction)) {
      return;
    }
    std::string_view name;
    if (ClassNameOfGuardArgument(FirstArgumentExpr(call), &name, arena.get())) {
      out->Set(std::string(ShortName(name)), {}, true);
    }
  });
}

// Keeps the full text, unlike the class guards: CheckConstantReference compares whole names, and
// CheckClassConstantMember looks for entries of the form Class::NAME. A name that is not a string
// literal is passed over.
void CollectGuardedConstants(const ast::Node* root, NameSet* out) {
  TextArenaLease arena = TakeTextArena();
  ForEachNode(root, [&](const ast::Node* n) {
    const auto* call = ast::As<ast::ExprFunctionCall>(n);
    if (call == nullptr ||
        !EqualsFold(CalledName(call, arena.get()), texts::kConstantGuardFunction))
      return;
    const auto* s = ast::As<ast::ScalarString>(FirstArgumentExpr(call));
    if (s == nullptr) return;
    const std::string_view name = util::Unquote(s->Value);
    if (!name.empty()) out->Set(std::string(name), {}, true);
  });
}

// Tries the rules in PHP's order: the whole name as an alias, then its first segment, then the
// current namespace. In namespace App with "use Lib\Http as H", H gives Lib\Http, H\Client gives
// Lib\Http\Client and Foo gives App\Foo. Using an import here also marks it as used.
std::string_view InspectionWalker::ResolveClassName(std::string_view name) {
  if (name.empty()) return {};
  // Must come before the namespace is added, or int in namespace App would become the class
  // App\int.
  if (IsTypeKeyword(name)) return name;
  if (const std::string_view* imported = classImports->Get(name)) {
    MarkUsed(name);
    return *imported;
  }
  if (const size_t slash = name.find('\\'); slash != std::string_view::npos) {
    const std::string_view first = name.substr(0, slash);
    if (const std::string_view* imported = classImports->Get(first)) {
      MarkUsed(first);
      // The part from slash on still has its backslash, so the two pieces join without another
      // one.
      return names->Join({*imported, name.substr(slash)});
    }
  }
  if (currentNamespace.empty()) return name;
  return names->Join({currentNamespace, "\\", name});
}

// The node type decides how much resolution is due. A fully qualified name is taken as it stands;
// a class given by an expression yields an empty name, on which the callers leave.
std::string_view InspectionWalker::ResolveClassNameNode(const ast::Node* node) {
  if (node == nullptr) return {};
  switch (node->node_type) {
    case ast::NodeType::Identifier:
    case ast::NodeType::NameName:
      return ResolveClassName(NameTextView(node, names.get()));
    case ast::NodeType::NameRelative: {
      const std::string_view parts = NameTextView(node, names.get());
      // namespace\Foo goes straight to the current namespace and passes by the imports, so no
      // import is marked as used.
      if (parts.empty() || currentNamespace.empty()) return parts;
      return names->Join({currentNamespace, "\\", parts});
    }
    case ast::NodeType::NameFullyQualified:
      return NameTextView(node, names.get());
    default:
      return {};
  }
}

// Follows the same order as ResolveClassName, the whole name before its first segment, so both
// mark the same alias. It builds no resolved name.
void InspectionWalker::MarkImportUsed(std::string_view name) {
  if (name.empty()) return;
  if (classImports->Contains(name)) {
    MarkUsed(name);
    return;
  }
  if (const size_t slash = name.find('\\'); slash != std::string_view::npos) {
    const std::string_view first = name.substr(0, slash);
    if (classImports->Contains(first)) MarkUsed(first);
  }
}

void InspectionWalker::MarkUsed(std::string_view alias) {
  // The test comes first so that the alias text is stored once, not again at each use.
  if (!usedImports->Contains(alias)) usedImports->Set(names->Keep(alias), {}, false);
}

// True when the name as written, the resolved name or the first segment of the resolved name is an
// alias. For a written H\Client that resolves to Lib\Client, the last test asks for Lib.
bool InspectionWalker::IsCoveredByImport(const ast::Node* node, std::string_view resolved) {
  if (!classImports) return false;
  const std::string_view written = NameTextView(node, names.get());
  if (!written.empty() && classImports->Contains(written)) return true;
  if (classImports->Contains(resolved)) return true;
  const size_t slash = resolved.find('\\');
  return slash != std::string_view::npos && classImports->Contains(resolved.substr(0, slash));
}

// Returns the class, or null after a report or where no claim can be made: a keyword, a name that
// can't be resolved or a class under a guard. Callers can therefore stop on null without reporting
// again.
symbols::SymbolPtr InspectionWalker::CheckClassReference(const ast::Node* node,
                                                         std::string_view kind_word) {
  if (node == nullptr) return nullptr;
  const std::string_view resolved = ResolveClassNameNode(node);
  if (resolved.empty() || IsTypeKeyword(resolved)) return nullptr;
  thread_local SymbolList scratch;
  // The list is shared by the calls on this thread. Entries below base may belong to an outer
  // call, so the loops start at base and resize cuts back to it.
  const size_t base = scratch.size();
  symbols::SymbolPtr found;
  LookupCandidates(workspace, resolved, &scratch);
  for (size_t i = base; i < scratch.size() && found == nullptr; ++i) {
    if (scratch[i] != nullptr && IsClassLikeOrAlias(scratch[i]->kind)) found = scratch[i];
  }
  scratch.resize(base);
  // Second chance for a bare name that an import covers: any class with that short name is
  // accepted. Names with a backslash are precise enough to be reported when the first lookup
  // fails.
  if (found == nullptr && node->node_type != ast::NodeType::NameFullyQualified &&
      resolved.find('\\') == std::string_view::npos && IsCoveredByImport(node, resolved)) {
    LookupShortNameCandidates(workspace, resolved, &scratch);
    for (size_t i = base; i < scratch.size() && found == nullptr; ++i) {
      if (scratch[i] != nullptr && IsClassLikeOrAlias(scratch[i]->kind)) found = scratch[i];
    }
    scratch.resize(base);
  }
  if (found != nullptr) {
    // An alias is followed one step, so that members are later looked up on the real class. If the
    // target is not found, the alias symbol itself is returned and still counts as a known class.
    if (found->kind == symbols::SymbolKind::kClassAlias && !found->alias_target_fqcn().empty()) {
      symbols::SymbolPtr target = workspace->LookupSymbol(found->alias_target_fqcn());
      if (target != nullptr && IsClassLikeOrAlias(target->kind)) found = std::move(target);
    }
    CheckVersionRules(PositionOf(node), found.get());
    return found;
  }
  if (guardedClassNames->Contains(ShortName(resolved))) return nullptr;
  const std::string_view written = NameTextView(node, names.get());
  // With "use App\Foo as Bar" the guard may name Bar while resolved ends in Foo, so the written
  // name is tested as well.
  if (!written.empty() && written != resolved && guardedClassNames->Contains(ShortName(written))) {
    return nullptr;
  }
  Report(PositionOf(node), IsBuiltinAttributeClass(resolved) ? 3 : 1,
         FormatMessage(texts::kUndefinedClassMessage, {kind_word, resolved}),
         texts::kUndefinedClass, 0);
  return nullptr;
}

// Foo::class is plain text to PHP and loads no class, so an unknown name is no error. A level 4
// hint is given when a bare name is unknown as it stands, no import covers it and the wider lookup
// does find a class for it.
void InspectionWalker::CheckClassNameConstant(const ast::Node* class_part) {
  const std::string_view written = NameTextView(class_part, names.get());
  if (written.empty()) return;
  const std::string_view resolved = ResolveClassNameNode(class_part);
  if (resolved.empty()) return;
  if (HasClassLikeCandidate(workspace, resolved, false)) return;
  if (class_part->node_type == ast::NodeType::NameFullyQualified ||
      resolved.find('\\') != std::string_view::npos) {
    return;
  }
  if (!HasClassLikeCandidate(workspace, resolved, true)) return;
  if (IsCoveredByImport(class_part, resolved)) return;
  Report(PositionOf(class_part), 4,
         FormatMessage(texts::kClassNameNotImportedMessage, {written, written}),
         texts::kUndefinedClass, 0);
}

// Takes a composite type apart down to its single names: ?A checks A, and (A&B)|null reaches A, B
// and null. Keywords such as null are dropped by CheckClassReference.
void InspectionWalker::CheckTypeClassNames(const ast::Node* type) {
  if (type == nullptr) return;
  if (const auto* u = ast::As<ast::UnionType>(type)) {
    for (const ast::Node* t : u->Types) CheckTypeClassNames(t);
    return;
  }
  if (const auto* i = ast::As<ast::IntersectionType>(type)) {
    for (const ast::Node* t : i->Types) CheckTypeClassNames(t);
    return;
  }
  if (const auto* n = ast::As<ast::Nullable>(type)) {
    CheckTypeClassNames(n->Expr);
    return;
  }
  CheckClassReference(type, texts::kKindClass);
}

void InspectionWalker::MarkTypeImportsUsed(const ast::Node* type) {
  if (type == nullptr) return;
  if (const auto* u = ast::As<ast::UnionType>(type)) {
    for (const ast::Node* t : u->Types) MarkTypeImportsUsed(t);
    return;
  }
  if (const auto* i = ast::As<ast::IntersectionType>(type)) {
    for (const ast::Node* t : i->Types) MarkTypeImportsUsed(t);
    return;
  }
  if (const auto* n = ast::As<ast::Nullable>(type)) {
    MarkTypeImportsUsed(n->Expr);
    return;
  }
  // Fully qualified and namespace-relative names do not go through the imports, so they must not
  // keep an import from being reported as unused.
  if (type->node_type == ast::NodeType::NameName || type->node_type == ast::NodeType::Identifier) {
    MarkImportUsed(NameTextView(type, names.get()));
  }
}

// Tries the possible meanings of the name one after another and reports only when none is found
// and no guard names it. A constant that is found also has its version rules checked.
void InspectionWalker::CheckConstantReference(const ast::Node* name_node) {
  const std::string_view written = NameTextView(name_node, names.get());
  if (written.empty()) return;
  if (pipeDepth > 0 && written == texts::kPipePlaceholder) return;
  if (util::IsOneOfFold(written, texts::kAlwaysDefinedConstants)) return;
  std::string_view resolved = ResolveClassNameNode(name_node);
  if (resolved.empty()) return;
  const bool unqualified = written.find('\\') == std::string_view::npos;
  if (unqualified) {
    // ResolveClassNameNode knows class imports alone. For a bare name, a constant import replaces
    // what it returned.
    if (const std::string_view* imported = constantImports->Get(written)) resolved = *imported;
  }
  const auto found = [&](std::string_view name) {
    symbols::SymbolPtr s = FindConstant(workspace, name);
    if (s == nullptr) return false;
    CheckVersionRules(PositionOf(name_node), s.get());
    return true;
  };
  if (found(resolved)) return;
  // PHP falls back to the global constant for bare names: in namespace App, FOO is tried as
  // App\FOO and then as FOO. A name with a backslash has no such fallback.
  if (!currentNamespace.empty() && unqualified && found(written)) return;
  // A class import with the same alias has led resolved away from the constant. With "use Lib\FOO"
  // in namespace App it holds Lib\FOO, so App\FOO is still to be tried.
  if (unqualified && classImports->Contains(written) && written != resolved) {
    const std::string_view local =
        currentNamespace.empty() ? written : names->Join({currentNamespace, "\\", written});
    if (found(local)) return;
    if (!currentNamespace.empty() && found(written)) return;
  }
  if (guardedConstantNames->Contains(written) || guardedConstantNames->Contains(resolved)) return;
  Report(PositionOf(name_node), 2, FormatMessage(texts::kUndefinedConstantMessage, {written}),
         texts::kUndefinedConstant, 0);
}

void InspectionWalker::CheckFunctionReference(const ast::Node* function) {
  const std::string_view written = NameTextView(function, names.get());
  if (written.empty()) return;
  std::string_view resolved = ResolveClassNameNode(function);
  if (resolved.empty()) resolved = written;
  // Function imports apply to bare names only. In a name with a backslash the first segment goes
  // through the class imports, as ResolveClassNameNode has done already.
  if (written.find('\\') == std::string_view::npos) {
    if (const std::string_view* imported = functionImports->Get(written)) resolved = *imported;
  }
  symbols::SymbolPtr s = FindFunction(workspace, filePath, resolved, written);
  // Both lookups get the written name too, so a global function can be found from inside a
  // namespace. Only when both fail is the call reported.
  if (s == nullptr) s = FirstFunctionCandidate(workspace, resolved, written);
  if (s != nullptr) {
    CheckVersionRules(PositionOf(function), s.get());
    return;
  }
  Report(PositionOf(function), 1, FormatMessage(texts::kUndefinedFunctionMessage, {written}),
         texts::kUndefinedFunction, 0);
}

// Must run after the checks that mark imports, or aliases not yet reached would be reported. Class
// imports alone are walked, not those of functions or constants.
void InspectionWalker::ReportUnusedImports() {
  if (!checkUnusedImports) return;
  classImports->ForEach([&](std::string_view alias, std::string_view) {
    if (usedImports->Contains(alias)) return;
    const std::optional<Position>* pos = importPositions->Get(alias);
    // class_alias() aliases have no use clause and are left out.
    if (pos == nullptr) return;
    // An alias may be recorded without a position. It is still reported, with a null position in
    // place of one.
    Report(pos->has_value() ? &**pos : nullptr, 3,
           FormatMessage(texts::kUnusedImportMessage, {alias}), texts::kUnusedImport, 10, {1});
  });
}

}  // namespace phpq::inspect
