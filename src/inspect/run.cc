/*
 * Runs the checks of one PHP file over its tree and hands back the findings. RunInspections builds
 * a walker on a per-run lookup cache, lets the guard and next-sibling steps fill the walker's
 * maps, visits the tree, and then runs the whole-file, variable, unused-symbol, purity and taint
 * steps. The steps share state through RunContext, with the walker's diagnostics list gathering
 * what they find. Cheap text probes decide beforehand whether a pre-pass is worth its tree walk;
 * an empty text means unknown and skips nothing.
 */
#include "inspect/run.h"

#include <array>

#include "base/text.h"
#include "infer/doc_var_tags.h"
#include "infer/guards_common.h"
#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "inspect/lookup_cache.h"
#include "inspect/purity.h"
#include "inspect/taint.h"
#include "inspect/termination_rules.h"
#include "inspect/texts.h"
#include "inspect/unused_symbols.h"

namespace phpq::inspect {
namespace {

// The lambdas capture nothing and reach their state through the RunContext argument, so one table
// can serve many runs.
InspectionPasses MakeDefaultPasses() {
  InspectionPasses p;
  // The text lets the guard walks skip what cannot hold a guard.
  p.guarded_function_calls = [](RunContext& c) {
    infer::CollectFunctionGuards(c.root, &c.walker->guardedFunctionCalls, c.text);
  };
  p.guarded_member_accesses = [](RunContext& c) {
    infer::CollectMemberGuards(c.root, &c.walker->guardedMethodCalls,
                               &c.walker->guardedPropertyFetches, c.text);
  };
  p.guarded_classes = [](RunContext& c) {
    CollectGuardedClasses(c.root, c.walker->guardedClassNames.get());
  };
  p.guarded_constants = [](RunContext& c) {
    CollectGuardedConstants(c.root, c.walker->guardedConstantNames.get());
  };
  p.unused_imports = [](RunContext& c) { c.walker->ReportUnusedImports(); };
  p.goto_labels = [](RunContext& c) { c.walker->CheckGotoLabels(); };
  p.duplicate_definitions = [](RunContext& c) { c.walker->CheckDuplicateDefinitions(c.root); };
  p.psr4_class_name = [](RunContext& c) {
    c.walker->CheckPsr4ClassName(c.root, c.walker->filePath);
  };
  p.undefined_variables = [](RunContext& c) { c.walker->CheckUndefinedVariables(c.flow); };
  p.unused_variables = [](RunContext& c) { c.walker->CheckUnusedVariables(c.flow); };
  p.unused_parameters = [](RunContext& c) { c.walker->CheckUnusedParameters(c.flow); };
  p.global_statement_variables = [](RunContext& c) {
    c.walker->CheckGlobalStatementVariables(c.flow);
  };
  p.unused_private_members = [](RunContext& c) {
    InspectionWalker& w = *c.walker;
    // The list is moved into the check and the returned one is put back. Dropping the assignment
    // would lose the findings filed by earlier steps, not just those of this one.
    w.diagnostics = CheckUnusedPrivateMembers(c.root, w.filePath, w.settings, w.workspace,
                                              std::move(w.diagnostics));
  };
  p.unused_top_level_symbols = [](RunContext& c) {
    InspectionWalker& w = *c.walker;
    w.diagnostics = CheckUnusedTopLevelSymbols(c.root, w.filePath, w.settings, w.workspace,
                                               std::move(w.diagnostics));
  };
  p.purity = [](RunContext& c) {
    // A known text without the probe word skips the whole purity check; an empty text still runs
    // it.
    if (!c.text.empty() && !ContainsWordFolded(c.text, texts::kPureProbe)) return;
    InspectionWalker& w = *c.walker;
    w.diagnostics = RunPurityCheck(c.root, w.workspace, std::move(w.diagnostics), w.settings);
  };
  p.taint = [](RunContext& c) {
    InspectionWalker& w = *c.walker;
    w.diagnostics = RunTaintCheck(c.root, w.workspace, std::move(w.diagnostics), w.settings);
  };
  p.next_siblings = [](RunContext& c) {
    // The map serves the by-reference foreach check alone.
    if (MayHoldByRefForeach(c.text)) c.walker->CollectNextSiblings(c.root);
  };
  return p;
}

// Calling an empty std::function throws std::bad_function_call, so steps that are not set are
// skipped here.
void RunStep(const InspectionStep& step, RunContext& context) {
  if (step) step(context);
}

// Folds A to Z alone, whatever the locale: 'S' (83) becomes 's' (115), and bytes of multi-byte
// characters stay as they are.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

template <size_t N>
bool ContainsAnyFolded(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (infer::guards::ContainsFolded(text, w)) return true;
  }
  return false;
}

// From i on, past blanks and comments; the end when a comment is open.
size_t SkipBlanksAndComments(std::string_view text, size_t i) {
  // Each round either moves i forward or leaves the loop, so it ends on any input. Blanks and
  // comments may alternate freely.
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (base::IsAsciiSpace(text[i])) {
      ++i;
    } else if (rest.starts_with("/*")) {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) return text.size();
      i = close + 2;
    } else if (rest.starts_with("//") || rest.starts_with('#')) {
      const size_t nl = text.find('\n', i);
      if (nl == std::string_view::npos) return text.size();
      i = nl + 1;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

const InspectionPasses& InspectionPasses::Default() {
  // Built once on first use, thread-safely, and never destroyed, so the reference stays valid even
  // while other statics are torn down at exit.
  static const InspectionPasses* passes = new InspectionPasses(MakeDefaultPasses());
  return *passes;
}

bool ContainsWordFolded(std::string_view text, std::string_view word) {
  return infer::guards::ContainsFolded(text, word);
}

bool MentionsClassGuards(std::string_view text) {
  return ContainsAnyFolded(text, texts::kClassGuardProbes);
}

bool MentionsMemberGuards(std::string_view text) {
  return ContainsAnyFolded(text, texts::kMemberGuardProbes);
}

bool MayHoldByRefForeach(std::string_view text) {
  if (text.empty()) return true;
  // Looks at each `&` in turn. In `foreach ($a as &$v)` the next byte is `$` and the two bytes
  // before the blank are "as", so the answer is true. In `$a && $b` the first `&` is followed by
  // another `&`, and the second has " &" before it, so neither counts. A true may be a false
  // alarm, as for `$alias & $m`, which costs only a tree walk.
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const size_t next = SkipBlanksAndComments(text, at + 1);
    if (next >= text.size() || text[next] != '$') continue;
    // Steps back over spaces and tabs only, so that a line break stays visible to the test below.
    size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    if (before == 0) continue;
    const char c = text[before - 1];
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
    // With fewer than two bytes the unsigned before - 2 would wrap around and substr would throw.
    if (before < 2) continue;
    const std::string_view last_two = text.substr(before - 2, 2);
    if (last_two == "*/" || last_two == "=>") return true;
    if (FoldAscii(last_two[0]) == 'a' && FoldAscii(last_two[1]) == 's') return true;
  }
  return false;
}

bool NeedsNextSiblings(const InspectionSettings& settings, std::string_view text) {
  // Levels 0 to 2 stop here, level 3 and up go on. The settings are asked before the text because
  // they are cheaper to test than a scan of the whole file.
  if (settings.Level != kLevelMax && settings.Level < 3) return false;
  if (settings.IsDisabled(texts::kForeachByRefUnset)) return false;
  return text.empty() || text.find(texts::kNextSiblingProbe) != std::string_view::npos;
}

std::vector<DiagnosticRecord> RunInspections(const RunInput& input,
                                             const InspectionPasses& passes) {
  // The workspace is dereferenced further down for the PHP version, so a run without one ends here
  // with no findings.
  if (input.workspace == nullptr) return {};
  // Static because the walker receives a pointer to the settings, which must stay valid for the
  // whole run.
  static const InspectionSettings kDefaultSettings;
  const InspectionSettings* settings =
      input.settings != nullptr ? input.settings : &kDefaultSettings;
  const std::string_view text = input.text;
  const bool all = text.empty();
  // A probe is read only for a step that exists: an empty step does
  // nothing either way.
  const bool function_guards = passes.guarded_function_calls &&
                               (all || ContainsWordFolded(text, texts::kFunctionGuardProbe));
  const bool class_guards = passes.guarded_classes && (all || MentionsClassGuards(text));
  const bool constant_guards =
      passes.guarded_constants && (all || ContainsWordFolded(text, texts::kConstantGuardProbe));
  const bool member_guards = passes.guarded_member_accesses && (all || MentionsMemberGuards(text));
  // Unlike the flags above, this one does not ask whether the step is set; RunStep skips an empty
  // one.
  const bool next_siblings = NeedsNextSiblings(*settings, text);

  // Every lookup of the run goes through its cache.
  const RunLookupCache lookups(input.workspace);
  // The walker is given the address of lookups, so lookups must stay declared first: locals are
  // destroyed in reverse order, and the cache has to outlive the walker.
  InspectionWalker walker(&lookups, input.file_path, input.types, settings);
  RunContext context{&walker, input.root, nullptr, text};
  // The guard steps have to come before Visit, since they fill the walker's guard collections from
  // the whole tree. Run later, they would leave the visit without guards that stand further down
  // in the file.
  if (function_guards && input.root != nullptr) RunStep(passes.guarded_function_calls, context);
  if (class_guards) RunStep(passes.guarded_classes, context);
  if (constant_guards) RunStep(passes.guarded_constants, context);
  if (member_guards) RunStep(passes.guarded_member_accesses, context);
  if (next_siblings) RunStep(passes.next_siblings, context);
  // These two fields are set after the pre-passes, which therefore cannot rely on them, but before
  // the visit.
  walker.phpVersion = input.workspace->PHPVersion();
  walker.textMayHoldVarTags = all || infer::TextMayHoldVarTags(text);

  walker.Visit(input.root);
  // The sibling map is dropped once the visit is over, so no later step may count on it.
  walker.nextSibling = {};

  // The order of the steps from here on decides the order of the findings, so swapping two of them
  // changes the output.
  RunStep(passes.duplicate_definitions, context);
  RunStep(passes.unused_imports, context);
  RunStep(passes.goto_labels, context);
  RunStep(passes.psr4_class_name, context);
  if (input.flow != nullptr) {
    // Released with the handle, on every way out.
    // Calls declared or inferred never-returning end paths too.
    std::unique_ptr<FlowAnalysis> flow = input.flow->Build(
        input.root, [&walker](const ast::Node* e) { return ExpressionNeverReturns(&walker, e); },
        text);
    // The context only borrows the analysis; the unique_ptr of this block owns it.
    context.flow = flow.get();
    RunStep(passes.undefined_variables, context);
    RunStep(passes.unused_variables, context);
    RunStep(passes.unused_parameters, context);
    RunStep(passes.global_statement_variables, context);
    // Cleared before the block frees the analysis, or the purity and taint steps would be handed a
    // dangling pointer.
    context.flow = nullptr;
  }
  if (input.unused_symbol_passes && !input.file_path.empty()) {
    RunStep(passes.unused_private_members, context);
    RunStep(passes.unused_top_level_symbols, context);
  }
  RunStep(passes.purity, context);
  RunStep(passes.taint, context);
  // A member is not moved implicitly on return, so without std::move the whole list would be
  // copied.
  return std::move(walker.diagnostics);
}

}  // namespace phpq::inspect
