// A resolved declaration against the project's PHP version: removed,
// deprecated, or a built-in of a later version.

#include <string>

#include "inspect/names.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/versions.h"

namespace phpq::inspect {

void InspectionWalker::CheckVersionRules(const Position* pos, const symbols::Symbol* symbol) {
  if (symbol == nullptr) return;
  // Every finding needs level 9: below it nothing is worth the work.
  if (settings != nullptr && settings->Level != kLevelMax && settings->Level < 9) return;
  const std::string& removed = symbol->removed_in();
  if (!removed.empty() && symbols::CompareVersions(removed, phpVersion) <= 0) {
    Report(pos, 1, FormatMessage(texts::kRemovedUsageMessage, {symbol->name, removed, phpVersion}),
           texts::kRemovedUsage, 9);
    return;
  }
  if (symbols::DeprecatedInVersion(symbol, phpVersion)) {
    const symbols::Deprecation d = symbols::DeprecationText(symbol);
    std::string message;
    if (d.text.empty()) {
      message = FormatMessage(texts::kDeprecatedMessage, {symbol->name});
    } else if (d.from_stubs) {
      message = FormatMessage(texts::kDeprecatedBuiltinMessage, {symbol->name, d.text});
    } else if (symbol->deprecated_in().empty() || symbol->deprecated_in() == "-") {
      message = FormatMessage(texts::kDeprecatedReasonMessage, {symbol->name, d.text});
    } else {
      message = FormatMessage(texts::kDeprecatedVersionedMessage, {symbol->name, d.text});
    }
    Report(pos, 2, std::move(message), texts::kDeprecatedUsage, 9, {2});
  }
  // A project without a version requires nothing of a built-in.
  const std::string& since = symbol->since;
  if (!since.empty() && !phpVersion.empty() && symbols::IsStubPath(symbol->file) &&
      symbols::CompareVersions(since, phpVersion) > 0) {
    Report(pos, 3,
           FormatMessage(texts::kVersionRequirementMessage, {symbol->name, since, phpVersion}),
           texts::kVersionRequirement, 9);
  }
}

}  // namespace phpq::inspect
