#include "inspect/views.h"

#include <new>
#include <utility>
#include <vector>

#include "containers/hash_map.h"
#include "infer/doc_var_tags.h"
#include "infer/flow_scope.h"

namespace phpq::inspect {

const TypedSpan* NarrowestSpanAt(std::span<const TypedSpan> spans, int32_t offset) {
  const TypedSpan* best = nullptr;
  for (const TypedSpan& s : spans) {
    if (s.Start > offset || s.End < offset) continue;
    if (best == nullptr || s.End - s.Start <= best->End - best->Start) best = &s;
  }
  return best;
}

namespace {

// Blocks of released handles (all of one final class, so of one size),
// kept by the thread for the next run.
class HandleBlocks {
 public:
  HandleBlocks() { idle_.reserve(kMaxIdle); }  // Give never allocates
  ~HandleBlocks() {
    for (void* p : idle_) ::operator delete(p);
  }
  void* Take(size_t size) {
    if (idle_.empty()) return ::operator new(size);
    void* p = idle_.back();
    idle_.pop_back();
    return p;
  }
  void Give(void* p) {
    if (idle_.size() >= kMaxIdle) return ::operator delete(p);
    idle_.push_back(p);
  }

 private:
  static constexpr size_t kMaxIdle = 8;
  std::vector<void*> idle_;
};

HandleBlocks& ThreadHandleBlocks() {
  thread_local HandleBlocks blocks;
  return blocks;
}

class InferFlowAnalysis final : public FlowAnalysis {
 public:
  explicit InferFlowAnalysis(infer::FlowScopeLease scope) : scope_(std::move(scope)) {}

  // One handle per run: its block is reused, so a warm run allocates none.
  static void* operator new(size_t size) { return ThreadHandleBlocks().Take(size); }
  static void operator delete(void* p) { ThreadHandleBlocks().Give(p); }

  std::vector<infer::VarFinding> UndefinedInFunctions() const override {
    return infer::UndefinedInFunctions(scope_.get());
  }
  std::vector<infer::VarFinding> UndefinedAtTopLevel() const override {
    return infer::UndefinedAtFileLevel(scope_.get());
  }
  std::vector<infer::VarFinding> MaybeUndefined() const override {
    return infer::MaybeUndefinedReads(scope_.get());
  }
  std::vector<infer::NamedPosition> UnusedVariables() const override {
    return infer::UnusedVariables(scope_.get());
  }
  std::vector<infer::NamedPosition> UnusedParameters(
      const std::vector<int32_t>& excluded_offsets) const override {
    // The thread's set, emptied for each run: a warm run allocates none.
    thread_local containers::HashMap<int32_t, bool> excluded(64);
    excluded.Reset();
    for (int32_t offset : excluded_offsets) excluded.Set(offset, true, true);
    std::vector<infer::NamedPosition> found =
        infer::UnusedParameters(scope_.get(), nullptr, {}, &excluded);
    // A huge file must not pin its table for good.
    if (excluded.TableLength() > 4096) excluded = containers::HashMap<int32_t, bool>(64);
    return found;
  }
  std::vector<infer::NamedPosition> GlobalStatementVariables() const override {
    return infer::GlobalDeclarations(scope_.get());
  }
  void MarkDefinedByReference(const ast::Node* variable) override {
    infer::AddByRefArgument(scope_.get(), variable);
  }

 private:
  infer::FlowScopeLease scope_;  // back to its pool with the handle
};

class InferFlowView final : public FlowView {
 public:
  std::unique_ptr<FlowAnalysis> Build(const ast::Node* root,
                                      infer::TerminatorPredicate never_returns,
                                      std::string_view text) override {
    // A text without `@var` has no tag comments: the walk need not look.
    const bool no_var_tags = !text.empty() && !infer::TextMayHoldVarTags(text);
    return std::make_unique<InferFlowAnalysis>(
        infer::BuildFlowScope(root, std::move(never_returns), no_var_tags, text));
  }
};

}  // namespace

std::unique_ptr<FlowView> NewInferFlowView() { return std::make_unique<InferFlowView>(); }

}  // namespace phpq::inspect
