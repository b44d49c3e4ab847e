#pragma once

// The class in front of a member-access operator, for completion and
// signature help over code that is still being typed: the file's type
// graph, the document's tree (or a copy with the access patched so that it
// parses), the arrow chain as text, and the enclosing class, tried in that
// order until one answers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "infer/type_graph.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::lookups {

inline constexpr std::string_view kInstanceAccess = "->";
inline constexpr std::string_view kStaticAccess = "::";

// The access at the cursor as the cursor scan read it; offsets in bytes.
struct MemberAccess {
  std::string_view op;          // kInstanceAccess, kStaticAccess or empty
  int64_t operator_start = -1;  // where `op` begins
  int64_t receiver_end = -1;    // the last non-blank byte before `op`; -1 when none
  std::string_view receiver;    // the name characters ending at receiver_end, that byte included
};

// The file's type graph for one request, asked for once: the project's
// graph of the file, and whether it is this very text's (the project's
// parse cache holds the document's bytes), in which case no second graph of
// the same tree is built. For another text only a graph already stored is
// taken.
struct DocumentGraph {
  std::shared_ptr<const infer::TypeGraph> graph;  // may be null
  bool of_text = false;
};
DocumentGraph DocumentTypeGraph(const Document& doc);

// The full class name (no leading backslash) of the receiver; empty when no
// way finds one.
std::string ReceiverClassName(const Document& doc, const DocumentGraph& graph,
                              const MemberAccess& access);
// The receiver's class from the document's tree, else from a copy whose
// access is patched to parse.
std::string ReceiverClassFromSyntax(const Document& doc, const DocumentGraph& graph,
                                    const MemberAccess& access);
// The class of an object expression of the document's tree: calls and
// property fetches through their declared types, variables through the
// graph, $this also through the enclosing class.
std::string ReceiverClassOfExpression(const Document& doc, const infer::TypeGraph* graph,
                                      const ast::Node* node);
// The class of the arrow chain that ends before the operator at `offset`
// (`$this->repo->`), read from the text alone: its head by the graph (the
// file's cached one when `graph` is null) or the enclosing class, each
// further name through the declared property type.
std::string ReceiverClassOfChain(Project* project, const std::string& path, std::string_view text,
                                 int64_t offset, const infer::TypeGraph* graph = nullptr);
// The names of the arrow chain ending before `offset`, head first; empty
// when any link is not a plain name (a call, an index, a nullsafe access).
std::vector<std::string_view> SplitArrowChain(std::string_view text, int64_t offset);
// The object of the innermost method call or property fetch whose member
// name holds offset + 1 and whose object ends before it; null when none.
const ast::Node* MemberAccessObjectAt(const ast::Node* root, int64_t offset);
// The class of the node's type in the graph: the vertex of exactly its
// range decides, else the smallest vertex around its end.
std::string ClassNameOfNodeType(const infer::TypeGraph* graph, const ast::Node* node);
// The full name of the class-like declaration enclosing the offset; empty
// outside one.
std::string ClassLikeNameAt(const Project* project, const std::string& path, std::string_view text,
                            int64_t offset);

}  // namespace phpq::lsp::lookups
