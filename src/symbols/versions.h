#pragma once

#include <string>
#include <string_view>

#include "symbols/symbol.h"

namespace phpq::symbols {

// Compares the major and minor numbers of two version texts: -1, 0 or 1.
// "8.1" < "8.10", "8.1.5" == "8.1.0", "8" == "8.0", "" == "0".
int CompareVersions(std::string_view a, std::string_view b);

// Whether the symbol exists in PHP `version` (since and removed_in).
bool AvailableInVersion(const Symbol* symbol, std::string_view version);

// Whether a file path lies in the built-in stubs.
bool IsStubPath(std::string_view path);

// Whether a deprecation detail only restates the deprecation.
bool HasDetailMarker(std::string_view text);

struct Deprecation {
  std::string text;  // empty: nothing to show
  bool from_stubs = false;
};
// The text shown for a symbol's deprecation.
Deprecation DeprecationText(const Symbol* symbol);

// Whether the symbol counts as deprecated in PHP `version`; stub symbols
// only from their deprecation version on.
bool DeprecatedInVersion(const Symbol* symbol, std::string_view version);

}  // namespace phpq::symbols
