/*
 * Builds the display text of a rule and holds the two shared pools of rule lists. Each pool is a
 * function-local static, made on first use; it creates lists with room reserved up front and
 * passes returned ones to ReleaseRuleList, which clears a list or refuses one that has grown too
 * large.
 */
#include "templates/signatures.h"

#include <memory>

#include "templates/texts.h"

namespace phpq::templates {

std::string SignatureText(const FunctionRule& rule) {
  // A variadic rule without parameters still needs its brackets, so both conditions are tested.
  if (rule.Params.empty() && !rule.Variadic) return rule.Name;
  std::string out = rule.Name;
  out.push_back('(');
  for (size_t i = 0; i < rule.Params.size(); ++i) {
    if (i > 0) out.append(kParamSeparator);
    out.append(rule.Params[i].Name);
    if (!rule.Params[i].Default.empty()) {
      out.append(kDefaultSeparator);
      out.append(rule.Params[i].Default);
    }
  }
  if (rule.Variadic) out.append(rule.Params.empty() ? kVariadicAlone : kVariadicAfterParams);
  out.push_back(')');
  return out;
}

base::Pool<FunctionRuleList>& FunctionRuleListPool() {
  static base::Pool<FunctionRuleList> pool(
      [] {
        auto list = std::make_unique<FunctionRuleList>();
        list->reserve(kFunctionRuleListCapacity);
        return list;
      },
      [](FunctionRuleList& list) { return ReleaseRuleList(list); });
  return pool;
}

base::Pool<BlockRuleList>& BlockRuleListPool() {
  static base::Pool<BlockRuleList> pool(
      [] {
        auto list = std::make_unique<BlockRuleList>();
        list->reserve(kBlockRuleListCapacity);
        return list;
      },
      [](BlockRuleList& list) { return ReleaseRuleList(list); });
  return pool;
}

}  // namespace phpq::templates
