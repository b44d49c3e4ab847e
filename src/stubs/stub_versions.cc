/*
 * Cuts repeated function and method declarations down to the one that fits a PHP version, and
 * turns version texts into file name parts. Filtering groups the callables by key, picks a winner
 * for each repeated key that has a version bound, then copies the input in order without the
 * losers. Symbols of other kinds pass through.
 */
#include "stubs/stub_versions.h"

#include <unordered_map>

#include "symbols/versions.h"

namespace phpq::stubs {
namespace {

using symbols::SymbolKind;
using symbols::SymbolList;
using symbols::SymbolPtr;

bool IsCallable(const SymbolPtr& s) {
  return s->kind == SymbolKind::kFunction || s->kind == SymbolKind::kMethod;
}

bool HasBound(const SymbolPtr& s) { return !s->since.empty() || !s->removed_in().empty(); }

}  // namespace

SymbolPtr ChooseForVersion(const SymbolList& group, std::string_view version) {
  if (group.empty()) return nullptr;
  for (const SymbolPtr& s : group) {
    if (symbols::AvailableInVersion(s.get(), version)) return s;
  }
  SymbolPtr best;
  for (const SymbolPtr& s : group) {
    // Reached when no declaration is available. With `since` values 7.0, 8.0 and 8.4 and version
    // 8.2, 8.4 is too new and 8.0 beats 7.0.
    if (s->since.empty() || symbols::CompareVersions(s->since, version) > 0) continue;
    if (best == nullptr || symbols::CompareVersions(s->since, best->since) > 0) best = s;
  }
  return best != nullptr ? best : group.front();
}

SymbolList FilterByVersion(const SymbolList& symbols, std::string_view version) {
  // The keys are views into the symbols' own fqcn_key, which `symbols` keeps alive during the
  // call.
  std::unordered_map<std::string_view, SymbolList> groups;
  std::vector<std::string_view> candidates;
  for (const SymbolPtr& s : symbols) {
    if (s == nullptr || !IsCallable(s) || s->fqcn_key.empty()) continue;
    SymbolList& group = groups[s->fqcn_key];
    group.push_back(s);
    // Testing for exactly 2 lists a key once, however many declarations follow.
    if (group.size() == 2) candidates.push_back(s->fqcn_key);
  }
  std::unordered_map<std::string_view, SymbolPtr> chosen;
  for (std::string_view key : candidates) {
    const SymbolList& group = groups[key];
    bool bounded = false;
    for (const SymbolPtr& s : group) bounded = bounded || HasBound(s);
    // Duplicates without bounds are all kept.
    if (bounded) chosen[key] = ChooseForVersion(group, version);
  }
  SymbolList out;
  out.reserve(symbols.size());
  if (chosen.empty()) {
    for (const SymbolPtr& s : symbols) {
      if (s != nullptr) out.push_back(s);
    }
    return out;
  }
  for (const SymbolPtr& s : symbols) {
    if (s == nullptr) continue;
    auto it = IsCallable(s) ? chosen.find(s->fqcn_key) : chosen.end();
    // The winner is recognized by pointer, so equal-looking declarations of the same key are still
    // dropped.
    if (it == chosen.end() || it->second == s) out.push_back(s);
  }
  return out;
}

std::string SanitizeVersion(std::string_view version) {
  std::string out;
  out.reserve(version.size());
  for (size_t i = 0; i < version.size();) {
    const unsigned char c = static_cast<unsigned char>(version[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    out.push_back('_');
    // One "_" for the whole UTF-8 sequence: skip its continuation bytes.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t j = i + 1;
    while (j < version.size() && j < i + len &&
           (static_cast<unsigned char>(version[j]) & 0xC0) == 0x80) {
      ++j;
    }
    i = j;
  }
  return out;
}

}  // namespace phpq::stubs
