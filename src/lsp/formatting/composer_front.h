#pragma once

// Composer manifests in the editor: completion of keys, values, script
// events, package names and version constraints, the hover of a package
// and of its versions, the four lenses at the top and the "*" quick fix of
// an invalid constraint. Package data comes from the registry client,
// which caches its answers; a failed ask gives no items and is not cached.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "composer/registry_client.h"
#include "lsp/records.h"

namespace phpq::lsp::formatting {

// The registry's settings with the mirror of PHPQ_REGISTRY_SEARCH_URL and
// PHPQ_REGISTRY_METADATA_URL, when set.
composer::RegistrySettings RegistrySettingsFromEnv();
// The client the manifest requests share, made on first use.
composer::RegistryClient& ManifestRegistry();

// The base name of the document's path is exactly "composer.json".
bool IsComposerManifest(std::string_view uri);

// What the manifest requests share: the registry (null: asks nothing) and
// the request's stop.
struct RegistryAccess {
  composer::RegistryClient* registry = nullptr;
  std::stop_token stop;
};

// The whole answer at a byte offset: "isIncomplete" only for package names.
CompletionList ComposerCompletion(const RegistryAccess& access, std::string_view text,
                                  int64_t offset);

std::vector<CompletionItem> ComposerKeyCompletion(std::string_view text, std::string_view prefix);
std::vector<CompletionItem> ComposerValueCompletion(std::string_view key, std::string_view prefix);
std::vector<CompletionItem> ComposerScriptEventCompletion(std::string_view prefix);
std::vector<CompletionItem> ComposerPackageNameCompletion(const RegistryAccess& access,
                                                          std::string_view prefix);
std::vector<CompletionItem> ComposerVersionCompletion(const RegistryAccess& access,
                                                      std::string_view package,
                                                      std::string_view prefix);
std::vector<CompletionItem> ConstraintOperatorCompletion(std::string_view prefix);

// The hover's Markdown at a byte offset; none answers null.
std::optional<std::string> ComposerHover(const RegistryAccess& access, std::string_view text,
                                         int64_t offset);
std::optional<std::string> ComposerPackageHover(const RegistryAccess& access, std::string_view text,
                                                int64_t offset);
std::optional<std::string> ComposerVersionHover(const RegistryAccess& access,
                                                std::string_view package);
// The raw bytes of the string around `offset`, from the nearest quote at
// or before it to the next unescaped one; empty outside a string.
std::string StringLiteralAt(std::string_view text, int64_t offset);
// Remote text made safe to show as Markdown text.
std::string EscapeMarkdown(std::string_view text);

std::vector<CodeLens> ComposerCodeLenses(std::string_view uri);
// One quick fix per invalid-constraint diagnostic of the composer checks.
std::vector<CodeAction> ComposerCodeActions(std::string_view uri,
                                            const std::vector<Diagnostic>& diagnostics);

}  // namespace phpq::lsp::formatting
