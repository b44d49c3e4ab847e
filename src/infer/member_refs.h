#pragma once

#include <string_view>
#include <vector>

#include "ast/node.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "symbols/ref_edge.h"

namespace phpq::infer {

// Appends the uses of class members under node (itself included) whose
// receiver type the graph knows: method calls and callable arrays
// (calls-method), property reads (reads-property) and writes
// (writes-property), keyed by the member's declaring class as the symbol
// index keys members, in the order a depth-first walk meets them. A
// receiver whose classes give different declaring classes gives no edge.
// source may be null (keys are then the receiver's class).
void CollectMemberRefs(const ast::Node* node, const TypeGraph& graph, const SymbolSource* source,
                       std::string_view path, std::vector<symbols::RefEdge>& out);

// The class names a receiver type stands for, in order, without
// self, static, parent, $this and object.
std::vector<std::string> ClassNamesOfType(const types::Type& type);

}  // namespace phpq::infer
