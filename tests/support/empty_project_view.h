#pragma once

// A project view that knows nothing: every lookup finds nothing and every
// list is empty. A fake derives from it and answers only the asks its test
// is about.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/views.h"

namespace phpq::test {

class EmptyProjectView : public inspect::WorkspaceView, public inspect::CandidateLookups {
 public:
  std::string PHPVersion() const override { return "8.2"; }
  symbols::SymbolPtr LookupSymbol(std::string_view) const override { return nullptr; }
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view) const override { return nullptr; }
  void MembersByOwner(std::string_view, std::vector<symbols::SymbolPtr>*) const override {}
  std::vector<symbols::SymbolPtr> All() const override { return {}; }
  int64_t Len() const override { return 0; }
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view) const override {
    return {};
  }
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view) const override { return {}; }
  inspect::UsageCounts UsageCountersOf(std::string_view) const override { return {}; }
  const inspect::CandidateLookups* Candidates() const override { return this; }
  void LookupSymbolCandidates(std::string_view, std::vector<symbols::SymbolPtr>*) const override {}
  void LookupSymbolByShortNameCandidates(std::string_view,
                                         std::vector<symbols::SymbolPtr>*) const override {}
};

}  // namespace phpq::test
