/*
 * Turns environment variables into typed settings, with a fallback where the text is missing or
 * malformed. EnvSetting supplies the trimmed text, the parsing functions interpret it without
 * touching the environment, and the accessors join the two. Accessors with a local static keep
 * their first result, so changing the variable later has no effect on them, while ProfileDuration
 * reads it anew.
 */
#include "lsp/env_settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/paths.h"
#include "base/utf8.h"

namespace phpq::lsp {

std::string EnvSetting(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(base::TrimSpace(value)) : std::string();
}

bool ParseBoolSetting(std::string_view text) {
  return text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
         text == "True";
}

// The whole text must be one number: "250" gives 250 ms, while "250ms" stops before the end and
// gives the fallback. So do a negative number and one too large for int64_t.
Milliseconds ParseDelaySetting(std::string_view text, Milliseconds fallback) {
  text = base::TrimSpace(text);
  if (text.empty()) return fallback;
  int64_t ms = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (ec != std::errc() || ptr != text.data() + text.size() || ms < 0) return fallback;
  return Milliseconds(ms);
}

// Adds up number and unit pairs in nanoseconds: "2h45m" is 2 * 3600e9 + 45 * 60e9, or 9900 s. One
// bad pair makes the whole text invalid.
std::optional<Nanoseconds> ParseDurationText(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit; "5" fails further down.
  if (text == "0") return Nanoseconds(0);
  if (text.empty()) return std::nullopt;
  long double total = 0;
  while (!text.empty()) {
    size_t i = 0;
    long double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i++] - '0');
      digits = true;
    }
    if (i < text.size() && text[i] == '.') {
      ++i;
      long double scale = 0.1L;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value += (text[i++] - '0') * scale;
        scale /= 10;
        digits = true;
      }
    }
    if (!digits) return std::nullopt;
    text.remove_prefix(i);
    // Two-letter units first, so "ms" is not read as "m".
    static constexpr std::pair<std::string_view, long double> kUnits[] = {
        {"ns", 1},   {"us", 1e3}, {"\xC2\xB5s", 1e3}, {"\xCE\xBCs", 1e3},
        {"ms", 1e6}, {"s", 1e9},  {"m", 60e9},        {"h", 3600e9}};
    long double unit = 0;
    for (const auto& [name, factor] : kUnits) {
      if (text.starts_with(name)) {
        unit = factor;
        text.remove_prefix(name.size());
        break;
      }
    }
    if (unit == 0) return std::nullopt;
    total += value * unit;
  }
  // Kept just below the int64_t maximum of about 9.22e18, so the cast and the negation cannot
  // overflow.
  if (total > 9.2e18L) return std::nullopt;
  const auto ns = static_cast<int64_t>(total);
  return Nanoseconds(negative ? -ns : ns);
}

Milliseconds DidChangeDebounce() {
  static const Milliseconds value =
      ParseDelaySetting(EnvSetting("PHPQ_DIDCHANGE_DEBOUNCE_MS"), Milliseconds(700));
  return value;
}

Milliseconds DidSaveDebounce() {
  static const Milliseconds value =
      ParseDelaySetting(EnvSetting("PHPQ_DIDSAVE_DEBOUNCE_MS"), Milliseconds(500));
  return value;
}

bool DidChangeTimingEnabled() {
  static const bool value = ParseBoolSetting(EnvSetting("PHPQ_DIDCHANGE_TIMING"));
  return value;
}

const std::string& RegistrySearchUrl() {
  static const std::string value = EnvSetting("PHPQ_REGISTRY_SEARCH_URL");
  return value;
}

const std::string& RegistryMetadataUrl() {
  static const std::string value = EnvSetting("PHPQ_REGISTRY_METADATA_URL");
  return value;
}

Nanoseconds ProfileDurationOf(std::string_view text) {
  text = base::TrimSpace(text);
  const Nanoseconds fallback = std::chrono::seconds(120);
  if (text.empty()) return fallback;
  // "90" has no unit and fails here, then passes as 90 whole seconds below. "0" parses but is not
  // positive, fails the second test too and ends as 120 s.
  if (auto d = ParseDurationText(text); d && d->count() > 0) return *d;
  int64_t seconds = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The upper bound keeps the conversion from seconds to nanoseconds within int64_t.
  if (ec == std::errc() && ptr == text.data() + text.size() && seconds > 0 &&
      seconds < INT64_MAX / 1000000000) {
    return std::chrono::seconds(seconds);
  }
  return fallback;
}

Nanoseconds ProfileDuration() { return ProfileDurationOf(EnvSetting("PHPQ_PROFILE_DURATION")); }

const std::string& ProfileDirectory() {
  static const std::string dir = [] {
    std::string tmp = EnvSetting("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    return base::CleanPath(tmp + "/phpquenrix-profiles");
  }();
  return dir;
}

std::string SetProfilePrefix(std::string_view name) {
  std::string prefix = ProfileDirectory();
  if (!name.empty()) prefix = base::CleanPath(prefix + "/" + std::string(name));
  const char* current = std::getenv("PHPQ_PROFILE_PREFIX");
  if (!current || prefix != current) ::setenv("PHPQ_PROFILE_PREFIX", prefix.c_str(), 1);
  return prefix;
}

RawProfile StartRawProfile() {
  RawProfile out;
  out.duration_ms = std::chrono::duration_cast<Milliseconds>(ProfileDuration()).count();
  out.prefix = SetProfilePrefix("");
  return out;
}

// Has nothing to undo, as StartRawProfile starts no profiler.
void StopRawProfile() {}

}  // namespace phpq::lsp
