#pragma once

#include <cstdint>
#include <string_view>

#include "infer/flow_queries.h"
#include "symbols/reference_collector.h"

namespace phpq::workspace {

// The flow scope as the reference collector's one global-statement oracle.
class FlowGlobals final : public symbols::GlobalStatementChecker {
 public:
  explicit FlowGlobals(const infer::FlowScope* scope) : scope_(scope) {}
  bool DefinitionIsGlobalStatement(std::string_view name, int64_t offset) const override {
    return infer::DefinitionIsGlobalStatement(scope_, name, static_cast<int32_t>(offset));
  }

 private:
  const infer::FlowScope* scope_;
};

}  // namespace phpq::workspace
