// The one walk of the scan and the fixer, and the version test.
#include <string>

#include "infer/codestyle/style_run.h"
#include "infer/codestyle/style_source.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

// Packs the first two parts of a version as major * 10 + minor: "7.4" gives 74 and "8.1.3" gives
// 81. Zero is the answer for text without a dot or with a major part that is empty, too long or
// not all digits.
int VersionNumber(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view major = text.substr(0, dot), minor = text.substr(dot + 1);
  // Six digits at most keep the later m * 10 + n well inside an int.
  if (major.empty() || major.size() > 6) return 0;
  int m = 0;
  for (char c : major) {
    if (c < '0' || c > '9') return 0;
    m = m * 10 + (c - '0');
  }
  int n = 0;
  for (char c : minor) {
    // A non-digit ends the minor part instead of failing the whole text, so a patch number or
    // suffix may follow. The bound on n stops a long run of digits before it can overflow.
    if (c < '0' || c > '9' || n > 100000) break;
    n = n * 10 + (c - '0');
  }
  return m * 10 + n;
}

// Takes the packed number apart again: 81 is major 8, minor 1, so it passes for 8.0 and 7.4 but
// not for 8.2. An unreadable version counts as 0.0 and so fails for a major of 1 or more.
bool VersionAtLeast(std::string_view text, int major, int minor) {
  const int n = VersionNumber(text);
  return major < n / 10 || (major == n / 10 && n % 10 >= minor);
}

// An unknown code gives an empty view, and so does CF004, whose row has no message.
std::string_view RuleMessage(std::string_view code) {
  for (const StyleRule& r : kStyleRules) {
    if (r.code == code) return r.message;
  }
  return {};
}

// The fallback serves both an unknown code and a row without a title. It uses the caller's
// message, not the table's, so a message built at run time keeps its wording.
std::string StyleFixTitle(std::string_view code, std::string_view message) {
  for (const StyleRule& r : kStyleRules) {
    if (r.code == code && !r.fix_title.empty()) return std::string(r.fix_title);
  }
  return "Fix: " + std::string(message);
}

// A scan wants every rule on every node. A fix wants one rule on the node whose start and end both
// equal the target's, so a node without a position never matches.
bool StyleRun::Wants(std::string_view rule, const ast::Node* node) const {
  if (!fix) return true;
  if (rule != code || node == nullptr) return false;
  const ast::Position* p = node->GetPosition();
  return p != nullptr && p->StartPos == target.StartPos && p->EndPos == target.EndPos;
}

// RunStyleFix sets no version, so fix mode has to pass here; otherwise the unset version would
// hold back the fixes of version-bound rules.
bool StyleRun::VersionAllows(int major, int minor) const {
  return fix || VersionAtLeast(version, major, minor);
}

// The node must not be null, but it may lack a position; the finding then keeps its default Pos.
void StyleRun::Report(const ast::Node* node, std::string_view rule, std::string message,
                      bool risky) {
  StyleFinding f;
  if (const ast::Position* p = node->GetPosition()) f.Pos = *p;
  f.Code = std::string(rule);
  f.Message = std::move(message);
  f.Risky = risky;
  findings.push_back(std::move(f));
}

// Suits rules whose row has a message. A rule that builds its text must call the longer form, or
// its finding would carry an empty message.
void StyleRun::Report(const ast::Node* node, std::string_view rule) {
  Report(node, rule, std::string(RuleMessage(rule)));
}

// The first edit wins and later ones are dropped, so one run yields at most one replacement.
void StyleRun::Edit(const base::Position& pos, std::string text, bool risky) {
  if (!edit) edit = StyleEdit{pos, std::move(text), risky};
}

void StyleRun::Edit(const ast::Node* node, std::string text, bool risky) {
  Edit(node->Position, std::move(text), risky);
}

std::string_view StyleRun::Source(const ast::Node* node) const { return SourceText(source, node); }

// The path ends with the node being visited, so its parent is the entry before it; the root has
// none and gives null.
const ast::Node* StyleRun::Parent() const {
  return path.size() >= 2 ? path[path.size() - 2].node : nullptr;
}

std::string_view StyleRun::FieldInParent() const {
  return path.empty() ? std::string_view() : path.back().field;
}

// The last path entry has an index of zero or more when the node is an element of a list in its
// parent.
bool StyleRun::InList() const { return !path.empty() && path.back().index >= 0; }

namespace {

// Sends a node to the rules for its kind. The rules read the surroundings from run.path, which
// must already end with this node.
void Visit(StyleRun& run, const ast::Node* n) {
  using ast::As;
  switch (n->node_type) {
    case ast::ExprArray::kType:
      ArrayRule(run, As<ast::ExprArray>(n));
      break;
    case ast::ExprTernary::kType:
      TernaryRules(run, As<ast::ExprTernary>(n));
      break;
    case ast::ExprFunctionCall::kType:
      IsNullRule(run, As<ast::ExprFunctionCall>(n));
      break;
    case ast::ExprBinaryEqual::kType: {
      const auto* e = As<ast::ExprBinaryEqual>(n);
      NullComparisonRule(run, n, e->Left, e->Right, e->OperatorToken, true);
      break;
    }
    case ast::ExprBinaryNotEqual::kType: {
      const auto* e = As<ast::ExprBinaryNotEqual>(n);
      NullComparisonRule(run, n, e->Left, e->Right, e->OperatorToken, false);
      break;
    }
    case ast::ExprBinaryGreater::kType: {
      const auto* e = As<ast::ExprBinaryGreater>(n);
      CountRule(run, n, e->Left, e->Right);
      break;
    }
    case ast::ExprBinarySmaller::kType: {
      const auto* e = As<ast::ExprBinarySmaller>(n);
      // The operands are swapped because 0 < count($x) says the same as count($x) > 0; CountRule
      // thus gets the greater side first in both cases.
      CountRule(run, n, e->Right, e->Left);
      break;
    }
    case ast::ExprAssign::kType:
      CoalesceAssignRule(run, As<ast::ExprAssign>(n));
      break;
    case ast::StmtIf::kType:
      IfRules(run, As<ast::StmtIf>(n));
      break;
    case ast::StmtFunction::kType:
      ReturnRules(run, n, As<ast::StmtFunction>(n)->Statements, true, true);
      break;
    case ast::StmtClassMethod::kType:
      // A method's body is a statement list with a case of its own below. The two flags are
      // therefore split between the cases, true and false here, false and true there, while a
      // function passes both as true at once. A method whose Stmt is no statement list is passed
      // over.
      if (const auto* body = As<ast::StmtStmtList>(As<ast::StmtClassMethod>(n)->Stmt)) {
        ReturnRules(run, body, body->Statements, true, false);
      }
      break;
    case ast::StmtStmtList::kType:
      ReturnRules(run, n, As<ast::StmtStmtList>(n)->Statements, false, true);
      break;
    case ast::ExprBinaryConcat::kType:
      ConcatRule(run, As<ast::ExprBinaryConcat>(n));
      break;
    case ast::ExprClosure::kType:
      ClosureRule(run, As<ast::ExprClosure>(n));
      break;
    default:
      break;
  }
}

void WalkTree(StyleRun& run, const ast::Node* root) {
  if (root == nullptr) return;
  ast::TreeWalker walker;
  walker.Walk(root, [&](ast::WalkPath path) {
    // Set before Visit, since Parent, FieldInParent and InList all read it.
    run.path = path;
    Visit(run, path.back().node);
    // A fix run ends at the first edit; a scan goes through the whole tree.
    return run.fix && run.edit ? ast::WalkControl::kStop : ast::WalkControl::kContinue;
  });
}

}  // namespace

std::vector<StyleFinding> RunStyleScan(std::string_view version_text, std::string_view source,
                                       const ast::Node* root) {
  StyleRun run;
  run.version = version_text;
  run.source = source;
  WalkTree(run, root);
  return std::move(run.findings);
}

// Runs the same rules as the scan, with Wants narrowing them to one code and one range. The result
// is empty when no rule makes an edit there.
std::optional<StyleEdit> RunStyleFix(std::string_view source, std::string_view code,
                                     const base::Position& target, const ast::Node* root) {
  // A zero range names no node.
  if (target.StartPos == 0 && target.EndPos == 0) return std::nullopt;
  StyleRun run;
  run.fix = true;
  run.source = source;
  run.code = code;
  run.target = target;
  WalkTree(run, root);
  return std::move(run.edit);
}

}  // namespace phpq::infer::codestyle
