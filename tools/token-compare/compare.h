#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "token_streams.h"

namespace phpq::tools {

// Where the two token streams of one file first part in a way that is not one
// of the intended differences.
struct Difference {
  size_t index = 0;  // position in the normalised streams
  std::optional<Tok> php;
  std::optional<Tok> ours;
};

// Counts of the intended differences met, by name.
using IntendedCounts = std::map<std::string, long>;

// Brings PHP's stream into the form phpq-dump prints: white space dropped,
// PHP's own names for our kinds mapped, heredoc indentation moved to the body.
std::vector<Tok> NormalisePhp(std::vector<Tok> php, IntendedCounts& counts);

// Brings our stream into the comparable form: runs of inline HTML joined, the
// text after the halt-compiler statement named as PHP names it.
std::vector<Tok> NormaliseOurs(std::vector<Tok> ours, IntendedCounts& counts);

// Walks both normalised streams; the first difference that no intended rule
// explains is returned.
std::optional<Difference> Compare(const std::vector<Tok>& php, const std::vector<Tok>& ours,
                                  IntendedCounts& counts);

// The intended differences, one line each, for the report.
const std::vector<std::pair<std::string, std::string>>& IntendedRules();

}  // namespace phpq::tools
