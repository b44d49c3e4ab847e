// The statement walk of a type-graph build.
#include "infer/infer_context.h"

namespace phpq::infer {

void InferContext::ProcessStatementList(const ast::NodeList& stmts, VarScope* scope) {
  (void)stmts;
  (void)scope;
}

}  // namespace phpq::infer
