#include "inspect/run.h"

#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "inspect/texts.h"

namespace phpq::inspect {
namespace {

InspectionPasses MakeDefaultPasses() {
  InspectionPasses p;
  p.guarded_function_calls = [](RunContext& c) {
    infer::CollectFunctionGuards(c.root, &c.walker->guardedFunctionCalls);
  };
  p.guarded_member_accesses = [](RunContext& c) {
    infer::CollectMemberGuards(c.root, &c.walker->guardedMethodCalls,
                               &c.walker->guardedPropertyFetches);
  };
  p.next_siblings = [](RunContext& c) { c.walker->CollectNextSiblings(c.root); };
  return p;
}

void RunStep(const InspectionStep& step, RunContext& context) {
  if (step) step(context);
}

}  // namespace

const InspectionPasses& InspectionPasses::Default() {
  static const InspectionPasses* passes = new InspectionPasses(MakeDefaultPasses());
  return *passes;
}

bool ContainsWordFolded(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    for (; k < word.size(); ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != word[k]) break;
    }
    if (k == word.size()) return true;
  }
  return false;
}

bool MentionsClassGuards(std::string_view text) {
  for (std::string_view w : texts::kClassGuardProbes) {
    if (ContainsWordFolded(text, w)) return true;
  }
  return false;
}

bool MentionsMemberGuards(std::string_view text) {
  for (std::string_view w : texts::kMemberGuardProbes) {
    if (ContainsWordFolded(text, w)) return true;
  }
  return false;
}

bool NeedsNextSiblings(const InspectionSettings& settings, std::string_view text) {
  if (settings.Level != kLevelMax && settings.Level < 3) return false;
  if (settings.IsDisabled(texts::kForeachByRefUnset)) return false;
  return text.empty() || text.find(texts::kNextSiblingProbe) != std::string_view::npos;
}

std::vector<DiagnosticRecord> RunInspections(const RunInput& input,
                                             const InspectionPasses& passes) {
  if (input.workspace == nullptr) return {};
  static const InspectionSettings kDefaultSettings;
  const InspectionSettings* settings =
      input.settings != nullptr ? input.settings : &kDefaultSettings;
  const std::string_view text = input.text;
  const bool all = text.empty();
  const bool function_guards = all || ContainsWordFolded(text, texts::kFunctionGuardProbe);
  const bool class_guards = all || MentionsClassGuards(text);
  const bool constant_guards = all || ContainsWordFolded(text, texts::kConstantGuardProbe);
  const bool member_guards = all || MentionsMemberGuards(text);
  const bool next_siblings = NeedsNextSiblings(*settings, text);

  InspectionWalker walker(input.workspace, input.file_path, input.types, settings);
  RunContext context{&walker, input.root, nullptr};
  if (function_guards && input.root != nullptr) RunStep(passes.guarded_function_calls, context);
  if (class_guards) RunStep(passes.guarded_classes, context);
  if (constant_guards) RunStep(passes.guarded_constants, context);
  if (member_guards) RunStep(passes.guarded_member_accesses, context);
  if (next_siblings) RunStep(passes.next_siblings, context);
  walker.phpVersion = input.workspace->PHPVersion();

  walker.Visit(input.root);
  walker.nextSibling = {};

  RunStep(passes.duplicate_definitions, context);
  RunStep(passes.unused_imports, context);
  RunStep(passes.goto_labels, context);
  RunStep(passes.psr4_class_name, context);
  if (input.flow != nullptr) {
    // Released with the handle, on every way out.
    std::unique_ptr<FlowAnalysis> flow = input.flow->Build(input.root, infer::IsExitExpr);
    context.flow = flow.get();
    RunStep(passes.undefined_variables, context);
    RunStep(passes.unused_variables, context);
    RunStep(passes.unused_parameters, context);
    RunStep(passes.global_statement_variables, context);
    context.flow = nullptr;
  }
  if (input.unused_symbol_passes && !input.file_path.empty()) {
    RunStep(passes.unused_private_members, context);
    RunStep(passes.unused_top_level_symbols, context);
  }
  RunStep(passes.purity, context);
  RunStep(passes.taint, context);
  return std::move(walker.diagnostics);
}

}  // namespace phpq::inspect
