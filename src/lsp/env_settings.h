#pragma once

// Settings the language server takes from its environment: debounce delays,
// the change-timing switch and the profiling duration and prefix. Settings
// read once are computed on first use and kept for the process.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace phpq::lsp {

using Milliseconds = std::chrono::milliseconds;
using Nanoseconds = std::chrono::nanoseconds;

// 1, t, T, TRUE, true, True are true; anything else is false.
bool ParseBoolSetting(std::string_view text);

// A trimmed decimal integer of 0 or more as milliseconds, else `fallback`.
Milliseconds ParseDelaySetting(std::string_view text, Milliseconds fallback);

// A duration text: decimal numbers with optional fractions and units (ns, us,
// µs, ms, s, m, h), an optional leading sign (90s, 1.5m, 2h45m).
std::optional<Nanoseconds> ParseDurationText(std::string_view text);

// PHPQ_DIDCHANGE_DEBOUNCE_MS (700 ms), PHPQ_DIDSAVE_DEBOUNCE_MS (500 ms),
// PHPQ_DIDCHANGE_TIMING (off): read once.
Milliseconds DidChangeDebounce();
Milliseconds DidSaveDebounce();
bool DidChangeTimingEnabled();

// PHPQ_REGISTRY_SEARCH_URL and PHPQ_REGISTRY_METADATA_URL: the bases of the
// Composer package registry's search and metadata (a mirror); empty keeps
// the public registry. Read once.
const std::string& RegistrySearchUrl();
const std::string& RegistryMetadataUrl();

// PHPQ_PROFILE_DURATION: a positive duration text, else a positive whole
// number of seconds, else 120 s. Read on each call.
Nanoseconds ProfileDuration();
// The pure rule of ProfileDuration over a setting's text.
Nanoseconds ProfileDurationOf(std::string_view text);

// The directory profile files go to: $TMPDIR (or /tmp) and a fixed name,
// fixed when first asked.
const std::string& ProfileDirectory();
// The profile directory joined with `name`, published as PHPQ_PROFILE_PREFIX;
// the environment is left alone when it holds the value already (setenv is
// only safe before threads start, which is when main calls it first).
std::string SetProfilePrefix(std::string_view name);

struct RawProfile {
  bool supported = false;
  bool started = false;
  int64_t duration_ms = 0;
  std::string prefix;
};
// There is no raw profiler: never supported nor started; sets the prefix.
RawProfile StartRawProfile();
void StopRawProfile();

// The environment value of `name`, trimmed; empty when unset.
std::string EnvSetting(const char* name);

}  // namespace phpq::lsp
