// Which return, control-flow and declaration checks each node kind gets,
// before the main walk visits its children.
#include "ast/nodes.h"
#include "inspect/flow_rules.h"
#include "inspect/flow_texts.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// Picks the checks for a node by its type tag and runs them before the walk reaches the children.
// The tag has already settled the type, so each case uses the unchecked ast::Cast, and a new case
// must cast to the type its label names. Checks run in the order written, and kinds not listed do
// nothing here.
void InspectionWalker::VisitFlowRules(const ast::Node* node) {
  switch (node->node_type) {
    case ast::NodeType::Root: {
      const ast::NodeList& statements = ast::Cast<ast::Root>(node)->Statements;
      CheckNamespacePlacement(statements);
      // Each declaration is checked where the walk meets it.
      leadingStrictTypes = LeadingStrictTypesDeclare(statements);
      // Both strict_types fields are set at the root because the walk meets the root before any
      // declare statement, and the StmtDeclare case below compares against leadingStrictTypes.
      strictTypes = DeclaresStrictTypesOn(statements);
      return;
    }
    case ast::NodeType::StmtFunction: {
      const auto* fn = ast::Cast<ast::StmtFunction>(node);
      CheckParameterOrder(fn->Parameters);
      CheckReturns(node);
      CheckUnreachableCode(fn->Statements);
      return;
    }
    case ast::NodeType::StmtClassMethod: {
      const auto* method = ast::Cast<ast::StmtClassMethod>(node);
      CheckOldStyleConstructor(node);
      CheckAbstractStatic(node);
      CheckAbstractPrivate(node);
      CheckInterfaceMethodVisibility(node);
      CheckMagicMethodModifiers(node);
      CheckParameterOrder(method->Parameters);
      CheckReturns(node);
      // A method declared without a body, such as an abstract one, has no statement list to scan,
      // so this cast is a checked one and the reachability check is skipped on null.
      if (const auto* body = ast::As<ast::StmtStmtList>(method->Stmt)) {
        CheckUnreachableCode(body->Statements);
      }
      return;
    }
    case ast::NodeType::ExprArray:
      CheckDuplicateArrayKeys(node);
      CheckIllegalArrayKeyTypes(node);
      return;
    case ast::NodeType::StmtIf:
      CheckUnreachableInIf(node);
      return;
    case ast::NodeType::StmtForeach:
      CheckForeachVariableReuse(node);
      CheckForeachByRefUnset(node);
      CheckUnreachableInBody(node);
      return;
    case ast::NodeType::StmtFor:
    case ast::NodeType::StmtWhile:
    case ast::NodeType::StmtDo:
    case ast::NodeType::StmtCatch:
    case ast::NodeType::StmtFinally:
      CheckUnreachableInBody(node);
      return;
    case ast::NodeType::StmtSwitch:
      CheckDuplicateSwitchCases(node);
      CheckDuplicateSwitchDefaults(node);
      CheckSwitchCaseSeparators(node);
      CheckSwitchFallthrough(node);
      CheckUnreachableInBody(node);
      return;
    case ast::NodeType::ExprMatch:
      CheckDuplicateMatchConditions(node);
      CheckDuplicateMatchDefaults(node);
      return;
    case ast::NodeType::StmtTry:
      CheckTryWithoutCatchOrFinally(node);
      CheckUnreachableInBody(node);
      return;
    case ast::NodeType::StmtBreak:
      // Break and continue share one check. The word tells it which statement it has and Expr is
      // the optional level, as in "break 2".
      CheckBreakContinue(texts::kBreakWord, node, ast::Cast<ast::StmtBreak>(node)->Expr);
      return;
    case ast::NodeType::StmtContinue:
      CheckBreakContinue(texts::kContinueWord, node, ast::Cast<ast::StmtContinue>(node)->Expr);
      return;
    case ast::NodeType::ExprTernary:
      CheckNestedTernary(node);
      return;
    case ast::NodeType::ExprInstanceOf:
      CheckInstanceofOperand(node);
      return;
    case ast::NodeType::ExprBinaryPlus:
      CheckStringPlus(node);
      return;
    case ast::NodeType::ExprAssign:
      CheckSelfAssignment(node);
      return;
    case ast::NodeType::StmtDeclare:
      // The comparison is by node identity: a second strict_types declare with the same text is
      // still a different node and passes false. When the root recorded none, every declare passes
      // false.
      CheckStrictTypesDeclare(node, node == leadingStrictTypes);
      return;
    case ast::NodeType::ExprFunctionCall:
      CheckDefineLeadingSlash(node);
      return;
    default:
      return;
  }
}

}  // namespace phpq::inspect
