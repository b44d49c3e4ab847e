/*
 * Decides from version texts whether a symbol exists or is deprecated in a given PHP version, and
 * builds the text shown for a deprecation. Both decisions rest on a comparison of major and minor
 * numbers, while the origin of the symbol's file in the stubs decides whether a deprecation
 * depends on the version at all.
 */
#include "symbols/versions.h"

#include <algorithm>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// Reads a run of decimal digits (none counts 0), saturating instead of
// overflowing on absurd inputs.
long long ReadNumber(std::string_view& s) {
  long long n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Further digits are consumed but ignored once n has reached 1000000000000, so s still ends up
    // behind the whole run.
    if (n < 1000000000000LL) n = n * 10 + (s[i] - '0');
    ++i;
  }
  s.remove_prefix(i);
  return n;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
  // The first round compares the major numbers, the second the minor ones, and the rest is not
  // read. For "8.1" and "8.10" round one ties at 8 and round two finds 1 < 10.
  for (int round = 0; round < 2; ++round) {
    long long x = ReadNumber(a);
    long long y = ReadNumber(b);
    if (x < y) return -1;
    if (x > y) return 1;
    if (a.starts_with('.')) a.remove_prefix(1);
    if (b.starts_with('.')) b.remove_prefix(1);
  }
  return 0;
}

bool AvailableInVersion(const Symbol* symbol, std::string_view version) {
  if (symbol == nullptr) return false;
  // The removing version itself no longer has the symbol: removed in 8.0 means unavailable in 8.0
  // but available in 7.4.
  if (!symbol->removed_in().empty() && CompareVersions(symbol->removed_in(), version) <= 0) {
    return false;
  }
  return symbol->since.empty() || CompareVersions(symbol->since, version) <= 0;
}

bool IsStubPath(std::string_view path) {
  if (path.empty()) return false;
  // Every stub path names kStubRoot or kStubWord; an ASCII path holding
  // neither in any case is none, without cleaning and lowering it.
  constexpr std::string_view kStubWord = "phpquenrix";
  // The early return further down is correct only while these constants contain the two words, so
  // a change that breaks this fails to compile.
  static_assert(kStubDirFragment.find(kStubWord) != std::string_view::npos &&
                kStubSourceFragment.find(kStubWord) != std::string_view::npos &&
                kStubPrefix.starts_with(kStubRoot));
  const auto holds = [path](std::string_view word) {
    for (size_t i = 0; i + word.size() <= path.size(); ++i) {
      const char c = path[i] >= 'A' && path[i] <= 'Z' ? static_cast<char>(path[i] + 32) : path[i];
      if (c == word[0] && base::EqualsAsciiFold(path.substr(i, word.size()), word)) return true;
    }
    return false;
  };
  // holds folds only A to Z, so a path with other bytes goes through the full test.
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && !holds(kStubRoot) && !holds(kStubWord)) return false;
  std::string p = types::LowerText(base::CleanPath(path));
  return p == kStubRoot || p.starts_with(kStubPrefix) ||
         (p.find(kStubDirFragment) != std::string::npos &&
          p.find(kStubPrefix) != std::string::npos) ||
         p.find(kStubSourceFragment) != std::string::npos;
}

bool HasDetailMarker(std::string_view text) {
  std::string lower = types::LowerText(base::TrimAsciiSpace(text));
  std::string_view l = lower;
  return l.starts_with(kDetailMarkerSince) || l.starts_with(kDetailMarkerDeprecated);
}

Deprecation DeprecationText(const Symbol* symbol) {
  if (symbol == nullptr || symbol->deprecated_in().empty()) return {};
  std::string_view detail = base::TrimAsciiSpace(symbol->deprecated_detail());
  const std::string& in = symbol->deprecated_in();
  // With a version, a detail is appended only if it adds something: neither "-", nor the version
  // again, nor text starting with a marker. With "-" in place of a version, the detail alone is
  // the text.
  if (in != "-") {
    Deprecation d;
    d.from_stubs = IsStubPath(symbol->file);
    d.text = in;
    if (!detail.empty() && detail != "-" && detail != in && !HasDetailMarker(detail)) {
      d.text.append(kDeprecationJoin).append(detail);
    }
    return d;
  }
  if (!detail.empty() && !HasDetailMarker(detail)) return {std::string(detail), false};
  return {};
}

bool DeprecatedInVersion(const Symbol* symbol, std::string_view version) {
  if (symbol == nullptr || symbol->deprecated_in().empty()) return false;
  // Outside the stubs, or with no version given, a deprecation counts at once. A stub entry of "-"
  // reads as 0.0 and so counts from any version on.
  if (!IsStubPath(symbol->file) || version.empty()) return true;
  return CompareVersions(symbol->deprecated_in(), version) <= 0;
}

}  // namespace phpq::symbols
