/*
 * Turns the text of a manifest into diagnostics in up to three stages, where a failed stage ends
 * the work. The text is first validated as JSON, then parsed into requirements whose constraints
 * are checked, and last, for a saved document with a registry at hand, each package is looked up.
 * Every finding passes through one builder that converts byte offsets to positions and applies the
 * settings, so a check may find a problem and still report nothing.
 */
#include "lsp/diagnostics/composer_diagnostics.h"

#include <algorithm>

#include "base/line_table.h"
#include "composer/constraint.h"
#include "json/reader.h"

namespace phpq::lsp::diagnostics {
namespace {

constexpr std::string_view kPlatformName = "php";
constexpr std::string_view kPlatformPrefixes[] = {"ext-", "lib-"};

// Offsets outside the text are clamped to its ends, so an error reported at the very end still
// gets a position.
DocumentPosition PositionAt(std::string_view text, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  return {base::LineIndexAt(text, offset), base::Utf16ColumnAt(text, offset)};
}

std::optional<DocumentDiagnostic> Make(std::string_view text, std::string_view code,
                                       inspect::Severity default_severity, int64_t start,
                                       int64_t end, std::string message,
                                       const inspect::InspectionSettings* settings) {
  DocumentDiagnostic d;
  d.start = PositionAt(text, start);
  d.end = PositionAt(text, end);
  // The start position has to be known before this call, because the severity can depend on the
  // line. Positions count lines from 0, while the settings are asked with lines from 1.
  const inspect::Severity severity =
      inspect::EffectiveSeverity(settings, default_severity, code, kComposerCheckLevel,
                                 static_cast<int32_t>(d.start.line + 1));
  if (severity == inspect::kSeverityOff) return std::nullopt;
  d.severity = severity;
  d.code = std::string(code);
  d.source = std::string(kComposerSource);
  d.message = std::move(message);
  return d;
}

// Calls fn on Require before RequireDev. A package listed in both is visited twice, each time with
// the offsets of its own entry.
template <class Fn>
void ForEachRequirement(const composer::ComposerDocument& manifest, const Fn& fn) {
  for (const auto& [name, entry] : manifest.Require) fn(entry);
  for (const auto& [name, entry] : manifest.RequireDev) fn(entry);
}

}  // namespace

bool IsPlatformRequirement(std::string_view name) {
  // The bare name must match in full, while the prefixes cover whole families: "ext-json" is a
  // platform requirement, "vendor/ext-json" is not.
  if (name == kPlatformName) return true;
  return std::ranges::any_of(kPlatformPrefixes,
                             [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::optional<DocumentDiagnostic> CheckVersionConstraint(
    std::string_view text, const composer::RequireEntry& entry,
    const inspect::InspectionSettings* settings) {
  if (IsPlatformRequirement(entry.Name.Text)) return std::nullopt;
  if (composer::IsValidConstraint(entry.Constraint.Text)) return std::nullopt;
  return Make(text, kComposerInvalidVersion, 2, entry.Constraint.Start, entry.Constraint.End,
              "Invalid version constraint: " + entry.Constraint.Text, settings);
}

std::optional<DocumentDiagnostic> CheckAbandonedPackage(std::string_view text,
                                                        const composer::RequireEntry& entry,
                                                        const inspect::InspectionSettings* settings,
                                                        composer::RegistryClient& registry,
                                                        const std::stop_token& stop) {
  const std::string& name = entry.Name.Text;
  // Only names the registry accepts reach it: nothing else goes into a URL.
  if (IsPlatformRequirement(name) || name.find('/') == std::string::npos ||
      !composer::IsPackageName(name)) {
    return std::nullopt;
  }
  auto fetched = registry.FetchPackage(stop, name);
  // A failed fetch, an empty result and a package without an abandoned value all end the same way:
  // registry trouble never shows up as a diagnostic.
  if (!fetched || !*fetched || !(*fetched)->Abandoned) return std::nullopt;
  const std::string& replacement = *(*fetched)->Abandoned;
  std::string message = "Package " + name + " is abandoned";
  // An empty value, "1" or "true" says only that the package is abandoned. Any other text is taken
  // as the replacement's name, so "vendor/new" adds "; use vendor/new instead".
  if (!replacement.empty() && replacement != "1" && replacement != "true") {
    message += "; use " + replacement + " instead";
  }
  auto d = Make(text, kComposerAbandonedPackage, 2, entry.Name.Start, entry.Name.End,
                std::move(message), settings);
  if (d) d->tags = {kDeprecatedTag};
  return d;
}

std::vector<DocumentDiagnostic> ComposerDiagnostics(std::string_view text, bool saved,
                                                    const inspect::InspectionSettings* settings,
                                                    composer::RegistryClient* registry,
                                                    const std::stop_token& stop) {
  std::vector<DocumentDiagnostic> out;
  if (std::optional<json::ReadError> invalid = json::Validate(text)) {
    const auto offset = static_cast<int64_t>(invalid->offset);
    // The range is empty, both ends at the reader's offset. The return below happens even when the
    // settings drop this diagnostic, so invalid text is never parsed as a manifest.
    if (auto d = Make(text, kComposerInvalidJson, 1, offset, offset,
                      "Invalid JSON: " + invalid->reason, settings)) {
      out.push_back(std::move(*d));
    }
    return out;
  }
  const auto manifest = composer::ParseComposerDocument(text);
  if (!manifest) return out;
  ForEachRequirement(*manifest, [&](const composer::RequireEntry& entry) {
    if (auto d = CheckVersionConstraint(text, entry, settings)) out.push_back(std::move(*d));
  });
  if (saved && registry != nullptr) {
    ForEachRequirement(*manifest, [&](const composer::RequireEntry& entry) {
      // A stop request leaves only this one call, but each later entry then returns here too, so
      // no further fetch starts and the diagnostics collected so far are kept.
      if (stop.stop_requested()) return;
      if (auto d = CheckAbandonedPackage(text, entry, settings, *registry, stop)) {
        out.push_back(std::move(*d));
      }
    });
  }
  return out;
}

}  // namespace phpq::lsp::diagnostics
