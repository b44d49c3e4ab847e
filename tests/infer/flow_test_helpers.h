#pragma once

#include <string>
#include <vector>

#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "parse_helpers.h"

namespace phpq::infer::testing {

// PHP text with `^` markers: the markers are dropped and their offsets
// (in "<?php " + code) kept in order.
struct Marked {
  std::string code;
  std::vector<int32_t> at;
};
Marked Mark(const std::string& marked);

// A parse of marked code and its flow scope.
struct Flow {
  Marked marked;
  Parsed parsed;
  FlowScopeLease scope;
};
Flow BuildFlow(const std::string& marked_code, bool skip_doc_var_tags = false);

// Findings as "name@offset", in query order.
std::vector<std::string> Describe(const std::vector<VarFinding>& findings);
std::vector<std::string> Describe(const std::vector<NamedPosition>& findings);
// "name@offset" for each marker, with the given names in order.
std::vector<std::string> Expect(const Marked& m, const std::vector<std::string>& names);

}  // namespace phpq::infer::testing
