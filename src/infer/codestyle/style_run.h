#pragma once

// The state one scan or fix walk shares with the rules (internal to the
// code-style rules).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "infer/codestyle/style_rules.h"

namespace phpq::infer::codestyle {

struct ConcatInfo {
  bool ok = false;  // every operand is a variable or a usable literal
  bool has_variable = false;
  bool has_literal = false;
};

struct StyleRun {
  bool fix = false;
  std::string_view source;
  std::string_view version;  // scan only
  std::string_view code;     // fix only
  base::Position target;     // fix only
  std::vector<StyleFinding> findings;
  std::optional<StyleEdit> edit;
  ast::WalkPath path;  // from the root to the node at hand
  // The last CF020 finding's range: a concatenation inside it gets none.
  int64_t concat_start = -1, concat_end = -1;
  std::unordered_map<const ast::Node*, ConcatInfo> concat_info;
  std::unordered_map<const ast::Node*, std::unordered_set<std::string_view>> pinned;

  // Scan: always; fix: the code is the requested one and the node is the
  // target (a node without a position never is).
  bool Wants(std::string_view rule, const ast::Node* node) const;
  // Scan: whether the version allows the rule; the fixer is not gated.
  bool VersionAllows(int major, int minor) const;
  void Report(const ast::Node* node, std::string_view rule, std::string message,
              bool risky = false);
  void Report(const ast::Node* node, std::string_view rule);
  void Edit(const base::Position& pos, std::string text, bool risky = false);
  void Edit(const ast::Node* node, std::string text, bool risky = false);
  std::string_view Source(const ast::Node* node) const;
  // The node's parent and the parent's field holding it (null at the root).
  const ast::Node* Parent() const;
  std::string_view FieldInParent() const;
  bool InList() const;
};

// The rules, by the node kind the walk applies them to.
void ArrayRule(StyleRun& run, const ast::ExprArray* n);
void TernaryRules(StyleRun& run, const ast::ExprTernary* n);
void IsNullRule(StyleRun& run, const ast::ExprFunctionCall* n);
void NullComparisonRule(StyleRun& run, const ast::Node* n, const ast::Node* left,
                        const ast::Node* right, const lexer::Token* op, bool equal);
void CountRule(StyleRun& run, const ast::Node* n, const ast::Node* call, const ast::Node* literal);
void CoalesceAssignRule(StyleRun& run, const ast::ExprAssign* n);
void IfRules(StyleRun& run, const ast::StmtIf* n);
void ReturnRules(StyleRun& run, const ast::Node* owner, const ast::NodeList& statements,
                 bool trailing, bool inline_return);
void ConcatRule(StyleRun& run, const ast::ExprBinaryConcat* n);
void ClosureRule(StyleRun& run, const ast::ExprClosure* n);

std::string_view RuleMessage(std::string_view code);

}  // namespace phpq::infer::codestyle
