#pragma once

// Helpers the main walk shares with the return, control-flow and
// declaration checks.

#include <cstdint>
#include <memory>
#include <utility>

#include "ast/node.h"
#include "containers/pools.h"
#include "inspect/walker.h"

namespace phpq::inspect {

// Some method of the class or enum body is the constructor.
bool DeclaresConstructor(const ast::NodeList& statements);
// The first statement, empty ones skipped, when it declares strict_types.
const ast::Node* LeadingStrictTypesDeclare(const ast::NodeList& root_statements);
// The leading declaration turns strict types on (its value is 1).
bool DeclaresStrictTypesOn(const ast::NodeList& root_statements);

// A function-like body starts: break and continue count its loops only.
class FlowBodyScope {
 public:
  explicit FlowBodyScope(InspectionWalker* walker)
      : walker_(walker),
        loop_(std::exchange(walker->bodyLoopBase, walker->loopDepth)),
        switch_(std::exchange(walker->bodySwitchBase, walker->switchDepth)),
        breakable_(std::exchange(walker->bodyBreakableBase, walker->breakableStack->size())) {}
  ~FlowBodyScope() {
    walker_->bodyLoopBase = loop_;
    walker_->bodySwitchBase = switch_;
    walker_->bodyBreakableBase = breakable_;
  }
  FlowBodyScope(const FlowBodyScope&) = delete;
  FlowBodyScope& operator=(const FlowBodyScope&) = delete;

 private:
  InspectionWalker* walker_;
  int64_t loop_;
  int64_t switch_;
  size_t breakable_;
};

// A string set of the shared pool for one node, given back on every way
// out. Keys are views the caller keeps alive.
class StringSetLease {
 public:
  StringSetLease() : set_(containers::SmallStringSets().Get()) {}
  ~StringSetLease() { containers::SmallStringSets().Put(std::move(set_)); }
  StringSetLease(const StringSetLease&) = delete;
  StringSetLease& operator=(const StringSetLease&) = delete;
  // True when the key was not in the set yet.
  bool Insert(std::string_view key) { return set_->Set(key, containers::Empty{}, false); }

 private:
  std::unique_ptr<containers::StringSet> set_;
};

}  // namespace phpq::inspect
