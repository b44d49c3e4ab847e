#pragma once

// The diagnostics of a project's composer.json: the text must be JSON, the
// required packages' version constraints valid, and (when saved) no
// required package abandoned, as the package registry says.

#include <stop_token>
#include <string_view>
#include <vector>

#include "composer/composer_document.h"
#include "composer/registry_client.h"
#include "inspect/settings.h"
#include "lsp/diagnostics/document_diagnostic.h"

namespace phpq::lsp::diagnostics {

inline constexpr std::string_view kComposerSource = "composer";
inline constexpr std::string_view kComposerInvalidJson = "ComposerInvalidJSON";
inline constexpr std::string_view kComposerInvalidVersion = "ComposerInvalidVersion";
inline constexpr std::string_view kComposerAbandonedPackage = "ComposerAbandonedPackage";
// The level the three checks require.
inline constexpr inspect::InspectionLevel kComposerCheckLevel = 9;
// The protocol's tag of a deprecated thing.
inline constexpr int64_t kDeprecatedTag = 2;

// Whether a required name is a platform requirement (PHP itself, its
// extensions and libraries), which no check looks at.
bool IsPlatformRequirement(std::string_view name);

// Invalid JSON gives its one diagnostic and nothing else. `registry` is
// asked only when `saved`, and only for names it accepts; null asks none.
std::vector<DocumentDiagnostic> ComposerDiagnostics(std::string_view text, bool saved,
                                                    const inspect::InspectionSettings* settings,
                                                    composer::RegistryClient* registry,
                                                    const std::stop_token& stop);

// One required package's constraint check; none when valid or dropped.
std::optional<DocumentDiagnostic> CheckVersionConstraint(
    std::string_view text, const composer::RequireEntry& entry,
    const inspect::InspectionSettings* settings);
// One required package's abandonment check.
std::optional<DocumentDiagnostic> CheckAbandonedPackage(std::string_view text,
                                                        const composer::RequireEntry& entry,
                                                        const inspect::InspectionSettings* settings,
                                                        composer::RegistryClient& registry,
                                                        const std::stop_token& stop);

}  // namespace phpq::lsp::diagnostics
