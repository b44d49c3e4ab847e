/*
 * Builds one flat array of the node and node-list fields of all types on first use, then answers
 * each lookup with a slice of it. Token fields are dropped during the build.
 */
#include "ast/child_slots.h"

#include <array>
#include <cstdint>
#include <vector>

namespace phpq::ast {
namespace {

struct SlotTable {
  std::vector<FieldRef> slots;
  std::array<uint32_t, kAllTypeCount + 1> begin{};  // type t: slots[begin[t], begin[t + 1])

  SlotTable() {
    for (int t = 0; t < kAllTypeCount; ++t) {
      begin[t] = static_cast<uint32_t>(slots.size());
      for (const FieldRef& f : ChildFieldLayout(static_cast<NodeType>(t)).Fields) {
        if (f.Kind == ChildKind::NodeField || f.Kind == ChildKind::NodeListField) {
          slots.push_back(f);
        }
      }
    }
    // The extra entry closes the last type's slice, which reads begin[i + 1] like the others.
    begin[kAllTypeCount] = static_cast<uint32_t>(slots.size());
  }
};

}  // namespace

std::span<const FieldRef> ChildSlots(NodeType t) {
  static const SlotTable* const table = new SlotTable();
  const auto i = static_cast<size_t>(t);
  if (i >= static_cast<size_t>(kAllTypeCount)) return {};
  return std::span<const FieldRef>(table->slots)
      .subspan(table->begin[i], table->begin[i + 1] - table->begin[i]);
}

}  // namespace phpq::ast
