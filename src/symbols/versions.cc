#include "symbols/versions.h"

#include <vector>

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
    if (n < 1000000000000LL) n = n * 10 + (s[i] - '0');
    ++i;
  }
  s.remove_prefix(i);
  return n;
}

std::string_view TrimWhiteSpace(std::string_view s) {
  auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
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
  if (!symbol->removed_in.empty() && CompareVersions(symbol->removed_in, version) <= 0) {
    return false;
  }
  return symbol->since.empty() || CompareVersions(symbol->since, version) <= 0;
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    std::string_view part =
        path.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    i = slash == std::string_view::npos ? path.size() + 1 : slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

bool IsStubPath(std::string_view path) {
  if (path.empty()) return false;
  std::string p = types::LowerText(CleanPath(path));
  return p == kStubRoot || p.starts_with(kStubPrefix) ||
         (p.find(kStubDirFragment) != std::string::npos &&
          p.find(kStubPrefix) != std::string::npos) ||
         p.find(kStubSourceFragment) != std::string::npos;
}

bool HasDetailMarker(std::string_view text) {
  std::string lower = types::LowerText(TrimWhiteSpace(text));
  std::string_view l = lower;
  return l.starts_with(kDetailMarkerSince) || l.starts_with(kDetailMarkerDeprecated);
}

Deprecation DeprecationText(const Symbol* symbol) {
  if (symbol == nullptr || symbol->deprecated_in.empty()) return {};
  std::string_view detail = TrimWhiteSpace(symbol->deprecated_detail);
  const std::string& in = symbol->deprecated_in;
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
  if (symbol == nullptr || symbol->deprecated_in.empty()) return false;
  if (!IsStubPath(symbol->file) || version.empty()) return true;
  return CompareVersions(symbol->deprecated_in, version) <= 0;
}

}  // namespace phpq::symbols
