// Doc-comment generics against their declarations, and string keys read
// from sealed array shapes.

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "infer/assignability.h"
#include "inspect/class_checks.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/type_rules.h"
#include "inspect/walker.h"

namespace phpq::inspect {
namespace {

// Pairs the arguments of each generic reference with the target's template parameters by position
// and reports an argument that is not assignable to its bound. A target that cannot be looked up
// is passed over, since its templates are unknown.
void CheckGenericReferences(InspectionWalker& w,
                            const containers::CompactVector<types::GenericRef>& refs,
                            std::string_view relation, const Position* pos,
                            const SymbolLookupAdapter& lookup) {
  for (const types::GenericRef& ref : refs) {
    const symbols::SymbolPtr target = lookup.Lookup(ref.fqcn);
    if (target == nullptr) continue;
    const auto& templates = target->templates();
    // The shorter list sets the limit: with three templates and two arguments only the first two
    // pairs are compared. Without it the loop would read past the end of one list.
    const size_t n = std::min(templates.size(), ref.args.size());
    for (size_t i = 0; i < n; ++i) {
      const types::TemplateParam& t = templates[i];
      // A template without a bound accepts every argument, so that is tested first and the
      // assignability question is asked only when there is something to compare with.
      if (t.bound.IsAbsent() || infer::IsAssignable(ref.args[i], t.bound, &lookup)) continue;
      w.Report(pos, 2,
               FormatMessage(texts::kGenericBoundsMessage,
                             {ref.args[i].TypeString(), t.bound.TypeString(), t.name, relation,
                              target->fqcn}),
               texts::kGenericBounds, 6);
    }
  }
}

// Prefers the class name, which gives a narrower mark than the whole declaration. The node's own
// position serves when the class has no positioned name, and a null node gives null.
const Position* ClassReportPosition(const ast::Node* class_node) {
  if (class_node == nullptr) return nullptr;
  if (const auto* c = ast::As<ast::StmtClass>(class_node)) {
    if (const Position* p = PositionOf(c->Name)) return p;
  }
  return PositionOf(class_node);
}

}  // namespace

// Checks the type arguments a class gives to its parents, interfaces and traits against the bounds
// declared there. The three relations share one check and one report position, and a class without
// generic relations leaves before the lookup adapter is built.
void CheckGenericBounds(InspectionWalker& w, std::string_view class_name,
                        const ast::Node* class_node) {
  if (w.workspace == nullptr || class_name.empty()) return;
  const symbols::SymbolPtr cls = w.workspace->LookupSymbol(class_name);
  if (cls == nullptr) return;
  if (cls->generic_extends().empty() && cls->generic_implements().empty() &&
      cls->generic_uses().empty()) {
    return;
  }
  const SymbolLookupAdapter lookup(w.workspace);
  const Position* pos = ClassReportPosition(class_node);
  CheckGenericReferences(w, cls->generic_extends(), texts::kRelationExtends, pos, lookup);
  CheckGenericReferences(w, cls->generic_implements(), texts::kRelationImplements, pos, lookup);
  CheckGenericReferences(w, cls->generic_uses(), texts::kRelationUses, pos, lookup);
}

// Gathers the class's own method symbols and hands them, with its templates, to the variance
// check. Findings all land on the class, not on the single method. A class without templates or
// methods has nothing to compare.
void CheckGenericVariance(InspectionWalker& w, std::string_view class_name,
                          const ast::Node* class_node) {
  if (w.workspace == nullptr || class_name.empty()) return;
  const symbols::SymbolPtr cls = w.workspace->LookupSymbol(class_name);
  if (cls == nullptr || cls->templates().empty()) return;
  std::vector<symbols::SymbolPtr> methods;
  for (const symbols::SymbolPtr& m : w.MembersOf(cls->fqcn)) {
    if (m != nullptr && m->kind == symbols::SymbolKind::kMethod) methods.push_back(m);
  }
  if (methods.empty()) return;
  const std::vector<types::TemplateParam> templates(cls->templates().begin(),
                                                    cls->templates().end());
  const Position* pos = ClassReportPosition(class_node);
  for (const infer::VarianceIssue& issue : infer::CheckTemplateVariance(templates, methods)) {
    w.Report(pos, 2, issue.message, texts::kGenericVariance, 6);
  }
}

void NoteShapeKeyExemptions(InspectionWalker& w, const ast::Node* node) {
  if (w.typeGraph == nullptr) return;
  // The access written or tested and the accesses it is made of.
  const auto note = [&](const ast::Node* target) {
    // Follows the chain inwards: for $a['x']['y'] it notes the whole access, then $a['x'], and
    // stops at $a. The limit of 64 bounds the work on very deep chains.
    for (int depth = 0; depth < 64; ++depth) {
      const auto* dim = ast::As<ast::ExprArrayDimFetch>(target);
      if (dim == nullptr) return;
      w.shapeKeyExempt.push_back(dim);
      target = dim->Var;
    }
  };
  switch (node->node_type) {
    case ast::NodeType::ExprAssign:
      note(ast::Cast<ast::ExprAssign>(node)->Var);
      break;
    case ast::NodeType::ExprAssignCoalesce:
      note(ast::Cast<ast::ExprAssignCoalesce>(node)->Var);
      break;
    case ast::NodeType::ExprAssignReference:
      note(ast::Cast<ast::ExprAssignReference>(node)->Var);
      break;
    case ast::NodeType::ExprBinaryCoalesce:
      // Only the left operand is excused, because PHP evaluates the right one as an ordinary read.
      note(ast::Cast<ast::ExprBinaryCoalesce>(node)->Left);
      break;
    case ast::NodeType::ExprEmpty:
      note(ast::Cast<ast::ExprEmpty>(node)->Expr);
      break;
    case ast::NodeType::ExprIsset:
      for (const ast::Node* v : ast::Cast<ast::ExprIsset>(node)->Vars) note(v);
      break;
    case ast::NodeType::StmtUnset:
      for (const ast::Node* v : ast::Cast<ast::StmtUnset>(node)->Vars) note(v);
      break;
    default:
      break;
  }
}

// Reports a literal string key that a sealed array shape does not have. Exemptions are handled
// first, so that an entry is removed even when the later tests would have ended the check anyway.
void CheckArrayShapeKey(InspectionWalker& w, const ast::Node* node) {
  const auto* fetch = ast::As<ast::ExprArrayDimFetch>(node);
  if (fetch == nullptr || w.typeGraph == nullptr) return;
  // Searches from the back, where the latest notes are. The entry is erased when found, so it
  // excuses one visit and the list does not keep growing.
  for (size_t i = w.shapeKeyExempt.size(); i-- > 0;) {
    if (w.shapeKeyExempt[i] == node) {
      w.shapeKeyExempt.erase(w.shapeKeyExempt.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  const auto* key = ast::As<ast::ScalarString>(fetch->Dim);
  if (key == nullptr || PositionOf(fetch->Var) == nullptr) return;
  // The node lookup scans the spans: a file without shapes is not asked.
  if (w.graphHasShapes < 0) {
    // A negative value means the spans have not been scanned yet. The result, 0 or 1, is kept so
    // that later accesses skip the scan.
    w.graphHasShapes = 0;
    for (const TypedSpan& s : w.typeGraph->Spans()) {
      if (s.type.Is(types::TypeKind::kShape)) {
        w.graphHasShapes = 1;
        break;
      }
    }
  }
  if (w.graphHasShapes == 0) return;
  const types::Type type = w.typeGraph->TypeOfNode(fetch->Var);
  const auto* shape = type.As<types::ShapeType>();
  // An unsealed shape may hold keys beyond those listed, so an unlisted key proves nothing there.
  if (shape == nullptr || shape->unsealed) return;
  std::string_view text = key->Value;
  // The literal may still carry its quotes: 'id' is four characters, and taking two from index 1
  // leaves id. The size test keeps a lone quote character from making the length underflow.
  if (text.size() > 1 && (text.front() == '\'' || text.front() == '"')) {
    text = text.substr(1, text.size() - 2);
  }
  for (const types::ShapeField& f : shape->fields) {
    if (f.key == text) return;
  }
  w.Report(PositionOf(fetch->Dim), 2,
           FormatMessage(texts::kArrayShapeKeyMessage, {text, type.TypeString()}),
           texts::kArrayShapeKey, 10);
}

}  // namespace phpq::inspect
