// Variables read without a definition, read where they may be undefined,
// named by a global statement that nothing defines, assigned and never
// read, and parameters never read. The flow analysis walks the file; these
// checks filter its lists. During the main walk the walker records the
// variables passed to by-reference parameters, which the flow analysis
// then counts as defined.
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "inspect/lookups.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/versions.h"

namespace phpq::inspect {
namespace {

// Turns the flow analysis's variable lists into findings, leaving out superglobals in every check.
// The recording methods first match call arguments to parameters and queue the variables bound by
// reference. CheckUndefinedVariables marks those as defined, empties the queue and only then asks
// for undefined variables, so recording has to be finished before it runs. The checks ask
// WouldKeep before they format a message; its severity, code and level must stay equal to those of
// the Report call that follows.
bool IsSuperglobal(std::string_view name) {
  for (std::string_view s : texts::kSuperglobals) {
    if (s == name) return true;
  }
  return false;
}

// The parameter an argument binds: by position (past the end, a variadic
// last parameter), or by its name through a table built on first use.
const symbols::ParamInfo* ParameterForArgument(const std::vector<symbols::ParamInfo>& params,
                                               const ast::Argument* argument, size_t index,
                                               Lease<ParamIndex>* by_name) {
  // For parameters ($a, ...$rest) the argument at index 4 is past the end and binds to $rest.
  // Without a variadic last parameter a surplus argument binds to nothing.
  if (argument->ParameterNameToken == nullptr) {
    if (index < params.size()) return &params[index];
    if (!params.empty() && params.back().variadic) return &params.back();
    return nullptr;
  }
  std::string_view name = argument->ParameterNameToken->Value;
  // The token's text may carry the colon of 'name:', which the parameter table does not have.
  if (name.ends_with(':')) name.remove_suffix(1);
  if (name.empty()) return nullptr;
  // The lease comes in empty and stays with the caller, so a call with several named arguments
  // builds the table once and a purely positional call never does.
  if (!*by_name) {
    *by_name = TakeParamIndex();
    for (size_t i = 0; i < params.size(); ++i) {
      (*by_name)->Set(params[i].name, static_cast<int32_t>(i), true);
    }
  }
  // A name that matches no parameter gives null, even when the last parameter is variadic.
  const int32_t* i = (*by_name)->Get(name);
  return i != nullptr ? &params[static_cast<size_t>(*i)] : nullptr;
}

Position CopyOf(const Position& p) { return p; }

}  // namespace

symbols::SymbolPtr InspectionWalker::FindConstructor(const symbols::Symbol* cls) {
  if (cls == nullptr) return nullptr;
  Lease<NameSet> visited = TakeNameSet();
  if (symbols::SymbolPtr ctor = FindMember(cls->fqcn, texts::kConstructorName, visited.get())) {
    return ctor;
  }
  // A method named as the class was the constructor only before PHP 8,
  // and never in a namespace.
  if (cls->fqcn.find('\\') != std::string::npos || phpVersion.empty() ||
      symbols::CompareVersions(phpVersion, "8.0") >= 0) {
    return nullptr;
  }
  // Both lookups share this set, so it is emptied first; names left from the first search could
  // otherwise cut the second one short.
  visited->Reset();
  return FindMember(cls->fqcn, util::ShortName(cls->fqcn), visited.get());
}

void InspectionWalker::RecordByRefArguments(const symbols::Symbol* callee,
                                            const ast::NodeList& arguments) {
  if (callee == nullptr || callee->params.empty() || arguments.empty()) return;
  Lease<ParamIndex> by_name;
  size_t index = 0;
  for (const ast::Node* node : arguments) {
    const auto* a = ast::As<ast::Argument>(node);
    if (a == nullptr) continue;
    const symbols::ParamInfo* p = ParameterForArgument(callee->params, a, index, &by_name);
    // Only positional arguments advance the index, and only after their own lookup, so the first
    // one gets index 0.
    if (a->ParameterNameToken == nullptr) ++index;
    // Only a plain variable is queued; an array element or a property passed by reference is not.
    if (p != nullptr && p->by_ref && a->Expr != nullptr &&
        a->Expr->node_type == ast::NodeType::ExprVariable) {
      byRefArgumentVariables.push_back(a->Expr);
    }
  }
}

void InspectionWalker::RecordByRefFunctionArguments(const ast::Node* call,
                                                    const symbols::Symbol* callee) {
  RecordByRefArguments(callee, ast::Cast<ast::ExprFunctionCall>(call)->Arguments);
}

void InspectionWalker::RecordByRefConstructorArguments(const symbols::Symbol* cls,
                                                       const ast::NodeList& arguments) {
  // The argument test spares the constructor search for a 'new' without arguments.
  if (cls == nullptr || arguments.empty()) return;
  const symbols::SymbolPtr ctor = FindConstructor(cls);
  RecordByRefArguments(ctor.get(), arguments);
}

void InspectionWalker::CheckUndefinedVariables(FlowAnalysis* flow) {
  if (flow == nullptr) return;
  for (const ast::Node* v : byRefArgumentVariables) flow->MarkDefinedByReference(v);
  byRefArgumentVariables.clear();
  // $this is passed over only where the finding says it exists; elsewhere it is reported like any
  // other variable.
  auto skipped = [&](const infer::VarFinding& f) {
    return (f.Name == texts::kThisVariableName && f.HasThis) || IsSuperglobal(f.Name);
  };
  // A variable that the type graph knows with a type at this very offset is not reported. The list
  // of possibly undefined variables does not go through this test.
  auto typed = [&](const infer::VarFinding& f) {
    return typeGraph != nullptr && typeGraph->HasTypedVariableAt(f.Name, f.Pos.StartPos);
  };
  auto report = [&](const infer::VarFinding& f, bool maybe) {
    const Position pos = CopyOf(f.Pos);
    if (!WouldKeep(&pos, maybe ? 3 : 2,
                   maybe ? texts::kUndefinedVariableMay : texts::kUndefinedVariable, 0)) {
      return;
    }
    if (maybe) {
      Report(&pos, 3, FormatMessage(texts::kUndefinedVariableMayMessage, {f.Name}),
             texts::kUndefinedVariableMay, 0);
    } else {
      Report(&pos, 2, FormatMessage(texts::kUndefinedVariableMessage, {f.Name}),
             texts::kUndefinedVariable, 0);
    }
  };
  for (const infer::VarFinding& f : flow->UndefinedInFunctions()) {
    if (skipped(f) || typed(f)) continue;
    report(f, false);
  }
  for (const infer::VarFinding& f : flow->UndefinedAtTopLevel()) {
    if (skipped(f) || typed(f)) continue;
    if (workspace != nullptr) {
      const std::vector<symbols::SymbolPtr> globals = workspace->LookupGlobalVariable(f.Name);
      bool here = false;
      for (const symbols::SymbolPtr& g : globals) {
        // A global declared in this file silences the finding. One declared only in other files
        // lowers it to 'may be undefined' with severity 3, since an include could supply it. With
        // none at all, or without a workspace, it is reported as undefined with severity 2.
        if (g != nullptr && SameFilePath(g->file, filePath)) here = true;
      }
      if (here) continue;
      if (!globals.empty()) {
        report(f, true);
        continue;
      }
    }
    report(f, false);
  }
  for (const infer::VarFinding& f : flow->MaybeUndefined()) {
    if (skipped(f)) continue;
    report(f, true);
  }
}

void InspectionWalker::CheckGlobalStatementVariables(FlowAnalysis* flow) {
  if (flow == nullptr || workspace == nullptr) return;
  for (const infer::NamedPosition& v : flow->GlobalStatementVariables()) {
    if (IsSuperglobal(v.Name)) continue;
    // Two sources can clear the name: a known global variable, or at least one write counted under
    // the prefixed key. The finding needs both to come up empty.
    if (!workspace->LookupGlobalVariable(v.Name).empty()) continue;
    const std::string_view key = names->Join({texts::kGlobalWritesKeyPrefix, v.Name});
    if (workspace->UsageCountersOf(key).global_var_writes >= 1) continue;
    const Position pos = CopyOf(v.Pos);
    if (!WouldKeep(&pos, 3, texts::kBranchUndefined, 0)) continue;
    Report(&pos, 3, FormatMessage(texts::kBranchUndefinedMessage, {v.Name}),
           texts::kBranchUndefined, 0);
  }
}

void InspectionWalker::CheckUnusedVariables(FlowAnalysis* flow) {
  if (flow == nullptr) return;
  for (const infer::NamedPosition& v : flow->UnusedVariables()) {
    // The placeholder name lets code mark a value as deliberately unused, so it is skipped here
    // and for parameters.
    if (v.Name == texts::kThisVariableName || v.Name == texts::kUnusedPlaceholderName ||
        IsSuperglobal(v.Name)) {
      continue;
    }
    const Position pos = CopyOf(v.Pos);
    if (!WouldKeep(&pos, 3, texts::kUnusedVariable, 1)) continue;
    Report(&pos, 3, FormatMessage(texts::kUnusedVariableMessage, {v.Name}), texts::kUnusedVariable,
           1, {1});
  }
}

void InspectionWalker::CheckUnusedParameters(FlowAnalysis* flow) {
  if (flow == nullptr) return;
  // Parameters of methods that override an ancestor's are left out.
  thread_local std::vector<int32_t> excluded;
  // The vector outlives the call to reuse its storage, so offsets from the previous run must be
  // cleared first. As a thread_local it is reachable from the lambda without a capture.
  excluded.clear();
  offsetMarks->ForEach([](int64_t offset, const containers::Empty&) {
    excluded.push_back(static_cast<int32_t>(offset));
  });
  // The exclusions are passed into the analysis as source offsets, so the list that comes back
  // needs only the name filter.
  for (const infer::NamedPosition& v : flow->UnusedParameters(excluded)) {
    if (v.Name == texts::kThisVariableName || v.Name == texts::kUnusedPlaceholderName ||
        IsSuperglobal(v.Name)) {
      continue;
    }
    const Position pos = CopyOf(v.Pos);
    if (!WouldKeep(&pos, 3, texts::kUnusedParameter, 1)) continue;
    Report(&pos, 3, FormatMessage(texts::kUnusedParameterMessage, {v.Name}),
           texts::kUnusedParameter, 1, {1});
  }
  // Clearing keeps the capacity, so swapping with an empty vector is what releases an unusually
  // large buffer.
  if (excluded.capacity() > 65536) std::vector<int32_t>().swap(excluded);
}

}  // namespace phpq::inspect
