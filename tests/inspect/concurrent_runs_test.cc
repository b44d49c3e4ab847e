// Runs of the inspections on several threads at once share only the pools,
// the thread caches of each thread and the read-only project: each gives
// what a run alone gives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "empty_project_view.h"
#include "inspect/run.h"
#include "inspect/suppression.h"
#include "parsecache/parse_text.h"
#include "types/intern.h"

namespace phpq::inspect {
namespace {

// A project of a few classes, functions and constants; never written
// after construction.
class FixedProject final : public test::EmptyProjectView {
 public:
  FixedProject() {
    Add(symbols::SymbolKind::kClass, "Lib\\Known");
    Add(symbols::SymbolKind::kClass, "App\\Base");
    Add(symbols::SymbolKind::kFunction, "strlen");
    Add(symbols::SymbolKind::kConst, "PHP_EOL");
  }
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override {
    // Names are lowercased here and in Add, so LIB\KNOWN and Lib\Known reach the same entry. A
    // name that was not added gives null, which LookupSymbolCandidates turns into no candidate.
    auto it = by_name_.find(types::LowerText(name));
    return it != by_name_.end() ? it->second : nullptr;
  }
  int64_t Len() const override { return static_cast<int64_t>(by_name_.size()); }
  void LookupSymbolCandidates(std::string_view name,
                              std::vector<symbols::SymbolPtr>* out) const override {
    if (symbols::SymbolPtr s = LookupSymbol(name)) out->push_back(std::move(s));
  }

 private:
  void Add(symbols::SymbolKind kind, std::string fqcn) {
    symbols::Symbol s;
    s.kind = kind;
    // For Lib\Known, rfind gives 3 and the short name starts at 4. For strlen it gives npos, and
    // npos + 1 wraps to 0, so the whole name is kept.
    s.name = fqcn.substr(fqcn.rfind('\\') + 1);
    s.fqcn = fqcn;
    // One map serves classes, functions and constants, so a second symbol with the same lowercased
    // name would replace the first, whatever its kind.
    by_name_[types::LowerText(fqcn)] = symbols::Share(std::move(s));
  }
  std::map<std::string, symbols::SymbolPtr> by_name_;
};

constexpr std::string_view kFile = R"php(<?php
namespace App;

use Lib\Known;
use Lib\Unused;
use Lib\OnlyInDocs;

/** @param OnlyInDocs $x */
function f($x): Known {
    /** @var Missing $m */
    $m = g();
    echo strlen('x'), PHP_EOL, NOPE;
    goto nowhere;
    return new Base();
}
)php";

std::vector<std::string> RunOnce(const parsecache::ParsedFile& file, const FixedProject& project,
                                 FlowView* flow) {
  // The settings are local to the call and passed by pointer, so they must outlive RunInspections;
  // no two threads share them.
  InspectionSettings settings;
  settings.Suppressions = BuildSuppressions(file.root, *file.text);
  RunInput in;
  in.root = file.root;
  in.workspace = &project;
  in.file_path = "/p/f.php";
  in.settings = &settings;
  in.text = *file.text;
  in.flow = flow;
  std::vector<std::string> out;
  for (const DiagnosticRecord& r : RunInspections(in)) out.push_back(r.Code + ": " + r.Message);
  return out;
}

TEST(ConcurrentRunsTest, EachRunAsAlone) {
  const FixedProject project;
  auto file = parsecache::ParseText(std::string(kFile));
  ASSERT_TRUE(file->errors.empty());
  auto flow = NewInferFlowView();
  const std::vector<std::string> alone = RunOnce(*file, project, flow.get());
  // Without a minimum number of findings, empty results on both sides would compare equal and
  // prove nothing.
  ASSERT_GE(alone.size(), 5u);
  constexpr int kThreads = 4, kRuns = 40;
  // One slot per thread, sized before the threads start, lets them count without a lock. The slots
  // are read after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it; the objects captured by
    // reference live until the joins below.
    threads.emplace_back([&, t] {
      // The flow view is reused over this thread's 40 runs, so state left behind by one run would
      // show as a mismatch in a later one.
      auto own_flow = NewInferFlowView();
      for (int i = 0; i < kRuns; ++i) {
        if (RunOnce(*file, project, own_flow.get()) != alone) ++mismatches[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace phpq::inspect
