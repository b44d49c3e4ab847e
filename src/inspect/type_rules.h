#pragma once

// Type compatibility of overriding signatures: type nodes of the inspected
// file and declared type texts of the index turned into type values,
// self/static/parent substituted, compared with inference's assignability
// test; and the printing of types for messages.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "ast/node.h"
#include "containers/compact.h"
#include "infer/symbol_source.h"
#include "inspect/views.h"
#include "symbols/symbol.h"
#include "types/type.h"

namespace phpq::inspect {

class InspectionWalker;

// The workspace as inference's class lookup, for the assignability test.
class SymbolLookupAdapter final : public infer::SymbolSource {
 public:
  explicit SymbolLookupAdapter(const WorkspaceView* workspace) : workspace_(workspace) {}
  std::vector<symbols::SymbolPtr> All() const override;
  std::vector<symbols::SymbolPtr>& AllTo(std::vector<symbols::SymbolPtr>& list) const override;
  symbols::SymbolPtr Lookup(std::string_view name) const override;
  std::vector<symbols::SymbolPtr> LookupAll(std::string_view name) const override;
  symbols::SymbolPtr LookupByShortName(std::string_view name) const override;

 private:
  const WorkspaceView* workspace_;
};

// A declared type text chosen by PHP version: the entry with the greatest
// key at or below the version (the greatest whole key among keys of the
// same major.minor), else the default. found is false when the map and the
// default are both empty.
struct VersionedPick {
  std::string text;
  bool found = false;
};
VersionedPick PickVersionedType(const containers::CompactMap<std::string, std::string>& versions,
                                std::string_view default_text, std::string_view php_version);

// The parent's declared types as they apply to the project's version;
// empty when none applies (doc-comment types, a tentative return type).
std::string ParentParameterTypeText(const InspectionWalker& w, const symbols::ParamInfo& param);
std::string ParentReturnTypeText(const InspectionWalker& w, const symbols::Symbol* method);

// The text of a type node of the inspected file, names resolved in its
// scope; "" for a missing node.
std::string TypeNodeText(InspectionWalker& w, const ast::Node* node);
std::string NormalizeTypeName(InspectionWalker& w, std::string_view text);
// MIXED for a missing or empty node.
types::Type TypeOfTypeNode(InspectionWalker& w, const ast::Node* node);
// A type text declared elsewhere, with self, static and parent read as the
// owner's; names resolve through the project view at the offset of the
// declaration's file when the view can.
types::Type ParseDeclaredType(InspectionWalker& w, std::string_view text, std::string_view owner,
                              std::string_view file, int32_t offset);
// The first parent of the class-like; "" for none.
std::string ParentClassName(const WorkspaceView* workspace, std::string_view class_name);

// The child's parameter type admits the parent's (contravariance); the
// child's return type stands for the parent's (covariance).
bool ParameterTypeCompatible(InspectionWalker& w, const ast::Node* child_type,
                             std::string_view parent_owner, std::string_view parent_file,
                             const symbols::ParamInfo& parent);
bool ReturnTypeCompatible(InspectionWalker& w, const ast::Node* child_return,
                          const symbols::Symbol& parent);

// Types for messages: with namespaced classes fully qualified, by their
// last segment, and a non-object receiver's text ("" for a class type).
std::string RenderType(const types::Type& type);
std::string RenderShortType(const types::Type& type);
std::string ConcreteTypeText(const types::Type& type);

bool SameShortType(const types::Type& child, std::string_view parent_text);
bool ClassParameterFallback(InspectionWalker& w, std::string_view parent_text,
                            const types::Type& parent, std::string_view parent_owner,
                            const types::Type& child);
std::string ClassNameOf(const types::Type& type);
bool IsBareClassName(std::string_view text);
bool IsNamespacedClassType(const types::Type& type);

}  // namespace phpq::inspect
