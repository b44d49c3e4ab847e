#pragma once

// The checks of class declarations against their ancestors and of the
// newer property rules, called by the main walk.

#include <string>
#include <string_view>

#include "ast/node.h"
#include "symbols/symbol.h"

namespace phpq::inspect {

class InspectionWalker;

// Magic methods whose parameters, return type or count PHP refuses.
void CheckMagicMethodSignature(InspectionWalker& w, const ast::Node* method);
// The methods a concrete class leaves without implementation.
void CheckAbstractMethods(InspectionWalker& w, const ast::Node* class_node);
// Template arguments outside their bounds; templates against their variance.
void CheckGenericBounds(InspectionWalker& w, std::string_view class_name,
                        const ast::Node* class_node);
void CheckGenericVariance(InspectionWalker& w, std::string_view class_name,
                          const ast::Node* class_node);
// A string key a sealed array shape does not declare.
void CheckArrayShapeKey(InspectionWalker& w, const ast::Node* fetch);
// The array accesses an assignment, isset, empty or unset writes or tests.
void NoteShapeKeyExemptions(InspectionWalker& w, const ast::Node* node);
// Readonly, hook and asymmetric-visibility rules of a property list.
void CheckPropertyDeclaration(InspectionWalker& w, const ast::Node* list);
void CheckReadonlyPromotedType(InspectionWalker& w, const ast::Node* parameter);
// Writes to readonly properties outside the constructor, and to properties
// whose set visibility excludes the writer.
void CheckReadonlyWrite(InspectionWalker& w, const ast::Node* assign);

// The parent method's signature for the compatibility message.
std::string SignatureText(InspectionWalker& w, const symbols::Symbol& parent);
// The method is abstract or declared by an interface.
bool IsAbstractOrInterfaceMethod(const InspectionWalker& w, const symbols::Symbol& method);
// Some attribute of the groups is named `word` by its last segment.
bool HasAttribute(const ast::NodeList& groups, std::string_view word);

}  // namespace phpq::inspect
