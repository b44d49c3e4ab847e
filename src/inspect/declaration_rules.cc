// PHP's declaration rules and a few easy mistakes: nested ternaries,
// contradictory method modifiers, magic-method modifiers, old-style
// constructors, optional before required parameters, define() with a
// leading backslash, self-assignment, '+' on strings, a by-reference
// foreach variable left alive, strict_types and namespace placement, and
// the right-hand side of instanceof.
#include <algorithm>
#include <string>

#include "ast/nodes.h"
#include "inspect/flow_rules.h"
#include "inspect/flow_texts.h"
#include "inspect/names.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

bool EqualsFold(std::string_view a, std::string_view b) {
  return types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

bool HasModifier(const ast::NodeList& modifiers, std::string_view word) {
  for (const ast::Node* m : modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id != nullptr && EqualsFold(id->Value, word)) return true;
  }
  return false;
}

struct Visibility {
  int level = 0;  // 0 public, 1 protected, 2 private
  bool isAbstract = false;
};

// The last visibility word wins, and a node that is no class method gives the defaults, public and
// not abstract. For abstract private function f() the result is level 2 with isAbstract set.
Visibility MethodVisibility(const ast::Node* method) {
  Visibility v;
  const auto* m = ast::As<ast::StmtClassMethod>(method);
  if (m == nullptr) return v;
  for (const ast::Node* n : m->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(n);
    if (id == nullptr) continue;
    if (EqualsFold(id->Value, "public")) v.level = 0;
    if (EqualsFold(id->Value, "protected")) v.level = 1;
    if (EqualsFold(id->Value, "private")) v.level = 2;
    if (EqualsFold(id->Value, texts::kAbstractModifier)) v.isAbstract = true;
  }
  return v;
}

std::string_view ShortName(std::string_view name) {
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) return name;
  const std::string_view tail = name.substr(slash + 1);
  return tail.empty() ? name : tail;
}

// Returns the first node that is no longer a wrapper, or null when a wrapper is empty. The step
// limit bounds the walk: after 1000 layers the node reached is returned even if it is another
// wrapper.
const ast::Node* Unwrap(const ast::Node* n, bool through_plus) {
  for (int i = 0; n != nullptr && i < 1000; ++i) {
    if (const auto* b = ast::As<ast::ExprBrackets>(n)) {
      n = b->Expr;
    } else if (const auto* p = ast::As<ast::ExprUnaryPlus>(n); p != nullptr && through_plus) {
      n = p->Expr;
    } else {
      return n;
    }
  }
  return n;
}

// Looks through all directives, so strict_types is also found behind another one, as in
// declare(ticks=1, strict_types=1). Its value plays no part here.
bool DeclaresStrictTypes(const ast::Node* declare) {
  const auto* d = ast::As<ast::StmtDeclare>(declare);
  if (d == nullptr) return false;
  for (const ast::Node* item : d->Consts) {
    const auto* c = ast::As<ast::StmtConstant>(item);
    if (c != nullptr && EqualsFold(VariableNameView(c->Name), texts::kStrictTypesDirective)) {
      return true;
    }
  }
  return false;
}

// The variable's name when it is an identifier ($a), "" for $$a and ${expr}.
std::string_view PlainVariableName(const ast::Node* n) {
  const auto* v = ast::As<ast::ExprVariable>(n);
  if (v == nullptr || ast::As<ast::Identifier>(v->Name) == nullptr) return {};
  return VariableNameView(n);
}

}  // namespace

// Sees only methods that stand directly in the list; a constructor that is inherited or brought in
// by a trait does not count.
bool DeclaresConstructor(const ast::NodeList& statements) {
  for (const ast::Node* s : statements) {
    const auto* m = ast::As<ast::StmtClassMethod>(s);
    if (m != nullptr && EqualsFold(VariableNameView(m->Name), texts::kConstructorName)) {
      return true;
    }
  }
  return false;
}

// The first statement that is neither null nor empty decides: if it is anything but a strict_types
// declare, the answer is null even when one follows later.
const ast::Node* LeadingStrictTypesDeclare(const ast::NodeList& root_statements) {
  for (const ast::Node* s : root_statements) {
    if (s == nullptr || s->node_type == ast::NodeType::StmtNop) continue;
    return DeclaresStrictTypes(s) ? s : nullptr;
  }
  return nullptr;
}

// The value must be written as 1, parentheses allowed: (1) turns it on, 0 does not. The first
// strict_types directive in the declare decides, and later ones are not read.
bool DeclaresStrictTypesOn(const ast::NodeList& root_statements) {
  const auto* d = ast::As<ast::StmtDeclare>(LeadingStrictTypesDeclare(root_statements));
  if (d == nullptr) return false;
  for (const ast::Node* item : d->Consts) {
    const auto* c = ast::As<ast::StmtConstant>(item);
    if (c == nullptr || !EqualsFold(VariableNameView(c->Name), texts::kStrictTypesDirective)) {
      continue;
    }
    const auto* lit = ast::As<ast::ScalarLnumber>(Unwrap(c->Expr, false));
    return lit != nullptr && lit->Value == "1";
  }
  return false;
}

// PHP 8 refuses a ? b : c ? d : e without parentheses. With them an ExprBrackets node stands
// between the two ternaries, so (a ? b : c) ? d : e passes. Only the condition is examined, so a
// ternary as the middle operand passes too.
void InspectionWalker::CheckNestedTernary(const ast::Node* ternary) {
  const auto* t = ast::Cast<ast::ExprTernary>(ternary);
  if (t->Cond == nullptr || t->Cond->node_type != ast::NodeType::ExprTernary) return;
  Report(PositionOf(ternary), 2, std::string(texts::kNestedTernaryMessage), texts::kNestedTernary,
         4);
}

// Both words have to stand on the method itself, so a static interface method, which is abstract
// without saying so, is not reported.
void InspectionWalker::CheckAbstractStatic(const ast::Node* method) {
  const auto* m = ast::Cast<ast::StmtClassMethod>(method);
  if (!HasModifier(m->Modifiers, texts::kAbstractModifier) ||
      !HasModifier(m->Modifiers, texts::kStaticModifier)) {
    return;
  }
  Report(PositionOf(method), 2,
         FormatMessage(texts::kAbstractStaticMessage, {VariableNameView(m->Name)}),
         texts::kAbstractStatic, 9);
}

// Classes only: PHP 8 allows abstract private methods in traits.
void InspectionWalker::CheckAbstractPrivate(const ast::Node* method) {
  if (classKind != symbols::SymbolKind::kClass) return;
  const Visibility v = MethodVisibility(method);
  if (v.level != 2 || !v.isAbstract) return;
  const auto* m = ast::Cast<ast::StmtClassMethod>(method);
  Report(PositionOf(method), 1,
         FormatMessage(texts::kAbstractPrivateMessage,
                       {ShortName(className), VariableNameView(m->Name)}),
         texts::kAbstractPrivate, 9);
}

void InspectionWalker::CheckInterfaceMethodVisibility(const ast::Node* method) {
  if (classKind != symbols::SymbolKind::kInterface) return;
  if (MethodVisibility(method).level == 0) return;
  const auto* m = ast::Cast<ast::StmtClassMethod>(method);
  Report(PositionOf(method), 1,
         FormatMessage(texts::kInterfaceVisibilityMessage,
                       {ShortName(className), VariableNameView(m->Name)}),
         texts::kInterfaceMethodVisibility, 7);
}

// Which rules apply depends on the position in kCheckedMagicMethods: the first two entries must be
// static and the others must not, and all but the last two must be public. Reordering that table,
// or adding a name at either end, changes what is reported.
void InspectionWalker::CheckMagicMethodModifiers(const ast::Node* method) {
  const auto* m = ast::Cast<ast::StmtClassMethod>(method);
  const std::string_view name = VariableNameView(m->Name);
  const auto& magic = texts::kCheckedMagicMethods;
  const auto at = std::find_if(magic.begin(), magic.end(),
                               [name](std::string_view w) { return EqualsFold(name, w); });
  if (at == magic.end()) return;
  const size_t index = static_cast<size_t>(at - magic.begin());
  const bool must_be_static = index < 2;
  // PHP lets destructors and clone handlers be protected or private.
  const bool may_be_non_public = index >= magic.size() - 2;
  const bool is_static = HasModifier(m->Modifiers, texts::kStaticModifier);
  const bool non_public =
      HasModifier(m->Modifiers, "private") || HasModifier(m->Modifiers, "protected");
  const Position* pos = PositionOf(m->Name);
  // Visibility and static are judged independently, so one method can get two reports.
  if (non_public && !may_be_non_public) {
    Report(pos, 2, FormatMessage(texts::kMagicNonPublicMessage, {name}),
           texts::kMagicMethodNonPublic, 9);
  }
  if (must_be_static && !is_static) {
    Report(pos, 2, FormatMessage(texts::kMagicMustBeStaticMessage, {name}),
           texts::kMagicMethodStatic, 9);
  }
  if (!must_be_static && is_static) {
    Report(pos, 2, FormatMessage(texts::kMagicCannotBeStaticMessage, {name}),
           texts::kMagicMethodStatic, 9);
  }
}

// Compares with the class's short name and ignores case, so foo() in App\Foo is reported.
// classHasConstructor has to be known before the methods are checked, since the constructor may be
// declared below this method.
void InspectionWalker::CheckOldStyleConstructor(const ast::Node* method) {
  if (className.empty() || classKind != symbols::SymbolKind::kClass || classHasConstructor) {
    return;
  }
  const auto* m = ast::Cast<ast::StmtClassMethod>(method);
  if (HasModifier(m->Modifiers, texts::kStaticModifier)) return;
  const std::string_view name = VariableNameView(m->Name);
  if (name.empty() || !EqualsFold(name, ShortName(className))) return;
  Report(PositionOf(m->Name), 2, FormatMessage(texts::kOldStyleConstructorMessage, {name}),
         texts::kOldStyleConstructor, 9);
}

// Once a default has been seen, each later parameter without one is reported: ($a = 1, $b, $c)
// gives a report for $b and one for $c. A variadic parameter is skipped, as PHP allows it no
// default and wants it last.
void InspectionWalker::CheckParameterOrder(const ast::NodeList& parameters) {
  bool seen_optional = false;
  for (const ast::Node* p : parameters) {
    const auto* param = ast::As<ast::Parameter>(p);
    if (param == nullptr || param->EllipsisToken != nullptr) continue;
    if (param->DefaultValue != nullptr) {
      seen_optional = true;
    } else if (seen_optional) {
      Report(PositionOf(p), 2,
             FormatMessage(texts::kOptionalBeforeRequiredMessage, {VariableNameView(param->Var)}),
             texts::kOptionalBeforeRequired, 5);
    }
  }
}

void InspectionWalker::CheckDefineLeadingSlash(const ast::Node* call) {
  const auto* c = ast::Cast<ast::ExprFunctionCall>(call);
  std::string_view fn = NameTextView(c->Function, names.get());
  if (fn.starts_with('\\')) fn.remove_prefix(1);
  if (!EqualsFold(fn, texts::kDefineFunction) || c->Arguments.empty()) return;
  const auto* arg = ast::As<ast::Argument>(c->Arguments[0]);
  const auto* lit = arg != nullptr ? ast::As<ast::ScalarString>(arg->Expr) : nullptr;
  if (lit == nullptr) return;
  std::string_view text = lit->Value;
  // The quotes come off but escapes stay as written; '\X' and '\\X' both start with a backslash,
  // so both are caught. The size test keeps size() - 2 from wrapping around for a one-character
  // text.
  if (text.size() > 1 && (text.front() == '\'' || text.front() == '"')) {
    text = text.substr(1, text.size() - 2);
  }
  if (!text.starts_with('\\')) return;
  Report(PositionOf(call), 2, FormatMessage(texts::kDefineLeadingSlashMessage, {text}),
         texts::kDefineLeadingSlash, 9);
}

void InspectionWalker::CheckSelfAssignment(const ast::Node* assign) {
  const auto* a = ast::Cast<ast::ExprAssign>(assign);
  // Only plain names: $$a = $a writes the variable named by $a's value.
  const std::string_view left = PlainVariableName(a->Var);
  // The test for an empty left side matters: two sides that are not plain variables both give an
  // empty name and would compare equal. Case counts, as it does for PHP variables.
  if (left.empty() || left != PlainVariableName(a->Expr)) return;
  Report(PositionOf(assign), 2, FormatMessage(texts::kSelfAssignmentMessage, {left, left}),
         texts::kSelfAssignment, 9);
}

// One string literal as a direct operand is enough, as in 'a' + $b. Strings held in variables or
// standing in parentheses are not seen.
void InspectionWalker::CheckStringPlus(const ast::Node* plus) {
  const auto* p = ast::Cast<ast::ExprBinaryPlus>(plus);
  if (ast::As<ast::ScalarString>(p->Left) == nullptr &&
      ast::As<ast::ScalarString>(p->Right) == nullptr) {
    return;
  }
  Report(PositionOf(plus), 2, std::string(texts::kStringPlusMessage), texts::kStringConcatWithPlus,
         4);
}

// After foreach ($a as &$v) the variable $v still refers to the last element, so a later write to
// $v changes the array. An unset of $v, alone or as in unset($x, $v), counts only as the very next
// statement. nextSibling has to be filled beforehand, since the check is silent without it.
void InspectionWalker::CheckForeachByRefUnset(const ast::Node* foreach) {
  const auto* f = ast::Cast<ast::StmtForeach>(foreach);
  if (f->AmpersandToken == nullptr || !nextSibling || nextSibling->Len() == 0) return;
  if (ast::As<ast::ExprVariable>(f->Var) == nullptr) return;
  const std::string_view name = VariableNameView(f->Var);
  if (name.empty()) return;
  auto following = [this](const ast::Node* n) -> const ast::Node* {
    const ast::Node* const* f = nextSibling->Get(n);
    return f != nullptr ? *f : nullptr;
  };
  const ast::Node* next = following(foreach);
  // Empty statements are stepped over, so a stray semicolon between the loop and the unset does
  // not matter; the counter bounds the walk.
  for (int i = 0; next != nullptr && next->node_type == ast::NodeType::StmtNop && i < 100000; ++i) {
    next = following(next);
  }
  if (const auto* u = ast::As<ast::StmtUnset>(next)) {
    for (const ast::Node* v : u->Vars) {
      if (ast::As<ast::ExprVariable>(v) != nullptr && VariableNameView(v) == name) return;
    }
  }
  // A copy, because the start is moved to the ampersand below while the end stays at the variable.
  std::optional<Position> pos;
  if (const Position* vp = PositionOf(f->Var)) {
    pos = *vp;
    const Position& amp = f->AmpersandToken->Pos;
    // A token position of all zeros is taken as unset, and the variable's own start is kept.
    if (!(amp.StartLine == 0 && amp.EndLine == 0 && amp.StartPos == 0 && amp.EndPos == 0)) {
      pos->StartLine = amp.StartLine;
      pos->StartPos = amp.StartPos;
    }
  } else if (const Position* lp = PositionOf(foreach)) {
    pos = *lp;
  }
  Report(pos ? &*pos : nullptr, 3, FormatMessage(texts::kForeachByRefMessage, {name}),
         texts::kForeachByRefUnset, 3);
}

// Placement and value are judged separately, so declare(strict_types=2) with is_leading false gets
// two reports. The caller has to work out is_leading, as the statement alone does not show its
// place.
void InspectionWalker::CheckStrictTypesDeclare(const ast::Node* declare, bool is_leading) {
  const auto* d = ast::Cast<ast::StmtDeclare>(declare);
  for (const ast::Node* item : d->Consts) {
    const auto* c = ast::As<ast::StmtConstant>(item);
    if (c == nullptr || !EqualsFold(VariableNameView(c->Name), texts::kStrictTypesDirective)) {
      continue;
    }
    if (!is_leading) {
      Report(PositionOf(declare), 1, std::string(texts::kStrictTypesFirstMessage),
             texts::kStrictTypesDeclare, 9);
    }
    // Parentheses only: PHP rejects +1 as not a literal.
    const auto* lit = ast::As<ast::ScalarLnumber>(Unwrap(c->Expr, false));
    if (lit == nullptr || (lit->Value != "0" && lit->Value != "1")) {
      const Position* at =
          PositionOf(c->Expr) != nullptr ? PositionOf(c->Expr) : PositionOf(declare);
      Report(at, 1, std::string(texts::kStrictTypesValueMessage), texts::kStrictTypesDeclare, 9);
    }
  }
}

// Braced and unbraced namespaces must not be mixed; only the first one that differs from the
// file's first namespace is reported, and the search for stray code still runs after that. A file
// without a namespace has nothing to check.
void InspectionWalker::CheckNamespacePlacement(const ast::NodeList& root_statements) {
  const ast::StmtNamespace* first = nullptr;
  bool any_braced = false;
  const ast::Node* mixed = nullptr;
  for (const ast::Node* s : root_statements) {
    const auto* ns = ast::As<ast::StmtNamespace>(s);
    if (ns == nullptr) continue;
    const bool braced = ns->OpenBraceToken != nullptr;
    any_braced = any_braced || braced;
    if (first == nullptr) {
      first = ns;
    } else if (mixed == nullptr && braced != (first->OpenBraceToken != nullptr)) {
      mixed = s;
    }
  }
  if (first == nullptr) return;
  if (mixed != nullptr) {
    Report(PositionOf(mixed), 1, std::string(texts::kMixedNamespacesMessage),
           texts::kNamespacePlacement, 9);
  }
  auto is_free = [](const ast::Node* s) {
    return s == nullptr || s->node_type == ast::NodeType::StmtNamespace ||
           s->node_type == ast::NodeType::StmtDeclare || s->node_type == ast::NodeType::StmtNop;
  };
  // With braces, code between or after the blocks belongs to no namespace, so each such statement
  // is reported.
  if (any_braced) {
    for (const ast::Node* s : root_statements) {
      if (is_free(s)) continue;
      Report(PositionOf(s), 1, std::string(texts::kCodeOutsideNamespaceMessage),
             texts::kNamespacePlacement, 9);
    }
    return;
  }
  // Without braces, what follows the first namespace belongs to it or to a later one, so only code
  // before it counts. One report is enough: echo 1; echo 2; namespace A; reports the first echo.
  for (const ast::Node* s : root_statements) {
    if (s == first) return;
    if (is_free(s)) continue;
    Report(PositionOf(s), 1, std::string(texts::kNamespaceFirstMessage), texts::kNamespacePlacement,
           9);
    return;
  }
}

// The cases that return are the accepted operands; what is not listed, such as an integer literal,
// gets the report. A node type added to the tree must be listed here if PHP accepts it.
void InspectionWalker::CheckInstanceofOperand(const ast::Node* instanceof) {
  const ast::Node* rhs = ast::Cast<ast::ExprInstanceOf>(instanceof)->Class;
  if (rhs == nullptr) return;
  switch (rhs->node_type) {
    case ast::NodeType::ExprPropertyFetch: {
      // The tree keeps a nullsafe fetch as a property fetch with "?->".
      const lexer::Token* op = ast::Cast<ast::ExprPropertyFetch>(rhs)->ObjectOperatorToken;
      // $a instanceof $b->c returns here, while $a instanceof $b?->c goes on to the report.
      if (op == nullptr || op->Value != "?->") return;
      break;
    }
    case ast::NodeType::Identifier:
    case ast::NodeType::NameName:
    case ast::NodeType::NameFullyQualified:
    case ast::NodeType::NameRelative:
    case ast::NodeType::ExprVariable:
    case ast::NodeType::ExprStaticPropertyFetch:
    case ast::NodeType::ExprArrayDimFetch:
    case ast::NodeType::ExprMethodCall:
    case ast::NodeType::ExprStaticCall:
    case ast::NodeType::ExprClassConstFetch:
    case ast::NodeType::ScalarString:
      return;  // names are the class-reference check's
    default:
      break;
  }
  Report(PositionOf(instanceof), 2, std::string(texts::kInstanceofRhsMessage),
         texts::kInstanceofRhs, 8);
}

}  // namespace phpq::inspect
