// Statements no path reaches, and try statements without a handler.
#include <string>

#include "ast/nodes.h"
#include "inspect/flow_texts.h"
#include "inspect/termination_rules.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// Scans a statement list for the first statement that follows one ending its path, and separately
// reports a try that has neither catch nor finally. CheckUnreachableCode does the scan, while the
// branch and body methods pick the lists it gets from an if, a loop, a switch or a try. They open
// one level, so a block nested deeper is covered when its own statement is passed in.
void InspectionWalker::CheckUnreachableCode(const ast::NodeList& statements) {
  bool ended = false;
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    if (!ended) {
      // The statement that ends the path is itself reachable, so the flag matters from the next
      // one on: in 'return; a(); b();' the finding lands on a().
      ended = EndsPath(this, s);
      continue;
    }
    switch (s->node_type) {
      case ast::NodeType::StmtLabel:
        ended = false;  // a goto may land here
        continue;
      case ast::NodeType::StmtNop:
      case ast::NodeType::StmtInlineHtml:
        // Skipped without clearing the flag, so a real statement after a stray ';' or markup is
        // still reported.
        continue;
      default:
        Report(PositionOf(s), 3, std::string(texts::kUnreachableCodeMessage),
               texts::kUnreachableCode, 3);
        // Ends the scan, so a list yields at most one finding.
        return;
    }
  }
}

void InspectionWalker::CheckUnreachableInIf(const ast::Node* if_statement) {
  const auto* s = ast::Cast<ast::StmtIf>(if_statement);
  CheckUnreachableInBranch(s->Stmt);
  for (const ast::Node* e : s->ElseIfs) CheckUnreachableInBranch(e);
  if (s->Else != nullptr) CheckUnreachableInBranch(s->Else);
}

void InspectionWalker::CheckUnreachableInBranch(const ast::Node* branch) {
  if (const auto* e = ast::As<ast::StmtElse>(branch)) branch = e->Stmt;
  if (const auto* e = ast::As<ast::StmtElseIf>(branch)) branch = e->Stmt;
  // A branch without braces is a single statement, with nothing after it to report.
  if (const auto* list = ast::As<ast::StmtStmtList>(branch)) CheckUnreachableCode(list->Statements);
}

void InspectionWalker::CheckUnreachableInBody(const ast::Node* statement) {
  const ast::Node* body = nullptr;
  switch (statement->node_type) {
    case ast::NodeType::StmtForeach:
      body = ast::Cast<ast::StmtForeach>(statement)->Stmt;
      break;
    case ast::NodeType::StmtFor:
      body = ast::Cast<ast::StmtFor>(statement)->Stmt;
      break;
    case ast::NodeType::StmtWhile:
      body = ast::Cast<ast::StmtWhile>(statement)->Stmt;
      break;
    case ast::NodeType::StmtDo:
      body = ast::Cast<ast::StmtDo>(statement)->Stmt;
      break;
    case ast::NodeType::StmtSwitch:
      // Each clause is scanned afresh, so a break that ends one case says nothing about the next.
      for (const ast::Node* clause : ast::Cast<ast::StmtSwitch>(statement)->Cases) {
        if (const auto* c = ast::As<ast::StmtCase>(clause)) CheckUnreachableCode(c->Statements);
        if (const auto* d = ast::As<ast::StmtDefault>(clause)) CheckUnreachableCode(d->Statements);
      }
      return;
    case ast::NodeType::StmtTry:
      CheckUnreachableCode(ast::Cast<ast::StmtTry>(statement)->Statements);
      return;
    case ast::NodeType::StmtCatch:
      CheckUnreachableCode(ast::Cast<ast::StmtCatch>(statement)->Statements);
      return;
    case ast::NodeType::StmtFinally:
      CheckUnreachableCode(ast::Cast<ast::StmtFinally>(statement)->Statements);
      return;
    default:
      return;
  }
  if (const auto* list = ast::As<ast::StmtStmtList>(body)) CheckUnreachableCode(list->Statements);
}

void InspectionWalker::CheckTryWithoutCatchOrFinally(const ast::Node* try_statement) {
  const auto* t = ast::Cast<ast::StmtTry>(try_statement);
  if (!t->Catches.empty() || t->Finally != nullptr) return;
  // Without a try token the position of the whole statement is used.
  const Position* pos = t->TryToken != nullptr ? &t->TryToken->Pos : PositionOf(try_statement);
  Report(pos, 1, std::string(texts::kTryWithoutCatchMessage), texts::kTryWithoutCatchOrFinally, 10);
}

}  // namespace phpq::inspect
