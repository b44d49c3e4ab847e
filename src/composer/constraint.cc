/*
 * Checks the shape of a version constraint by cutting it into ever smaller pieces, without
 * comparing versions. IsValidConstraint cuts the text at bars into alternatives, SplitTerms cuts
 * an alternative at blanks and commas, and IsValidTerm judges one term after taking off its
 * operator. The first piece that does not fit makes the whole constraint invalid. The pieces are
 * views into the caller's text, so none of it is copied.
 */
#include "composer/constraint.h"

#include <array>
#include <string>
#include <vector>

#include "base/text.h"

namespace phpq::composer {
namespace {

constexpr std::string_view kAlternativeSeparator = "||";
// The first match wins, so the two-character operators must precede their one-character prefixes:
// with ">" first, ">=1.0" would leave "=1.0", which IsValidTerm rejects.
constexpr std::array<std::string_view, 9> kOperators = {">=", "<=", "!=", "<>", "~",
                                                        "^",  ">",  "<",  "="};
constexpr std::string_view kNonNumericPrefix = "dev-";
constexpr std::array<std::string_view, 5> kStabilities = {"stable", "rc", "beta", "alpha", "dev"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "@dev" and the like, compared without case as Composer does.
bool IsStabilityFlag(std::string_view s) {
  if (s.empty() || s.front() != '@') return false;
  s.remove_prefix(1);
  for (std::string_view known : kStabilities) {
    if (s.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == known[i];
    }
    if (same) return true;
  }
  return false;
}

bool IsValidTerm(std::string_view term) {
  term = base::TrimJsonSpace(term);
  if (term.empty()) return false;
  for (std::string_view op : kOperators) {
    if (term.starts_with(op)) {
      term.remove_prefix(op.size());
      break;
    }
  }
  term = base::TrimJsonSpace(term);
  // An operator alone passes because SplitTerms cuts ">= 1.0" into ">=" and "1.0".
  if (term.empty() || term == "*") return true;
  if (IsStabilityFlag(term)) return true;
  if (term.starts_with("*") && IsStabilityFlag(term.substr(1))) return true;
  // Covers forms such as 1.2.*, v2.0 and 1.0.x-dev; only the characters are checked, not their
  // order.
  if (IsDigit(term.front()) || term.front() == 'v') {
    for (char c : term) {
      bool ok = IsAsciiLetter(c) || IsDigit(c) || c == '@' || c == '#' || c == '*' || c == '+' ||
                c == '-' || c == '.';
      if (!ok) return false;
    }
    return true;
  }
  return term.starts_with(kNonNumericPrefix);
}

// The terms of one alternative, split at blanks and commas. A comma needs a
// term on each side; false when one is missing.
bool SplitTerms(std::string_view alternative, std::vector<std::string_view>* terms) {
  size_t i = 0;
  bool comma_pending = true;  // nothing may precede the first comma
  while (i < alternative.size()) {
    if (base::IsJsonSpace(alternative[i])) {
      ++i;
      continue;
    }
    if (alternative[i] == ',') {
      if (comma_pending) return false;
      comma_pending = true;
      ++i;
      continue;
    }
    size_t start = i;
    while (i < alternative.size() && !base::IsJsonSpace(alternative[i]) && alternative[i] != ',')
      ++i;
    terms->push_back(alternative.substr(start, i - start));
    comma_pending = false;
  }
  // Still pending here means a trailing comma, as in "1.0,", or no term at all.
  return !comma_pending;
}

bool IsValidAlternative(std::string_view alternative) {
  std::vector<std::string_view> terms;
  if (!SplitTerms(alternative, &terms)) return false;
  for (size_t i = 0; i < terms.size(); ++i) {
    // "1.0 - 2.0" and "dev-main as 1.0.x-dev" join the terms on either side.
    bool joiner = terms[i] == "-" || terms[i] == "as";
    if (joiner) {
      // Only the following term is tested for a second joiner, which is enough: in "1.0 - as 2.0"
      // the first joiner already fails.
      if (i == 0 || i + 1 == terms.size() || terms[i + 1] == "-" || terms[i + 1] == "as") {
        return false;
      }
      continue;
    }
    if (!IsValidTerm(terms[i])) return false;
  }
  return true;
}

}  // namespace

bool IsValidConstraint(std::string_view text) {
  text = base::TrimJsonSpace(text);
  if (text.empty() || text == "*") return true;
  size_t start = 0;
  for (;;) {
    // Searching for one bar finds both separators. An empty piece fails: "1.0||" moves start from
    // 0 to 5, the length of the text, and leaves an empty last alternative.
    size_t bar = text.find('|', start);
    std::string_view alternative = base::TrimJsonSpace(
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (alternative.empty() || !IsValidAlternative(alternative)) return false;
    if (bar == std::string_view::npos) return true;
    // "||" and a single "|" both separate alternatives.
    start = text.substr(bar).starts_with(kAlternativeSeparator) ? bar + 2 : bar + 1;
  }
}

}  // namespace phpq::composer
