#pragma once

#include <string>

#include "ast/node.h"

namespace phpq::ast {

// Prints a tree one node per line, for golden tests and `phpq-dump tree`:
//
//   Root 1:0..3:2
//     Statements[0]: StmtExpression 1:6..1:13 SemicolonToken=";"
//       Expr: ExprVariable 1:6..1:8
//         Name: Identifier 1:6..1:8 IdentifierToken="$a" Value="$a"
//     Statements[1]: null
//
// Each line is two spaces per depth, then `Field: ` (the field of the parent
// that holds the node; list elements as `Field[i]`; nothing for the top
// node), the node type, the position as StartLine:StartPos..EndLine:EndPos
// (`-` when the node has none), then the node's set token fields as
// `Field="bytes"`, token lists as `Field=["a", "b"]` and the byte string as
// `Value="bytes"`, in field order. Children follow in field order, one level
// deeper. Null children, null tokens and empty lists are left out; a null
// list element prints as `null` so its place shows. Bytes are quoted with \",
// \\, \n, \r, \t and \xHH for other control bytes. A null tree prints as
// "null\n". The walk keeps its own stack, so any depth prints; lines deeper
// than 64 levels are indented as level 64 and start with `(depth) ` so that
// a very deep chain does not print gigabytes of blanks.
std::string DumpTree(const Node* root);

}  // namespace phpq::ast
