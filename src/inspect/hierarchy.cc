// A method against the same-named methods of its class's ancestors: the
// override marker, and each ancestor's signature as PHP compares it.

#include <string>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "inspect/class_checks.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/type_rules.h"
#include "inspect/walker.h"
#include "symbols/names.h"

namespace phpq::inspect {
namespace {

// Some ancestor (parent, interface or trait) declares a non-private method
// of the name; doc-comment methods count.
bool AncestorDeclaresMethod(const WorkspaceView* ws, const symbols::Symbol* cls,
                            std::string_view method, NameSet* visited, int depth) {
  // The visited set ends cycles and spares shared ancestors a second search. Set comes last in the
  // condition, so a class turned away for depth is not marked as seen.
  if (cls == nullptr || method.empty() || depth > kMaxHierarchyDepth ||
      !visited->Set(cls->fqcn, {}, false)) {
    return false;
  }
  // Looks at the named ancestor itself, then at that ancestor's own parents. A private method is
  // no match, but the search still continues above it.
  const auto declares = [&](const std::string& name) {
    const symbols::SymbolPtr a = LookupClassLike(ws, util::DropLeadingBackslash(name));
    if (a == nullptr) return false;
    std::string key = a->fqcn;
    key.append(symbols::kMemberSeparator).append(method);
    const symbols::SymbolPtr m = ws->LookupSymbol(key);
    if (m != nullptr && m->kind == symbols::SymbolKind::kMethod &&
        m->visibility != symbols::Visibility::kPrivate) {
      return true;
    }
    return AncestorDeclaresMethod(ws, a.get(), method, visited, depth + 1);
  };
  for (const std::string& n : cls->extends()) {
    if (declares(n)) return true;
  }
  for (const std::string& n : cls->implements()) {
    if (declares(n)) return true;
  }
  for (const std::string& n : cls->used_traits()) {
    if (declares(n)) return true;
  }
  return false;
}

// Accepts a missing return type on the overriding method in two cases, both matched without regard
// to case. Once the method declares a return type, neither applies.
bool IsReturnCheckExempt(std::string_view name, const ast::Node* child_return,
                         const symbols::Symbol& parent) {
  // PHP gives a __toString without a return type the string return type.
  if (child_return == nullptr && util::EqualsFold(name, texts::kToStringMethod)) return true;
  // The second case also requires that the ancestor method belongs to the one exempt interface;
  // the same method name declared elsewhere gets the normal comparison.
  return util::EqualsFold(name, texts::kReturnExemptMethod) && child_return == nullptr &&
         util::EqualsFold(parent.owner_fqcn.view(), texts::kReturnExemptInterface) &&
         util::EqualsFold(parent.name, name);
}

std::string PositionKey(const Position& p, std::string_view message) {
  std::string key = std::to_string(p.StartLine) + ":" + std::to_string(p.EndLine) + ":" +
                    std::to_string(p.StartPos) + ":" + std::to_string(p.EndPos) + ":";
  key += message;
  return key;
}

}  // namespace

// Searches all attribute groups, as one declaration may carry several. Names are compared in short
// form and without regard to case; entries of another node type are passed over.
bool HasAttribute(const ast::NodeList& groups, std::string_view word) {
  for (const ast::Node* g : groups) {
    const auto* group = ast::As<ast::AttributeGroup>(g);
    if (group == nullptr) continue;
    for (const ast::Node* a : group->Attributes) {
      const auto* attr = ast::As<ast::Attribute>(a);
      if (attr == nullptr) continue;
      if (util::EqualsFold(util::ShortName(NameText(attr->Name)), word)) return true;
    }
  }
  return false;
}

// An interface method counts even when its own abstract flag is not set, which is why the owner is
// looked up. An owner that cannot be found counts as not being an interface.
bool IsAbstractOrInterfaceMethod(const InspectionWalker& w, const symbols::Symbol& method) {
  if (method.is_abstract) return true;
  const symbols::SymbolPtr owner = LookupClassLike(w.workspace, method.owner_fqcn.view());
  return owner != nullptr && owner->kind == symbols::SymbolKind::kInterface;
}

// Builds the text shown for an incompatible override from the ancestor's signature. Types are
// parsed with the ancestor's class, file and offset, not those of the class being checked, because
// a short name may mean another class there. CompareWithParent also uses the result to recognise
// repeated reports.
std::string SignatureText(InspectionWalker& w, const symbols::Symbol& parent) {
  std::string out(texts::kSignatureLeadIn);
  std::string_view owner = util::ShortName(parent.owner_fqcn.view());
  if (owner.empty()) owner = parent.owner_fqcn.view();
  out.append(owner).append(symbols::kMemberSeparator).append(parent.name).append("(");
  const int32_t offset = parent.pos ? static_cast<int32_t>(parent.pos->StartPos) : 0;
  for (size_t i = 0; i < parent.params.size(); ++i) {
    const symbols::ParamInfo& p = parent.params[i];
    if (i > 0) out.append(texts::kParameterSeparator);
    const std::string type = ParentParameterTypeText(w, p);
    if (!type.empty()) {
      out += RenderType(ParseDeclaredType(w, type, parent.owner_fqcn.view(), parent.file, offset));
      out.push_back(' ');
    }
    if (p.by_ref) out.push_back('&');
    if (p.variadic) out.append(texts::kVariadicMarker);
    if (!p.name.empty()) out.append("$").append(p.name);
    // A default can be known to exist while its text is not; a placeholder then stands in, so the
    // parameter still shows as optional.
    if (p.has_default) {
      if (p.default_value.empty()) {
        out.append(texts::kDefaultPlaceholder);
      } else {
        out.append(texts::kDefaultLeadIn).append(p.default_value.view());
      }
    }
  }
  out.append(")");
  const std::string ret = ParentReturnTypeText(w, &parent);
  if (!ret.empty()) {
    out.append(texts::kReturnLeadIn);
    out += RenderType(ParseDeclaredType(w, ret, parent.owner_fqcn.view(), parent.file, offset));
  }
  return out;
}

// Gathers the non-private, really declared methods of this name from all ancestors, keyed by full
// name so that one reached by two routes is stored once. Parents are visited first, then traits,
// then interfaces. The depth guard and the visited set keep a cyclic or very deep hierarchy from
// recursing without end.
void InspectionWalker::CollectParentMethods(const symbols::Symbol* cls, std::string_view method,
                                            ParentMethods* parents, NameSet* visited) {
  const base::DepthGuard guard(hierarchyDepth, kMaxHierarchyDepth);
  if (guard.TooDeep() || cls == nullptr || !visited->Set(cls->fqcn, {}, false)) return;
  const auto visit = [&](const std::string& name) {
    if (name.empty()) return;
    const symbols::SymbolPtr ancestor = LookupClassLike(name);
    if (ancestor == nullptr) return;
    thread_local std::string key;
    // The key buffer is shared by every level of the recursion on this thread. It has to be filled
    // and used before the recursive call below, which overwrites it.
    key.assign(ancestor->fqcn).append(symbols::kMemberSeparator).append(method);
    const symbols::SymbolPtr m = workspace->LookupSymbol(key);
    if (m != nullptr && m->kind == symbols::SymbolKind::kMethod && !m->is_docblock) {
      if (m->visibility != symbols::Visibility::kPrivate) parents->Set(m->fqcn, m, true);
      // A method with this flag is kept for comparison itself, but ends the climb on this branch,
      // so the declarations above it are not collected through it.
      if (m->has_return_type_will_change) return;
    }
    CollectParentMethods(ancestor.get(), method, parents, visited);
  };
  for (const std::string& n : cls->extends()) visit(n);
  for (const std::string& n : cls->used_traits()) visit(n);
  for (const std::string& n : cls->implements()) visit(n);
}

// Drives the override checks for one method: first the override marker, then a comparison with
// each collected ancestor method. Nothing is checked without a class name, a workspace or a known
// class symbol.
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
  // Must come before the return on an empty parent list, because a method without any ancestor
  // counterpart is exactly the one whose marker is wrong.
  CheckOverrideAttribute(node, cls.get());
  Lease<ParentMethods> parents = TakeParentMethods();
  Lease<NameSet> visited = TakeNameSet();
  CollectParentMethods(cls.get(), name, parents.get(), visited.get());
  if (parents->Len() == 0) return;
  for (const ast::Node* p : method->Parameters) {
    const auto* param = ast::As<ast::Parameter>(p);
    const Position* pos = param != nullptr ? PositionOf(param->Var) : nullptr;
    if (pos != nullptr) offsetMarks->Set(pos->StartPos, {}, true);
  }
  // Stays true for a method without parameters as well. CompareWithParent uses it to choose the
  // lighter comparison.
  bool untyped = true;
  for (const ast::Node* p : method->Parameters) {
    const auto* param = ast::As<ast::Parameter>(p);
    if (param != nullptr && param->Type != nullptr) untyped = false;
  }
  // One set serves all parents, so two ancestors that lead to the same message at the same
  // position give one report.
  Lease<NameSet> reported = TakeNameSet();
  parents->ForEach([&](const std::string&, const symbols::SymbolPtr& parent) {
    CompareWithParent(method, name, untyped, parent.get(), reported.get());
  });
}

// Reports an override marker on a method that no ancestor declares. Traits are left out, since
// what their methods override depends on the class that uses them. Unlike the signature
// comparison, this search also accepts doc-comment methods.
void InspectionWalker::CheckOverrideAttribute(const ast::Node* node, const symbols::Symbol* cls) {
  const auto* method = ast::Cast<ast::StmtClassMethod>(node);
  if (cls == nullptr || cls->kind == symbols::SymbolKind::kTrait ||
      !HasAttribute(method->AttributeGroups, texts::kOverrideAttribute)) {
    return;
  }
  const std::string_view name = VariableNameView(method->Name);
  if (name.empty()) return;
  Lease<NameSet> visited = TakeNameSet();
  if (AncestorDeclaresMethod(workspace, cls, name, visited.get(), 0)) return;
  const Position* pos = PositionOf(method->Name);
  if (pos == nullptr) pos = PositionOf(node);
  Report(pos, 1, FormatMessage(texts::kInvalidOverrideMessage, {util::ShortName(cls->fqcn), name}),
         texts::kInvalidOverride, 7);
}

void InspectionWalker::CompareWithParent(const ast::Node* node, std::string_view name, bool untyped,
                                         const symbols::Symbol* parent, NameSet* reported) {
  if (parent == nullptr || parent->is_docblock || parent->kind != symbols::SymbolKind::kMethod) {
    return;
  }
  const auto* method = ast::Cast<ast::StmtClassMethod>(node);
  const Position* name_pos = PositionOf(method->Name);
  std::string message;
  // The signature text is built on the first mismatch only, so compatible methods never pay for
  // it, and later mismatches with the same parent reuse it.
  const auto report = [&](const Position* pos) {
    if (pos == nullptr) return;
    if (message.empty()) message = SignatureText(*this, *parent);
    if (message.empty() || !reported->Set(PositionKey(*pos, message), {}, false)) return;
    Report(pos, 1, message, texts::kMethodCompatibility, 7);
  };
  const auto var_pos = [&](const ast::Parameter* q) {
    const Position* p = PositionOf(q->Var);
    return p != nullptr ? p : name_pos;
  };
  const size_t n = method->Parameters.size();
  const size_t k = parent->params.size();
  // Parameters beyond the parent's must be optional or variadic, since callers of the parent do
  // not pass them. Only the first offender is reported: with one parent parameter and a child
  // taking ($a, $b, $c), the report lands on $b.
  const auto surplus = [&] {
    for (size_t i = k; i < n; ++i) {
      const auto* q = ast::As<ast::Parameter>(method->Parameters[i]);
      if (q != nullptr && q->DefaultValue == nullptr && q->EllipsisToken == nullptr) {
        report(var_pos(q));
        return;
      }
    }
  };
  // A method without parameter types over a concrete parent is checked for surplus required
  // parameters only. Abstract and interface methods get the full comparison below.
  if (untyped && !IsAbstractOrInterfaceMethod(*this, *parent)) {
    if (n > k) surplus();
  } else {
    // Reported on the method name because there is no parameter to point at. Returning here also
    // skips the return type, so too few parameters give a single report.
    if (n < k) {
      report(name_pos);
      return;
    }
    if (n > k) surplus();
    for (size_t i = 0; i < n && i < k; ++i) {
      const auto* q = ast::As<ast::Parameter>(method->Parameters[i]);
      if (q == nullptr) continue;
      const symbols::ParamInfo& e = parent->params[i];
      // By-reference and variadic must agree exactly, in both directions. A mismatch ends the work
      // on this parameter, so it is reported once.
      if (e.by_ref != (q->AmpersandToken != nullptr) ||
          e.variadic != (q->EllipsisToken != nullptr)) {
        report(var_pos(q));
        continue;
      }
      // A parameter that callers of the parent may omit must stay omissible. A variadic one
      // qualifies without a default, as it accepts zero arguments.
      if (e.has_default && q->DefaultValue == nullptr && q->EllipsisToken == nullptr) {
        report(var_pos(q));
        continue;
      }
      if (!ParameterTypeCompatible(*this, q->Type, parent->owner_fqcn.view(), parent->file, e)) {
        const Position* p = PositionOf(q->Type);
        report(p != nullptr ? p : var_pos(q));
      }
    }
  }
  // The return type is checked in both the light and the full comparison. The attribute excuses a
  // mismatch only where the parent's return type is tentative; against an ordinary return type it
  // has no effect.
  if (ReturnTypeCompatible(*this, method->ReturnType, *parent) ||
      IsReturnCheckExempt(name, method->ReturnType, *parent) ||
      (parent->has_tentative_return_type &&
       HasAttribute(method->AttributeGroups, texts::kTentativeReturnAttribute))) {
    return;
  }
  // Without a declared return type there is no type to mark, so the report falls back to the
  // method name.
  const Position* p = PositionOf(method->ReturnType);
  report(p != nullptr ? p : name_pos);
}

}  // namespace phpq::inspect
