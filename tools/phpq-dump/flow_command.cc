// phpq-dump flow: the flow findings of every function and of the file, one
// JSON object per finding.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "input.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

// Borrows the scope, which must outlive it, and gathers the lines in `out` for the caller to write
// in one go.
struct Printer {
  const infer::FlowScope* scope;
  int32_t file_end;
  std::string out;

  // A null has_this leaves the key out altogether, so a reader can tell "not known for this kind"
  // from false.
  void Print(std::string_view kind, std::string_view name, const infer::Position& pos,
             const bool* has_this) {
    boost::json::object o;
    o["kind"] = kind;
    o["name"] = name;
    if (has_this != nullptr) o["has_this"] = *has_this;
    o["start_line"] = pos.StartLine;
    o["start_pos"] = pos.StartPos;
    o["end_pos"] = pos.EndPos;
    // The innermost function-like frame; the whole file at file level.
    const infer::ScopeFrame* frame = scope->FrameAt(pos.StartPos);
    // The frame is looked up by where the finding starts. At file level in a text of 120 bytes,
    // the function range printed is 0 to 120.
    const bool in_function = frame != nullptr && frame->IsFunctionLike();
    o["function_start_pos"] = in_function ? frame->Pos.StartPos : 0;
    o["function_end_pos"] = in_function ? frame->Pos.EndPos : file_end;
    out += boost::json::serialize(o);
    out += '\n';
  }
  void Findings(std::string_view kind, const std::vector<infer::VarFinding>& list) {
    for (const auto& f : list) Print(kind, f.Name, f.Pos, &f.HasThis);
  }
  void Named(std::string_view kind, const std::vector<infer::NamedPosition>& list) {
    for (const auto& f : list) Print(kind, f.Name, f.Pos, nullptr);
  }
};

int RunFlow(int argc, char** argv) {
  Input input;
  if (int code = ReadInput("flow", argc, argv, &input)) return code;
  // Taken before ParseInput, which gets a mutable pointer to the input.
  const int32_t size = static_cast<int32_t>(input.text.size());
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  // The lease stays in this function to the end, because the printer holds only the raw pointer.
  infer::FlowScopeLease scope = infer::BuildFlowScope(file->root, nullptr, false);
  Printer p{scope.get(), size, {}};
  // The order of these calls is the order of the output: findings come grouped by kind, not by
  // position in the file.
  p.Findings("undefined", infer::UndefinedInFunctions(scope.get()));
  p.Findings("maybe-undefined", infer::MaybeUndefinedReads(scope.get()));
  p.Named("unused-variable", infer::UnusedVariables(scope.get()));
  p.Named("unused-parameter", infer::UnusedParameters(scope.get(), nullptr));
  p.Findings("file-undefined", infer::UndefinedAtFileLevel(scope.get()));
  std::fwrite(p.out.data(), 1, p.out.size(), stdout);
  // Findings are printed even for a file with syntax errors. Status 1 reports those errors and
  // says nothing about whether there were findings.
  return file->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(flow, "[--php=NN] FILE", RunFlow);

}  // namespace phpq::tools
