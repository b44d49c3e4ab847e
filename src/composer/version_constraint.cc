/*
 * Parses package versions and decides whether one satisfies a constraint. A constraint is split
 * into alternatives, these into terms, and each term into an operator and a version that is parsed
 * by the same ParseVersion as the version under test. Caret, tilde and wildcard terms become a
 * range with an inclusive low and an exclusive high bound, and CompareVersions decides the rest.
 * Malformed input travels up as an error, distinct from a plain false. No state is kept between
 * calls.
 */
#include "composer/version_constraint.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace phpq::composer {
namespace {

base::Error Invalid(std::string text) {
  return base::Error(std::move(text), base::ErrorKind::kInvalidInput);
}

// A double-quoted text with quotes, backslashes and control bytes escaped.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // The unsigned type keeps the shift below within the 16 hex digits and keeps bytes from 0x80 up
  // out of the control range, so UTF-8 text passes unchanged. The byte 0x1B becomes \x1b.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// Parts that were not written read as 0, which makes 1.2 equal to 1.2.0.
int64_t PartAt(const PackageVersion& v, size_t i) { return i < v.parts.size() ? v.parts[i] : 0; }

PackageVersion Bound(std::vector<int64_t> parts) {
  PackageVersion v;
  v.parts = std::move(parts);
  return v;
}

// A -1 counts as a wildcard only on the constraint's side, c. The pre-release text and the dev
// flag must agree as well, so 1.2.0-beta does not equal 1.2; build text is ignored.
bool VersionsEqual(const PackageVersion& v, const PackageVersion& c) {
  const size_t n = std::max(v.parts.size(), c.parts.size());
  for (size_t i = 0; i < n; ++i) {
    const int64_t want = PartAt(c, i);
    if (want != -1 && want != PartAt(v, i)) return false;
  }
  return v.pre_release == c.pre_release && v.dev == c.dev;
}

bool InRange(const PackageVersion& v, const PackageVersion& low, const PackageVersion& high) {
  return CompareVersions(v, low) >= 0 && CompareVersions(v, high) < 0;
}

bool MatchWildcard(const PackageVersion& v, const PackageVersion& c) {
  auto it = std::find(c.parts.begin(), c.parts.end(), -1);
  if (it == c.parts.end()) return VersionsEqual(v, c);
  const size_t i = static_cast<size_t>(it - c.parts.begin());
  // A leading wildcard matches everything. Returning here also keeps the high bound from being
  // empty when its last part is raised.
  if (i == 0) return true;
  std::vector<int64_t> low(c.parts.begin(), c.parts.end());
  std::fill(low.begin() + static_cast<ptrdiff_t>(i), low.end(), 0);
  std::vector<int64_t> high(c.parts.begin(), c.parts.begin() + static_cast<ptrdiff_t>(i));
  ++high.back();
  return InRange(v, Bound(std::move(low)), Bound(std::move(high)));
}

bool MatchCaret(const PackageVersion& v, const PackageVersion& c) {
  std::vector<int64_t> bound = c.parts;
  bool found = false;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (c.parts[i] == 0) continue;
    if (c.parts[i] != -1) {
      bound.assign(c.parts.begin(), c.parts.begin() + static_cast<ptrdiff_t>(i) + 1);
      ++bound.back();
      found = true;
    }
    break;
  }
  // With nothing but zeros the last written part is raised, so ^0 is below 1 and ^0.0 below 0.1.
  if (!found && !bound.empty() && bound.back() != -1) ++bound.back();
  return InRange(v, c, Bound(std::move(bound)));
}

// As Composer reads it: the next-to-last written part is raised and the
// later ones dropped (~1.2 is below 2.0, ~1.2.3 below 1.3); one part is
// raised itself.
bool MatchTilde(const PackageVersion& v, const PackageVersion& c) {
  std::vector<int64_t> bound;
  if (c.parts.empty()) {
    bound = {1};
  } else if (c.parts.size() == 1) {
    bound = {c.parts[0] + 1};
  } else {
    bound.assign(c.parts.begin(), c.parts.end() - 1);
    ++bound.back();
  }
  // The low bound keeps the parts dropped from the high one, so ~1.2.3 accepts 1.2.9 but not
  // 1.2.2.
  return InRange(v, c, Bound(std::move(bound)));
}

base::Result<bool> MatchTerm(std::string_view term, const PackageVersion& v) {
  term = base::TrimJsonSpace(term);
  if (term.empty()) return base::Fail(Invalid("empty constraint term"));
  if (term == "*" || term == "x" || term == "X") return true;
  std::string_view op;
  // Two-character operators are tried first; otherwise >=1.0 would be read as > with the operand
  // =1.0. A lone ! is no operator and stays in the operand, where parsing rejects it.
  if (term.size() >= 2 && (term.substr(0, 2) == "==" || term.substr(0, 2) == ">=" ||
                           term.substr(0, 2) == "!=" || term.substr(0, 2) == "<=")) {
    op = term.substr(0, 2);
  } else if (std::string_view("<=>^~").find(term[0]) != std::string_view::npos) {
    op = term.substr(0, 1);
  }
  const std::string_view operand = base::TrimJsonSpace(term.substr(op.size()));
  if (operand.empty())
    return base::Fail(Invalid("constraint term " + Quote(term) + " has no version"));
  auto parsed = ParseVersion(operand);
  if (!parsed) return base::Fail(std::move(parsed.error()));
  const PackageVersion& c = *parsed;
  // A branch has a name and no number, so only equality makes sense: dev-main and !=dev-main work,
  // while >=dev-main is an error and not a false.
  if (operand.substr(0, kDevBranchPrefix.size()) == kDevBranchPrefix) {
    const int cmp = CompareVersions(v, c);
    if (op.empty() || op == "=" || op == "==") return cmp == 0;
    if (op == "!=") return cmp != 0;
    return base::Fail(
        Invalid("operator " + Quote(op) + " not supported for dev version " + Quote(operand)));
  }
  const bool wildcard = std::find(c.parts.begin(), c.parts.end(), -1) != c.parts.end();
  // With the ordering operators a wildcard falls through to CompareVersions, which skips that
  // part: >=1.2.* accepts 1.2.7 because 1 and 2 are equal, and rejects 1.1.
  if (wildcard && (op.empty() || op == "=" || op == kWildcardOperator)) return MatchWildcard(v, c);
  if (op.empty() || op == "=" || op == "==") return VersionsEqual(v, c);
  if (op == "!=") return !VersionsEqual(v, c);
  if (op == ">") return CompareVersions(v, c) > 0;
  if (op == ">=") return CompareVersions(v, c) >= 0;
  if (op == "<") return CompareVersions(v, c) < 0;
  if (op == "<=") return CompareVersions(v, c) <= 0;
  if (op == "^") return MatchCaret(v, c);
  // Only ~ is left at this point.
  return MatchTilde(v, c);
}

base::Result<bool> MatchAlternative(std::string_view alternative, const PackageVersion& v) {
  bool any = false;
  size_t at = 0;
  while (at < alternative.size()) {
    const size_t end = alternative.find_first_of(" \t,", at);
    const std::string_view term =
        alternative.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? alternative.size() : end + 1;
    // Neighbouring separators, as in a comma followed by a blank, give empty pieces that are no
    // terms.
    if (term.empty()) continue;
    any = true;
    auto matched = MatchTerm(term, v);
    // The first term that fails to match, or to parse, ends the scan, so a malformed term after a
    // mismatch goes unreported.
    if (!matched || !*matched) return matched;
  }
  if (!any) return base::Fail(Invalid("empty version constraint"));
  return true;
}

}  // namespace

// Peels the text from the outside in: a leading v, the dev suffix, the build, the pre-release,
// then the numbers. For v1.2.3-beta+5 the parts are 1, 2 and 3, the pre-release is beta and the
// build is 5.
base::Result<PackageVersion> ParseVersion(std::string_view input) {
  PackageVersion v;
  std::string_view text = base::TrimJsonSpace(input);
  if (text.empty()) return base::Fail(Invalid("empty version"));
  v.text = std::string(text);
  // The v is dropped only before a digit, so other words starting with v reach the number check
  // whole and fail there.
  if (text.size() >= 2 && (text[0] == 'v' || text[0] == 'V') && text[1] >= '0' && text[1] <= '9') {
    text.remove_prefix(1);
  }
  if (text.substr(0, kDevBranchPrefix.size()) == kDevBranchPrefix) {
    v.dev = true;
    v.branch = std::string(text.substr(kDevBranchPrefix.size()));
    return v;
  }
  v.dev = text.ends_with(kDevSuffixes[0]) || text.ends_with(kDevSuffixes[1]);
  if (v.dev) {
    // The longer suffix comes first. 1.2.x-dev thus becomes 1.2; removing -dev first would leave
    // 1.2.x with a wildcard part.
    for (std::string_view suffix : kDevSuffixes) {
      if (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    }
  }
  // The build is cut off before the pre-release is looked for, so a dash inside the build, as in
  // 1.0+a-b, stays there.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  for (size_t at = 0;;) {
    const size_t dot = text.find('.', at);
    const std::string_view piece =
        text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (piece == "x" || piece == "X" || piece == "*") {
      v.parts.push_back(-1);
    } else {
      std::string_view digits = piece;
      if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
      int64_t n = 0;
      // The whole piece must be digits that fit in 64 bits. Empty pieces as in 1..2, trailing
      // letters as in 3a, and overflow share one error.
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        return base::Fail(
            Invalid("version " + Quote(v.text) + ": part " + Quote(piece) + " is not a number"));
      }
      if (piece[0] == '-' && n != 0) {
        return base::Fail(
            Invalid("version " + Quote(v.text) + ": part " + Quote(piece) + " is negative"));
      }
      v.parts.push_back(n);
    }
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return v;
}

// Named branches sort below numbered versions and among themselves by name. With equal numbers a
// stable version is highest and a dev one lowest: 1.0-dev, 1.0-beta, 1.0. Build text plays no
// part.
int CompareVersions(const PackageVersion& a, const PackageVersion& b) {
  const bool a_branch = a.dev && !a.branch.empty();
  const bool b_branch = b.dev && !b.branch.empty();
  if (a_branch) {
    if (!b_branch) return -1;
    const int cmp = a.branch.compare(b.branch);
    return cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
  }
  if (b_branch) return 1;
  const size_t n = std::max(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = PartAt(a, i), y = PartAt(b, i);
    // Skipping wildcards means this is no sort order for versions that hold them: 1.1 and 1.2 both
    // equal 1.*, yet differ from each other.
    if (x == -1 || y == -1 || x == y) continue;
    return x < y ? -1 : 1;
  }
  if (a.Stable() && b.Stable()) return 0;
  if (a.Stable()) return 1;
  if (b.Stable()) return -1;
  if (!a.dev && b.dev) return 1;
  if (a.dev && !b.dev) return -1;
  const int cmp = a.pre_release.compare(b.pre_release);
  return cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
}

base::Result<bool> SatisfiesConstraint(std::string_view version, std::string_view constraint) {
  auto v = ParseVersion(version);
  if (!v) return base::Fail(base::Wrap(std::move(v.error()), "version " + Quote(version)));
  constraint = base::TrimJsonSpace(constraint);
  if (constraint.empty()) return base::Fail(Invalid("empty version constraint"));
  if (constraint.find(kOrSeparator) == std::string_view::npos) {
    return MatchAlternative(constraint, *v);
  }
  for (size_t at = 0;;) {
    const size_t end = constraint.find(kOrSeparator, at);
    const std::string_view alternative = base::TrimJsonSpace(
        constraint.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // Blank alternatives are skipped, so a trailing || is harmless and a constraint of || alone
    // gives false, not an error.
    if (!alternative.empty()) {
      auto matched = MatchAlternative(alternative, *v);
      // The first match or error decides, so later alternatives are not even parsed.
      if (!matched || *matched) return matched;
    }
    if (end == std::string_view::npos) return false;
    at = end + kOrSeparator.size();
  }
}

base::Result<bool> VersionInList(std::span<const std::string> versions, std::string_view version) {
  auto v = ParseVersion(version);
  if (!v) return base::Fail(base::Wrap(std::move(v.error()), "version " + Quote(version)));
  for (const std::string& listed : versions) {
    // Entries are parsed in turn until one matches. A malformed entry fails the call only when it
    // stands before the match.
    auto other = ParseVersion(listed);
    if (!other) {
      return base::Fail(base::Wrap(std::move(other.error()), "listed version " + Quote(listed)));
    }
    // Compared by value and not by text, so v1.2 is found in a list that holds 1.2.0.
    if (CompareVersions(*v, *other) == 0) return true;
  }
  return false;
}

}  // namespace phpq::composer
