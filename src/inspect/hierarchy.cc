// A method against the same-named methods of its class's ancestors. The
// signature comparison is built on these walks; for now the override marks
// its parameters for the unused-parameter check.

#include <string>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/names.h"

namespace phpq::inspect {

void InspectionWalker::CollectParentMethods(const symbols::Symbol* cls, std::string_view method,
                                            ParentMethods* parents, NameSet* visited) {
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep() || cls == nullptr || !visited->Set(cls->fqcn, {}, false)) return;
  const auto visit = [&](const std::string& name) {
    if (name.empty()) return;
    const symbols::SymbolPtr ancestor = LookupClassLike(name);
    if (ancestor == nullptr) return;
    thread_local std::string key;
    key.assign(ancestor->fqcn).append(symbols::kMemberSeparator).append(method);
    const symbols::SymbolPtr m = workspace->LookupSymbol(key);
    if (m != nullptr && m->kind == symbols::SymbolKind::kMethod && !m->is_docblock) {
      if (m->visibility != symbols::Visibility::kPrivate) parents->Set(m->fqcn, m, true);
      if (m->has_return_type_will_change) return;
    }
    CollectParentMethods(ancestor.get(), method, parents, visited);
  };
  for (const std::string& n : cls->extends) visit(n);
  for (const std::string& n : cls->used_traits) visit(n);
  for (const std::string& n : cls->implements) visit(n);
}

void InspectionWalker::CheckMethodOverride(const ast::Node* node) {
  const auto* method = ast::Cast<ast::StmtClassMethod>(node);
  if (className.empty() || workspace == nullptr) return;
  const std::string_view name = VariableNameView(method->Name);
  if (name.empty() || util::IsOneOfFold(name, texts::kOverrideSkippedMethods) ||
      util::EqualsFold(name, className)) {
    return;
  }
  const symbols::SymbolPtr cls = LookupClassLike(className);
  if (cls == nullptr) return;
  Lease<ParentMethods> parents = TakeParentMethods();
  Lease<NameSet> visited = TakeNameSet();
  CollectParentMethods(cls.get(), name, parents.get(), visited.get());
  if (parents->Len() == 0) return;
  for (const ast::Node* p : method->Parameters) {
    const auto* param = ast::As<ast::Parameter>(p);
    const Position* pos = param != nullptr ? PositionOf(param->Var) : nullptr;
    if (pos != nullptr) offsetMarks->Set(pos->StartPos, {}, true);
  }
}

}  // namespace phpq::inspect
