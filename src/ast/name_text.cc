/*
 * Turns name nodes into text, either as an owned string of the whole name or as a view of its last
 * segment. Both functions try an identifier first, then go through one helper that reduces the
 * three qualified kinds to a part list.
 */
#include "ast/name_text.h"

#include "ast/nodes.h"

namespace phpq::ast {
namespace {

// Null means "not a qualified name", which stays distinct from an empty list; a null node ends
// there too, since As passes null through.
const NodeList* NameParts(const Node* name) {
  if (const auto* n = As<NameName>(name)) return &n->Parts;
  if (const auto* n = As<NameFullyQualified>(name)) return &n->Parts;
  if (const auto* n = As<NameRelative>(name)) return &n->Parts;
  return nullptr;
}

}  // namespace

std::string NameText(const Node* name) {
  if (const auto* id = As<Identifier>(name)) return std::string(id->Value);
  const NodeList* parts = NameParts(name);
  if (parts == nullptr) return {};
  std::string out;
  bool first = true;
  for (const Node* part : *parts) {
    const auto* p = As<NameNamePart>(part);
    if (p == nullptr) continue;
    // Keyed to parts written, not to the index, so a skipped element adds no separator: A, null, B
    // gives A\B.
    if (!first) out += '\\';
    out += p->Value;
    first = false;
  }
  if (out.starts_with('\\')) out.erase(0, 1);
  return out;
}

std::string_view LastNameSegment(const Node* name) {
  if (const auto* id = As<Identifier>(name)) return id->Value;
  const NodeList* parts = NameParts(name);
  if (parts == nullptr) return {};
  // Counts one above the index, so the unsigned counter stops at 0 without wrapping and an empty
  // list skips the loop.
  for (uint32_t i = parts->size(); i > 0; --i) {
    if (const auto* p = As<NameNamePart>((*parts)[i - 1])) {
      std::string_view v = p->Value;
      // A single part may hold separators itself: A\B yields B.
      const size_t slash = v.rfind('\\');
      return slash == std::string_view::npos ? v : v.substr(slash + 1);
    }
  }
  return {};
}

}  // namespace phpq::ast
