// Undefined members: class constants, static properties, static and
// instance methods and instance properties (with PHP 8.2's rule on
// dynamic properties), and static methods called through an instance.
// Receiver types come only through the type view; members only through the
// run's cached lookups.
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "inspect/call_arguments.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/type_rules.h"
#include "inspect/walker.h"
#include "symbols/versions.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

// Empty for a member chosen at run time, as in $obj->$name; the checks below leave on an empty
// name because there is nothing to look up.
std::string_view IdentifierText(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  return id != nullptr ? id->Value : std::string_view();
}

bool IsScopeKeyword(std::string_view text) {
  if (text.starts_with('\\')) text.remove_prefix(1);
  return EqualsFold(text, texts::kSelfKeyword) || EqualsFold(text, texts::kStaticKeyword) ||
         EqualsFold(text, texts::kParentKeyword);
}

// One class as itself, several as "(A|B)".
std::string ReceiverClassList(const std::vector<std::string>& classes) {
  // Callers have already left on an empty list, which would come out as "()".
  if (classes.size() == 1) return classes.front();
  std::string out = "(";
  for (size_t i = 0; i < classes.size(); ++i) {
    if (i > 0) out += '|';
    out += classes[i];
  }
  out += ')';
  return out;
}

}  // namespace

// True when the class and all its ancestors, traits and interfaces are found. A name already in
// visited counts as known: a failure ends the whole walk at once, so a repeated name has either
// passed or is still being walked. This lets shared interfaces be walked once and makes a cycle
// end.
bool InspectionWalker::HierarchyKnown(std::string_view class_name, NameViewSet* visited) {
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  // A hierarchy that is too deep counts as unknown, which silences the reports that depend on it.
  if (guard.TooDeep()) return false;
  if (class_name.starts_with('\\')) class_name.remove_prefix(1);
  // Names are views of the symbols' text, alive for the run.
  if (!visited->Set(class_name, {}, false)) return true;
  const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, class_name);
  if (cls == nullptr) return false;
  for (const std::string& parent : cls->extends()) {
    if (!HierarchyKnown(parent, visited)) return false;
  }
  for (const std::string& trait : cls->used_traits()) {
    if (!HierarchyKnown(trait, visited)) return false;
  }
  for (const std::string& iface : cls->implements()) {
    if (!HierarchyKnown(iface, visited)) return false;
  }
  return true;
}

// Answers from the per-run cache where it can. Only the class asked for is stored, not the
// ancestors met on the way, since true for a repeated name holds only within one walk.
bool InspectionWalker::MembersFullyKnown(std::string_view class_name) {
  if (const bool* hit = hierarchyKnown->Get(class_name)) return *hit;
  Lease<NameViewSet> visited = TakeNameViewSet();
  const bool known = HierarchyKnown(class_name, visited.get());
  // The key is copied into names because class_name may be a view of a caller's short-lived
  // string.
  hierarchyKnown->Set(names->Keep(class_name), known, true);
  return known;
}

void InspectionWalker::CheckClassConstantMember(const ast::Node* node, const symbols::Symbol* cls) {
  const auto* fetch = ast::Cast<ast::ExprClassConstFetch>(node);
  const std::string_view name = IdentifierText(fetch->Const);
  if (cls == nullptr || name.empty()) return;
  Lease<NameSet> visited = TakeNameSet();
  // A member may come from an ancestor the project does not hold.
  if (!MembersFullyKnown(cls->fqcn)) return;
  if (FindMember(cls->fqcn, name, visited.get()) != nullptr) return;
  // Code in a trait runs inside the classes that use it, so a constant declared by such a class
  // counts as found.
  if (cls->kind == symbols::SymbolKind::kTrait && TraitUserHasMember(cls->fqcn, name)) return;
  // Built with a leading backslash so that one string serves both spellings: "\App\Conf::DEBUG" as
  // it stands and, from index 1, "App\Conf::DEBUG". Either may have been recorded from a guard
  // call in the code.
  const std::string_view key = names->Join({"\\", cls->fqcn, "::", name});
  if (guardedConstantNames->Contains(key.substr(1)) || guardedConstantNames->Contains(key)) return;
  Report(PositionOf(fetch->Const), 1,
         FormatMessage(texts::kUndefinedClassConstantMessage, {cls->fqcn, name}),
         texts::kUndefinedConstant, 2);
}

void InspectionWalker::CheckStaticPropertyFetch(const ast::Node* node) {
  const auto* fetch = ast::Cast<ast::ExprStaticPropertyFetch>(node);
  // An unknown class is dealt with inside this call, so null needs no second report about the
  // property.
  const symbols::SymbolPtr cls = CheckClassReference(fetch->Class, texts::kKindClass);
  if (cls == nullptr) return;
  const std::string_view property = VariableNameView(fetch->Property);
  if (property.empty()) return;
  Lease<NameSet> visited = TakeNameSet();
  // Properties are looked up with their dollar sign, which keeps $count apart from a constant or
  // method named count. The message uses the bare name.
  const std::string_view member = names->Join({"$", property});
  if (FindMember(cls->fqcn, member, visited.get()) != nullptr) return;
  if (!MembersFullyKnown(cls->fqcn)) return;
  Report(PositionOf(fetch->Property), 1,
         FormatMessage(texts::kUndefinedStaticPropertyMessage, {cls->fqcn, property}),
         texts::kUndefinedProperty, 2);
}

// Looks for the method itself first, then for each reason why its absence may be harmless, and
// reports only when none holds. A method that is found gets its arguments checked instead.
void InspectionWalker::CheckStaticCall(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprStaticCall>(node);
  const symbols::SymbolPtr cls = ResolveClassReference(call->Class);
  if (cls == nullptr) return;
  const std::string_view method = IdentifierText(call->Call);
  if (method.empty()) return;
  Lease<NameSet> visited = TakeNameSet();
  const symbols::SymbolPtr found = FindMember(cls->fqcn, method, visited.get());
  if (found != nullptr) {
    CheckCallArguments(PositionOf(node), found.get(), call->Arguments);
    RecordByRefArguments(found.get(), call->Arguments);
    return;
  }
  // The set still holds the marks of the search above. Without the reset, classes already visited
  // could be passed over in the search for the magic method.
  visited->Reset();
  if (FindMember(cls->fqcn, texts::kCallStaticMagicMethod, visited.get()) != nullptr) return;
  // self::, static:: and parent:: from an object reach __call as well.
  if (IsScopeKeyword(NameTextView(call->Class, names.get()))) {
    visited->Reset();
    if (FindMember(cls->fqcn, texts::kCallMagicMethod, visited.get()) != nullptr) return;
  }
  if (cls->kind == symbols::SymbolKind::kTrait && TraitUserHasMember(cls->fqcn, method)) return;
  if (!MembersFullyKnown(cls->fqcn)) return;
  // PHP itself supplies some methods of enums, so they have no declaration to find.
  if (cls->kind == symbols::SymbolKind::kEnum &&
      util::IsOneOfFold(types::LowerText(method), texts::kEnumMethods)) {
    return;
  }
  Report(PositionOf(call->Call), 1,
         FormatMessage(texts::kUndefinedMethodMessage, {cls->fqcn, method}),
         texts::kUndefinedMethod, 2);
}

// Checks a call against every class the receiver may have. One class with the method is enough to
// rule out an undefined method, so for A|B with the method in A alone just the arguments and the
// kind of call are judged.
void InspectionWalker::CheckMethodCall(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprMethodCall>(node);
  if (typeGraph == nullptr) return;
  const Position* receiver = PositionOf(call->Var);
  if (receiver == nullptr) return;
  // The type comes from the narrowest typed span at the end of the receiver. Where no span covers
  // that offset the type is not known and the call is left alone.
  const TypedSpan* span =
      NarrowestSpanAt(typeGraph->Spans(), static_cast<int32_t>(receiver->EndPos));
  if (span == nullptr) return;
  const std::string_view method = IdentifierText(call->Method);
  if (method.empty()) return;
  std::vector<std::string> classes;
  // loose tells that part of the type names no class but could be an object: Foo|mixed gives the
  // list Foo and true, Foo|int gives Foo and false.
  const bool loose = CollectClassNames(span->type, &classes);
  // A guard silences the reports of a missing method only; arguments of a method that is found are
  // checked all the same.
  const bool guarded = guardedMethodCalls.Contains(node);
  // No class at all: either the type is open and nothing can be said, or it is a concrete type
  // such as int, on which no method can be called.
  if (classes.empty()) {
    if (loose || guarded) return;
    const std::string text = ConcreteTypeText(span->type);
    if (text.empty()) return;
    Report(PositionOf(call->Method), 2,
           FormatMessage(texts::kMethodNotFoundMessage, {method, text}), texts::kUndefinedMethod,
           2);
    return;
  }
  std::vector<symbols::SymbolPtr> methods;
  symbols::SymbolPtr first;
  bool known = false;
  bool partly_known = false;
  Lease<NameSet> visited = TakeNameSet();
  for (const std::string& name : classes) {
    const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, name);
    // Classes that are not found are passed over. If none is found, known stays false and the
    // check ends without a report.
    if (cls == nullptr) continue;
    known = true;
    if (!MembersFullyKnown(name)) partly_known = true;
    visited->Reset();
    if (symbols::SymbolPtr m = FindMember(name, method, visited.get())) {
      RecordByRefArguments(m.get(), call->Arguments);
      CheckVersionRules(PositionOf(call->Method), m.get());
      if (m->is_static && !m->is_docblock) {
        Report(PositionOf(call->Method), 4,
               FormatMessage(texts::kStaticMethodViaInstanceMessage, {name, method}),
               texts::kStaticMethodViaInstance, 2);
      }
      // Must copy before the push below moves m away. first is the declaration that a final
      // argument report refers to.
      if (first == nullptr) first = m;
      methods.push_back(std::move(m));
    }
  }
  if (first != nullptr) {
    // The further declarations of the method in the receivers' ancestors
    // are gathered only when none found so far takes the arguments.
    auto any_fits = [&](size_t from) {
      for (size_t i = from; i < methods.size(); ++i) {
        if (ArgumentsFit(methods[i].get(), call->Arguments)) return true;
      }
      return false;
    };
    if (any_fits(0)) return;
    // Marks where the declarations gathered next begin. With two methods found so far, the second
    // round starts at index 2 and does not test the first two again.
    const size_t found = methods.size();
    for (const std::string& name : classes) {
      visited->Reset();
      CollectNamedMembers(name, method, visited.get(), &methods);
    }
    if (!any_fits(found)) CheckCallArguments(PositionOf(node), first.get(), call->Arguments);
    return;
  }
  if (!known || guarded || partly_known) return;
  for (const std::string& name : classes) {
    const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, name);
    if (cls == nullptr) continue;
    visited->Reset();
    // One receiver class with __call is enough to silence the report for the whole list, since the
    // call may succeed on that class.
    if (FindMember(name, texts::kCallMagicMethod, visited.get()) != nullptr) return;
    if (cls->kind == symbols::SymbolKind::kTrait && TraitUserHasMember(cls->fqcn, method)) return;
  }
  // An open type lowers the report from level 2 to level 3, because the object may be of a class
  // outside the list.
  Report(PositionOf(call->Method), loose ? 3 : 2,
         FormatMessage(texts::kUndefinedMethodMessage, {ReceiverClassList(classes), method}),
         texts::kUndefinedMethod, 2);
}

// Goes through all receiver classes before it decides. declared and dynamic_allowed end the check
// in silence, while lenient merely changes the report to the milder one on dynamic properties.
void InspectionWalker::CheckPropertyFetch(const ast::Node* node) {
  const auto* fetch = ast::Cast<ast::ExprPropertyFetch>(node);
  if (typeGraph == nullptr || fetch->Var == nullptr) return;
  const std::string_view property = IdentifierText(fetch->Property);
  if (property.empty()) return;
  const types::Type type = typeGraph->TypeOfNode(fetch->Var);
  if (type.IsAbsent()) return;
  std::vector<std::string> classes;
  const bool loose = CollectClassNames(type, &classes);
  if (classes.empty() || guardedPropertyFetches.Contains(node)) return;
  const std::string_view member = names->Join({"$", property});
  bool known = false;
  bool declared = false;
  bool dynamic_allowed = false;
  bool lenient = false;
  Lease<NameSet> visited = TakeNameSet();
  for (const std::string& name : classes) {
    const symbols::SymbolPtr cls = inspect::LookupClassLike(workspace, name);
    if (cls == nullptr) continue;
    known = true;
    // Built-in classes may keep their properties out of reflection
    // (DateInterval, SimpleXMLElement): their declarations tell nothing.
    if (!MembersFullyKnown(name) || symbols::IsStubPath(cls->file)) dynamic_allowed = true;
    visited->Reset();
    if (FindMember(name, member, visited.get()) != nullptr) {
      declared = true;
    } else if (cls->kind == symbols::SymbolKind::kTrait && TraitUserHasMember(cls->fqcn, member)) {
      declared = true;
    } else {
      visited->Reset();
      if (ExtendsDynamicObjectClass(name, visited.get())) {
        dynamic_allowed = true;
        // dynamic_allowed already decides the result, so the two searches below would add nothing
        // for this class.
        continue;
      }
      visited->Reset();
      // Unlike __call for methods, __get does not silence the report: it only lowers it to level
      // 3.
      if (FindMember(name, texts::kGetMagicMethod, visited.get()) != nullptr) lenient = true;
      visited->Reset();
      if (AllowsDynamicProperties(name, visited.get())) lenient = true;
    }
  }
  if (!known || declared || dynamic_allowed) return;
  const std::string list = ReceiverClassList(classes);
  // A comparison above 0 means that the project's PHP is older than the deprecation. With 8.1 a
  // missing property is thus reported as dynamic at level 3, with 8.2 as undefined at level 2,
  // unless the class or an open type calls for the milder form.
  const bool dynamic =
      symbols::CompareVersions(texts::kDynamicPropertyDeprecatedSince, phpVersion) > 0 || lenient ||
      loose;
  if (dynamic) {
    Report(PositionOf(fetch->Property), 3,
           FormatMessage(texts::kDynamicPropertyMessage, {list, property}),
           texts::kUndefinedProperty, 2);
  } else {
    Report(PositionOf(fetch->Property), 2,
           FormatMessage(texts::kUndefinedPropertyMessage, {list, property}),
           texts::kUndefinedProperty, 2);
  }
}

}  // namespace phpq::inspect
