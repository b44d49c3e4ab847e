#pragma once

// The display signature of a filter or function, and the pools of rule
// lists that requests fill and give back.

#include <cstddef>
#include <string>
#include <vector>

#include "base/pool.h"
#include "templates/rules.h"

namespace phpq::templates {

// "truncate(length, ellipsis = '…')"; a rule without parameters that is not
// variadic shows its name alone.
std::string SignatureText(const FunctionRule& rule);

using FunctionRuleList = std::vector<FunctionRule>;
using BlockRuleList = std::vector<BlockRule>;

inline constexpr size_t kFunctionRuleListCapacity = 128;
inline constexpr size_t kBlockRuleListCapacity = 64;
// A list that grew beyond this many records is dropped, not pooled.
inline constexpr size_t kRuleListCapacityLimit = 65536;

// Shared by every task; a lease gives its list back through ReleaseRuleList.
base::Pool<FunctionRuleList>& FunctionRuleListPool();
base::Pool<BlockRuleList>& BlockRuleListPool();

// The return rule of both pools: empties the list and says whether it may be
// pooled again (not when its capacity exceeds the limit).
template <class List>
bool ReleaseRuleList(List& list) {
  if (list.capacity() > kRuleListCapacityLimit) return false;
  list.clear();
  return true;
}

}  // namespace phpq::templates
