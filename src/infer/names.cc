/*
 * Compares a name node with a word and gives its short lower-case form; both work on the node's
 * last segment, and an empty one ends them early with false or an empty view.
 */
#include "infer/names.h"

#include "types/intern.h"

namespace phpq::infer {

bool NameEqualsWord(const ast::Node* name, std::string_view word) {
  const std::string_view segment = ast::LastNameSegment(name);
  if (segment.empty()) return false;
  return types::CompareFold(segment, word, 0, 0, segment.size(), word.size()) == 0;
}

std::string_view ShortLowerName(const ast::Node* name) {
  std::string_view segment = ast::LastNameSegment(name);
  const size_t slash = segment.rfind('\\');
  if (slash != std::string_view::npos) segment.remove_prefix(slash + 1);
  if (segment.empty()) return {};
  return types::InternLower(segment, true);
}

}  // namespace phpq::infer
