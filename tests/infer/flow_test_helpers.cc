/*
 * Turns caret-marked PHP text into a flow scope, and both query findings and markers into
 * "name@offset" strings, so a test can compare the two lists directly.
 */
#include "flow_test_helpers.h"

namespace phpq::infer::testing {

Marked Mark(const std::string& marked) {
  Marked m;
  const int32_t base = 6;  // "<?php "
  for (char c : marked) {
    if (c == '^') {
      // The caret itself is not stored, so the offset is that of the next kept character: "$^a"
      // gives 6 + 1 = 7.
      m.at.push_back(base + static_cast<int32_t>(m.code.size()));
    } else {
      m.code += c;
    }
  }
  return m;
}

Flow BuildFlow(const std::string& marked_code, bool skip_doc_var_tags) {
  Flow f;
  f.marked = Mark(marked_code);
  f.parsed = Parse(f.marked.code);
  f.scope = BuildFlowScope(f.parsed.root(), nullptr, skip_doc_var_tags);
  return f;
}

std::vector<std::string> Describe(const std::vector<VarFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings)
    out.push_back(std::string(f.Name) + "@" + std::to_string(f.Pos.StartPos));
  return out;
}

std::vector<std::string> Describe(const std::vector<NamedPosition>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings)
    out.push_back(std::string(f.Name) + "@" + std::to_string(f.Pos.StartPos));
  return out;
}

std::vector<std::string> Expect(const Marked& m, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  // The shorter list ends the result, so surplus names or markers are dropped without an error.
  for (size_t i = 0; i < names.size() && i < m.at.size(); ++i) {
    out.push_back(names[i] + "@" + std::to_string(m.at[i]));
  }
  return out;
}

}  // namespace phpq::infer::testing
