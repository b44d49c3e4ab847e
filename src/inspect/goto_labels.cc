// Goto statements against the labels of their function-like body, as PHP
// scopes labels: top-level code is one body, each function, method,
// closure and arrow function another.

#include <cstdio>
#include <string>

#include "inspect/names.h"
#include "inspect/texts.h"
#include "inspect/walker.h"

namespace phpq::inspect {

std::string_view InspectionWalker::LabelKey(std::string_view name) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld:", static_cast<long long>(currentBody));
  return names->Join({std::string_view(digits, static_cast<size_t>(n)), name});
}

void InspectionWalker::CheckGotoLabels() {
  gotoPositions->ForEach([&](std::string_view key, const std::optional<Position>& pos) {
    if (labels->Contains(key)) return;
    const std::string_view name = key.substr(key.find(':') + 1);
    Report(pos.has_value() ? &*pos : nullptr, 1,
           FormatMessage(texts::kGotoLabelUndefinedMessage, {name}), texts::kGotoLabelUndefined,
           10);
  });
  for (const GotoRecord& g : *gotos) {
    const LabelInfo* label = labels->Get(g.label);
    if (label == nullptr) continue;
    if (g.loopDepth < label->loopDepth || g.switchDepth < label->switchDepth) {
      Report(g.position.has_value() ? &*g.position : nullptr, 1,
             FormatMessage(texts::kGotoCrossesBoundaryMessage, {g.name}),
             texts::kGotoCrossesBoundary, 10);
    }
  }
}

}  // namespace phpq::inspect
