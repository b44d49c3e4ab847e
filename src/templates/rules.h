#pragma once

// The records of filters, functions and block directives, as completion,
// hover and the checks show and read them.

#include <string>
#include <vector>

namespace phpq::templates {

struct RuleParam {
  std::string Name = {};     // without a leading "$"
  std::string Default = {};  // as the source writes it; empty when there is none
};

// One filter or one function.
struct FunctionRule {
  std::string Name = {};
  std::vector<RuleParam> Params = {};
  bool Variadic = false;
  std::string Description = {};
  std::string Example = {};
};

// One block directive.
struct BlockRule {
  std::string Keyword = {};  // the opener word
  std::string Syntax = {};   // a one-line form of the opening tag
  std::string Closer = {};   // the end word; empty for a single tag
  bool HasBranch = false;
  std::string Branch = {};  // the branch tags
  std::string Description = {};
  std::string Example = {};
};

}  // namespace phpq::templates
