#include "inspect/run.h"

#include <cstring>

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

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The word (lower case) in text folded to lower case: memchr finds the
// candidates for its first byte in either case.
bool ContainsFolded(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  const char first = word[0];
  const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - word.size());
  auto matches_at = [&](const char* at) {
    for (size_t k = 1; k < word.size(); ++k) {
      if (FoldAscii(at[k]) != word[k]) return false;
    }
    return true;
  };
  auto next = [&](const char* from, char c) -> const char* {
    if (from > last) return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(last - from) + 1));
  };
  const char* lower_at = next(begin, first);
  const char* upper_at = upper == first ? nullptr : next(begin, upper);
  while (lower_at != nullptr || upper_at != nullptr) {
    const bool take_lower = upper_at == nullptr || (lower_at != nullptr && lower_at < upper_at);
    const char* at = take_lower ? lower_at : upper_at;
    if (matches_at(at)) return true;
    if (take_lower) {
      lower_at = next(at + 1, first);
    } else {
      upper_at = next(at + 1, upper);
    }
  }
  return false;
}

constexpr bool ProbesHoldExists() {
  for (std::string_view w : texts::kClassGuardProbes) {
    if (!w.ends_with(texts::kFunctionGuardProbe)) return false;
  }
  return texts::kMemberGuardProbes[0] == texts::kFunctionGuardProbe;
}
static_assert(ProbesHoldExists());

}  // namespace

bool ContainsWordFolded(std::string_view text, std::string_view word) {
  // Words are lower case; one with a capital can match nothing folded.
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return ContainsFolded(text, word);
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
  // Every class probe and the first member probe hold the function probe,
  // so a text without it needs only the other member probes.
  const bool has_exists = all || ContainsWordFolded(text, texts::kFunctionGuardProbe);
  const bool function_guards = has_exists;
  const bool class_guards = has_exists && (all || MentionsClassGuards(text));
  const bool constant_guards = all || ContainsWordFolded(text, texts::kConstantGuardProbe);
  const bool member_guards = has_exists || MentionsMemberGuards(text);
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
