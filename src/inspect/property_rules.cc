// The rules of readonly properties, property hooks and asymmetric
// visibility: declarations, and the writes PHP refuses at run time.

#include <string>

#include "ast/nodes.h"
#include "inspect/class_checks.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/walker.h"
#include "lexer/token.h"

namespace phpq::inspect {
namespace {

// Judges property declarations, promoted constructor parameters and property writes against the
// PHP rules for readonly, hooks and set visibility. The declaration checks read modifiers, tokens
// and hooks straight from the tree. A write is first resolved: the receiver gives a class, the
// class and name give a symbol, and that symbol is then tested for set visibility and after that
// for readonly. Visibilities are compared as the numbers 0 to 2, where a larger number is
// stricter. Class, constructor and closure scope come from the walker, which must stand at the
// node being checked, and findings go out through its Report.
bool HasModifier(const ast::NodeList& modifiers, std::string_view word) {
  for (const ast::Node* m : modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id != nullptr && util::EqualsFold(id->Value, word)) return true;
  }
  return false;
}

// 0 public, 1 protected, 2 private; -1 none.
int VisibilityOfWord(std::string_view word) {
  for (size_t i = 0; i < texts::kVisibilityWords.size(); ++i) {
    if (util::EqualsFold(word, texts::kVisibilityWords[i])) return static_cast<int>(i);
  }
  return -1;
}

// The first visibility word wins, and a list without one gives 0, so "readonly int $a" counts as
// public. HookVisibility and PropertySetVisibility differ here: they answer -1 when nothing is
// written.
int ListGetVisibility(const ast::StmtPropertyList* list) {
  for (const ast::Node* m : list->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id == nullptr) continue;
    if (const int v = VisibilityOfWord(id->Value); v >= 0) return v;
  }
  return 0;
}

// A hook without a name token gives an empty view, so callers compare the result without a null
// test of their own.
std::string_view HookName(const ast::StmtPropertyHook* hook) {
  return hook->NameToken != nullptr ? hook->NameToken->Value : std::string_view{};
}

// Returns -1 rather than 0 when no word is written, which keeps an explicit "public" apart from
// silence. The get hook check relies on this: it reports an explicit "public" as well.
int HookVisibility(const ast::StmtPropertyHook* hook) {
  for (const ast::Node* m : hook->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id == nullptr) continue;
    if (const int v = VisibilityOfWord(id->Value); v >= 0) return v;
  }
  return -1;
}

// -1 when the property declares no set visibility.
int PropertySetVisibility(const ast::StmtProperty* prop) {
  // The token on the property decides before any hook is looked at: "public private(set) string
  // $a" gives 2. The hooks matter only when no such token settled it.
  if (const lexer::Token* t = prop->SetVisibilityToken) {
    if (t->ID == lexer::T_PUBLIC_SET) return 0;
    if (t->ID == lexer::T_PROTECTED_SET) return 1;
    if (t->ID == lexer::T_PRIVATE_SET) return 2;
  }
  for (const ast::Node* h : prop->Hooks) {
    const auto* hook = ast::As<ast::StmtPropertyHook>(h);
    // A set hook without a visibility word does not end the search, and visibility words on other
    // hooks are ignored.
    if (hook == nullptr || !util::EqualsFold(HookName(hook), texts::kSetHook)) continue;
    if (const int v = HookVisibility(hook); v >= 0) return v;
  }
  return -1;
}

// The class of the object written to: for $this the class the walk is in
// (or the closure's bound class), else the type the graph records for the
// object expression.
std::string ReceiverClass(const InspectionWalker& w, const ast::ExprPropertyFetch* fetch) {
  // An empty result means the receiver could not be settled, and WrittenProperty then gives up
  // without a finding.
  if (w.typeGraph == nullptr || PositionOf(fetch->Var) == nullptr) return {};
  if (fetch->Var->node_type == ast::NodeType::ExprVariable &&
      VariableNameView(fetch->Var) == "this") {
    // The order matters: a closure bound to another class has that class's object as $this, so the
    // bound class goes before the class around the closure. When the scope is unknown the answer
    // is empty, since the surrounding class could be the wrong one.
    if (!w.closureBoundClass.empty()) return std::string(w.closureBoundClass);
    if (w.closureScopeUnknown) return {};
    if (!w.className.empty()) return std::string(w.className);
  }
  return PlainClassName(w.typeGraph->TypeOfNode(fetch->Var));
}

// Climbs from class_name through the first entry of extends() until a name matches, ignoring case
// and a leading backslash. For B extends A asked against A, the first round compares B and moves
// to A, and the second round matches.
bool IsSameOrSubclass(const WorkspaceView* ws, std::string_view class_name,
                      std::string_view ancestor) {
  Lease<NameSet> seen = TakeNameSet();
  std::string current(util::DropLeadingBackslash(class_name));
  for (int depth = 0; !current.empty() && depth <= kMaxHierarchyDepth; ++depth) {
    // Comparing before the lookup lets a class match itself even when the workspace has no symbol
    // for it.
    if (util::EqualsFold(current, util::DropLeadingBackslash(ancestor))) return true;
    // A name met twice means the extends chain loops, as in A extends B extends A, and the climb
    // ends there. The depth limit bounds very long chains.
    if (!seen->Set(current, {}, false)) return false;
    const symbols::SymbolPtr cls = ws->LookupSymbol(current);
    if (cls == nullptr || cls->extends().empty()) return false;
    current = std::string(util::DropLeadingBackslash(cls->extends().front()));
  }
  return false;
}

bool MayWriteProperty(const InspectionWalker& w, const symbols::Symbol& prop) {
  const std::string_view owner = prop.owner_fqcn.view();
  if (owner.empty()) return false;
  switch (prop.set_visibility) {
    case symbols::Visibility::kPublic:
      return true;
    case symbols::Visibility::kProtected:
      // The right to write comes from the class whose code is being walked, not from the class of
      // the object. Code outside a class has an empty className and is refused.
      return !w.className.empty() && (util::EqualsFold(w.className, owner) ||
                                      IsSameOrSubclass(w.workspace, w.className, owner));
    // Private and any value not listed above are treated alike: just the declaring class may
    // write, and its subclasses may not.
    default:
      return util::EqualsFold(w.className, owner);
  }
}

// The constructor has to belong to the declaring class itself. A subclass constructor fails the
// name comparison, and an owner that is not a plain class fails the kind test.
bool IsOwnConstructorWrite(const InspectionWalker& w, const symbols::Symbol& prop) {
  const std::string_view owner = prop.owner_fqcn.view();
  if (owner.empty() || !w.inConstructor || !util::EqualsFold(w.className, owner)) return false;
  const symbols::SymbolPtr cls = w.workspace->LookupSymbol(owner);
  return cls != nullptr && cls->kind == symbols::SymbolKind::kClass;
}

// The property written to, inherited members included; null when the write
// is not to a known property of a known class.
symbols::SymbolPtr WrittenProperty(InspectionWalker& w, const ast::ExprAssign* assign,
                                   const ast::Node** prop_node) {
  const auto* fetch = ast::As<ast::ExprPropertyFetch>(assign->Var);
  if (fetch == nullptr || fetch->Var == nullptr || fetch->Property == nullptr ||
      w.typeGraph == nullptr || w.workspace == nullptr) {
    return nullptr;
  }
  // A computed name such as $a->$b is no Identifier, so the property cannot be known and the write
  // is passed over.
  const auto* id = ast::As<ast::Identifier>(fetch->Property);
  if (id == nullptr || id->Value.empty() || PositionOf(fetch->Var) == nullptr) return nullptr;
  const std::string cls = ReceiverClass(w, fetch);
  if (cls.empty()) return nullptr;
  *prop_node = fetch->Property;
  // By now prop_node is already set, even if the lookup below finds nothing. Callers must test the
  // returned symbol, not prop_node.
  Lease<NameSet> visited = TakeNameSet();
  // Properties are looked up with their dollar sign: for $this->count the member asked for is
  // "$count".
  return w.FindMember(cls, "$" + std::string(id->Value), visited.get());
}

void CheckAsymmetricVisibilityWrite(InspectionWalker& w, const symbols::Symbol& prop,
                                    const ast::Node* prop_node) {
  // Readonly properties are left to CheckReadonlyWrite, so one write does not draw both messages.
  if (!prop.has_set_visibility || prop.is_readonly) return;
  if (MayWriteProperty(w, prop)) return;
  // The bounds test guards the array index. A value outside 0 to 2 is worded as "private", in line
  // with the default case of MayWriteProperty.
  const int v = static_cast<int>(prop.set_visibility);
  const std::string_view word =
      v >= 0 && v < 3 ? texts::kVisibilityWords[static_cast<size_t>(v)] : "private";
  w.Report(PositionOf(prop_node), 1,
           FormatMessage(texts::kAsymmetricWriteMessage,
                         {word, prop.owner_fqcn.view(), VariableNameView(prop_node)}),
           texts::kAsymmetricVisibilityWrite, 7);
}

}  // namespace

void CheckPropertyDeclaration(InspectionWalker& w, const ast::Node* node) {
  const auto* list = ast::As<ast::StmtPropertyList>(node);
  if (list == nullptr) return;
  const bool readonly = HasModifier(list->Modifiers, texts::kReadonlyWord);
  const bool is_static = HasModifier(list->Modifiers, texts::kStaticWord);
  // Lists with no readonly, static, hooks or set visibility have nothing to check, so a plain
  // "public int $a;" leaves after the first loop.
  bool examine = readonly || is_static;
  for (const ast::Node* p : list->Properties) {
    const auto* prop = ast::As<ast::StmtProperty>(p);
    if (prop != nullptr && (prop->SetVisibilityToken != nullptr || !prop->Hooks.empty())) {
      examine = true;
    }
  }
  if (!examine) return;
  for (const ast::Node* p : list->Properties) {
    const auto* prop = ast::As<ast::StmtProperty>(p);
    if (prop == nullptr) continue;
    const std::string_view name = VariableNameView(prop->Var);
    if (name.empty()) continue;
    const Position* pos = PositionOf(prop->Var);
    if (pos == nullptr) pos = PositionOf(prop);
    // Readonly may be written on the whole list or on the single property, and either is enough.
    const bool readonly_here = readonly || prop->ReadonlyToken != nullptr;
    const size_t hooks = prop->Hooks.size();
    const auto report = [&](const Position* at, std::string_view format, std::string_view code) {
      w.Report(at, 1, FormatMessage(format, {w.className, name}), code, 6);
    };
    // The tests do not exclude one another: "static readonly $a = 1" draws three findings, for the
    // absent type, for static and for the default value.
    if (readonly_here) {
      if (list->Type == nullptr) {
        report(pos, texts::kReadonlyNeedsTypeMessage, texts::kReadonlyPropertyDecl);
      }
      if (is_static) report(pos, texts::kStaticReadonlyMessage, texts::kReadonlyPropertyDecl);
      if (prop->Expr != nullptr) {
        const Position* d = PositionOf(prop->Expr);
        report(d != nullptr ? d : pos, texts::kReadonlyDefaultMessage,
               texts::kReadonlyPropertyDecl);
      }
    }
    if (hooks > 0 && w.classKind != symbols::SymbolKind::kClass) {
      report(pos, texts::kHooksOutsideClassMessage, texts::kPropertyHooksOutsideClass);
    }
    if (is_static && hooks > 0) {
      report(pos, texts::kStaticHooksMessage, texts::kStaticPropertyWithHooks);
    }
    if (readonly_here && hooks > 0) {
      const Position* h = PositionOf(prop->Hooks[0]);
      report(h != nullptr ? h : pos, texts::kReadonlyHookMessage, texts::kReadonlyPropertyWithHook);
    }
    for (const ast::Node* h : prop->Hooks) {
      const auto* hook = ast::As<ast::StmtPropertyHook>(h);
      if (hook == nullptr || !util::EqualsFold(HookName(hook), texts::kGetHook) ||
          HookVisibility(hook) < 0) {
        continue;
      }
      const Position* hp = PositionOf(hook);
      report(hp != nullptr ? hp : pos, texts::kGetHookVisibilityMessage, texts::kGetHookVisibility);
    }
    const int set = PropertySetVisibility(prop);
    if (set >= 0) {
      const int get = ListGetVisibility(list);
      // With larger numbers stricter, public with private(set), 0 and 2, passes, while protected
      // with public(set), 1 and 0, is reported. A private property is reported for any set
      // visibility, since nothing is stricter than 2.
      if (get == 2) {
        report(pos, texts::kPrivateSetVisibilityMessage, texts::kInvalidAsymmetricVisibility);
      } else if (get == 1 && set != 2) {
        report(pos, texts::kSetVisibilityOrderMessage, texts::kInvalidAsymmetricVisibility);
      } else if (get == 0 && set == 0) {
        report(pos, texts::kRedundantSetVisibilityMessage, texts::kInvalidAsymmetricVisibility);
      }
    }
  }
}

void CheckReadonlyPromotedType(InspectionWalker& w, const ast::Node* node) {
  const auto* param = ast::As<ast::Parameter>(node);
  // A promoted parameter declares a property, so the type rule for readonly properties holds for
  // it too. PHP promotes parameters in constructors only, hence the inConstructor test.
  if (param == nullptr || param->ReadonlyToken == nullptr || param->VisibilityToken == nullptr ||
      !w.inConstructor || param->Type != nullptr) {
    return;
  }
  const Position* pos = PositionOf(param->Var);
  if (pos == nullptr) pos = PositionOf(param);
  w.Report(
      pos, 1,
      FormatMessage(texts::kReadonlyNeedsTypeMessage, {w.className, VariableNameView(param->Var)}),
      texts::kReadonlyPromotedNoType, 6);
}

void CheckReadonlyWrite(InspectionWalker& w, const ast::Node* node) {
  const auto* assign = ast::As<ast::ExprAssign>(node);
  if (assign == nullptr) return;
  const auto* fetch = ast::As<ast::ExprPropertyFetch>(assign->Var);
  if (fetch == nullptr || fetch->Var == nullptr || fetch->Property == nullptr ||
      w.typeGraph == nullptr) {
    return;
  }
  const ast::Node* prop_node = nullptr;
  const symbols::SymbolPtr prop = WrittenProperty(w, assign, &prop_node);
  if (prop == nullptr) return;
  // This must run before the is_readonly exit below, because it deals with exactly the properties
  // that exit drops.
  CheckAsymmetricVisibilityWrite(w, *prop, prop_node);
  if (!prop->is_readonly) return;
  const symbols::SymbolPtr owner = w.workspace->LookupSymbol(prop->owner_fqcn.view());
  // A trait's property becomes a property of the class using the trait. The class name in the
  // constructor would then never equal the owner, and valid initialisations would be reported.
  if (owner != nullptr && owner->kind == symbols::SymbolKind::kTrait) return;
  if (IsOwnConstructorWrite(w, *prop)) return;
  const Position* pos = PositionOf(prop_node);
  if (pos == nullptr) return;
  w.Report(pos, 1,
           FormatMessage(texts::kReadonlyWriteMessage,
                         {prop->owner_fqcn.view(), VariableNameView(prop_node)}),
           texts::kReadonlyPropertyOutsideCtor, 7);
}

}  // namespace phpq::inspect
