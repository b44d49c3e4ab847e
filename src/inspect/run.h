#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "inspect/settings.h"
#include "inspect/views.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// What one step of the run sees.
struct RunContext {
  InspectionWalker* walker = nullptr;
  const ast::Node* root = nullptr;
  FlowAnalysis* flow = nullptr;  // set for the variable passes
  std::string_view text;         // the tree's text; empty when unknown
};
using InspectionStep = std::function<void(RunContext&)>;

// The passes of a run around the main walk, in the order the run calls
// them. Steps whose checks are not built yet are empty.
struct InspectionPasses {
  InspectionStep guarded_function_calls;
  InspectionStep guarded_classes;
  InspectionStep guarded_constants;
  InspectionStep guarded_member_accesses;
  InspectionStep next_siblings;
  InspectionStep duplicate_definitions;
  InspectionStep unused_imports;
  InspectionStep goto_labels;
  InspectionStep psr4_class_name;
  InspectionStep undefined_variables;
  InspectionStep unused_variables;
  InspectionStep unused_parameters;
  InspectionStep global_statement_variables;
  InspectionStep unused_private_members;
  InspectionStep unused_top_level_symbols;
  InspectionStep purity;
  InspectionStep taint;

  // The real steps.
  static const InspectionPasses& Default();
};

struct RunInput {
  const ast::Node* root = nullptr;
  const WorkspaceView* workspace = nullptr;
  std::string file_path;
  const TypeView* types = nullptr;
  bool unused_symbol_passes = false;
  const InspectionSettings* settings = nullptr;  // null: level max, nothing off
  std::string_view text;
  FlowView* flow = nullptr;  // null: no variable passes
};

// Every check of one file, findings in filing order. Recursive: run it on
// an analysis thread's large stack.
std::vector<DiagnosticRecord> RunInspections(
    const RunInput& input, const InspectionPasses& passes = InspectionPasses::Default());

// The probes of the run: the ASCII-folded text holds the word (never an
// empty word).
bool ContainsWordFolded(std::string_view text, std::string_view word);
bool MentionsClassGuards(std::string_view text);
bool MentionsMemberGuards(std::string_view text);
// The next-sibling pre-pass is needed: ForeachByRefUnset is on at the
// settings' level and not disabled, and the text may hold a by-reference
// foreach.
bool NeedsNextSiblings(const InspectionSettings& settings, std::string_view text);

// What the real next-sibling pre-pass checks before it walks the tree (an
// empty text may hold anything): some `&` stands right after `as` or `=>`
// (or after a line break or a comment, which may hide them) and before a
// `$`, blanks and comments between: a foreach that binds its value by
// reference.
bool MayHoldByRefForeach(std::string_view text);

}  // namespace phpq::inspect
