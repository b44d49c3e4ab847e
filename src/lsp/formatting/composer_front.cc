/*
 * Answers editor requests on a Composer manifest: completion, hover, code lenses and quick fixes.
 * Completion and hover first ask ComposerCursorContext what the offset points at, then pass the
 * key and the partial text to the function for that position. Fixed choices come from the tables
 * below, while package names and versions come from the registry client in RegistryAccess. A
 * missing client or a failed lookup is not reported as an error: it leads to an empty list, the
 * constraint operators or no hover. Registry text is escaped before it enters hover Markdown.
 */
#include "lsp/formatting/composer_front.h"

#include <array>
#include <cstdio>
#include <set>

#include "base/text.h"
#include "composer/composer_document.h"
#include "composer/cursor_context.h"
#include "lsp/diagnostics/composer_diagnostics.h"
#include "lsp/document_paths.h"
#include "lsp/env_settings.h"
#include "lsp/formatting/front_texts.h"

namespace phpq::lsp::formatting {
namespace {

// The kind and tag numbers are those of the Language Server Protocol, so they cannot be renumbered
// here.
constexpr int64_t kModuleKind = 9;
constexpr int64_t kPropertyKind = 10;
constexpr int64_t kKeywordKind = 14;
constexpr int64_t kEnumMemberKind = 20;
constexpr int64_t kConstantKind = 21;
constexpr int64_t kDeprecatedTag = 1;

// The position in the table becomes the item's sort text, so moving a row changes the order in
// which keys are offered. The array size is written out: removing a row without lowering it leaves
// an entry with an empty label at the end. The labels must stay lower case, because only the typed
// text is lowered before matching.
constexpr std::array<NamedText, 26> kKeys = {{
    {"name", "Package name (vendor/name)"},
    {"description", "Short package description"},
    {"type", "Package type (library, project, ...)"},
    {"keywords", "Keywords for discovery"},
    {"homepage", "Project homepage URL"},
    {"license", "License identifier (MIT, GPL-3.0, ...)"},
    {"authors", "Package authors"},
    {"support", "Support links"},
    {"funding", "Funding links"},
    {"require", "Production dependencies"},
    {"require-dev", "Development dependencies"},
    {"conflict", "Conflicting packages"},
    {"replace", "Replaced packages"},
    {"provide", "Virtual packages provided"},
    {"suggest", "Suggested packages"},
    {"autoload", "Autoloading rules (PSR-4, classmap, ...)"},
    {"autoload-dev", "Dev autoloading rules"},
    {"minimum-stability", "Minimum stability level"},
    {"prefer-stable", "Prefer stable versions"},
    {"repositories", "Custom package repositories"},
    {"config", "Composer configuration"},
    {"scripts", "Script hooks"},
    {"extra", "Extra data for plugins"},
    {"bin", "Binary executables"},
    {"archive", "Archive options"},
    {"non-feature-branches", "Non-feature branch names"},
}};

constexpr std::array<std::string_view, 4> kTypes = {"library", "project", "metapackage",
                                                    "composer-plugin"};
constexpr std::array<std::string_view, 14> kLicenses = {
    "MIT",           "Apache-2.0",       "GPL-2.0-only", "GPL-2.0-or-later",
    "GPL-3.0-only",  "GPL-3.0-or-later", "BSD-2-Clause", "BSD-3-Clause",
    "LGPL-2.1-only", "LGPL-3.0-only",    "MPL-2.0",      "ISC",
    "Unlicense",     "proprietary"};
// Runs from the least to the most stable, and is offered in that order.
constexpr std::array<std::string_view, 5> kStabilities = {"dev", "alpha", "beta", "RC", "stable"};
constexpr std::array<std::string_view, 17> kScriptEvents = {
    "pre-install-cmd",           "post-install-cmd",        "pre-update-cmd",
    "post-update-cmd",           "pre-autoload-dump",       "post-autoload-dump",
    "post-root-package-install", "post-create-project-cmd", "pre-archive-cmd",
    "post-archive-cmd",          "pre-package-install",     "post-package-install",
    "pre-package-update",        "post-package-update",     "pre-package-uninstall",
    "post-package-uninstall",    "pre-pool-create"};

// The format must take exactly one int, which is why the index is cast. Text past 31 characters
// would be cut off.
std::string Sort(const char* format, size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(index));
  return buf;
}

CompletionItem Item(std::string_view label, int64_t kind, std::string_view detail,
                    std::string sort_text) {
  CompletionItem item;
  item.label = std::string(label);
  item.kind = kind;
  item.detail = std::string(detail);
  item.sort_text = std::move(sort_text);
  return item;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a short text, which then simply compares unequal. An empty prefix
  // matches everything.
  return text.substr(0, prefix.size()) == prefix;
}

// A registry answer, or none on failure (not cached by the client).
std::shared_ptr<const composer::PackageInfo> Fetch(const RegistryAccess& access,
                                                   std::string_view name) {
  // Without a client the caller gets the same null as after a failed lookup, so callers need only
  // one test.
  if (access.registry == nullptr) return nullptr;
  auto found = access.registry->FetchPackage(access.stop, name);
  return found ? *found : nullptr;
}

// Decides whether a URL may be written unescaped as a Markdown link target. Spaces, control
// characters, brackets, quotes and backslashes are refused, since a ")" for instance would end the
// target early. The scheme is matched in lower case only.
bool IsHttpUrl(std::string_view url) {
  if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) return false;
  for (char c : url) {
    // Through unsigned char, bytes from 0x80 up are not negative and so do not count as control
    // characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' ||
        c == '[' || c == ']' || c == '"' || c == '\\') {
      return false;
    }
  }
  return true;
}

}  // namespace

// Only a base that is set replaces the default in RegistrySettings; an empty one would otherwise
// wipe it out.
composer::RegistrySettings RegistrySettingsFromEnv() {
  composer::RegistrySettings settings;
  if (!RegistrySearchUrl().empty()) settings.search_base = RegistrySearchUrl();
  if (!RegistryMetadataUrl().empty()) settings.metadata_base = RegistryMetadataUrl();
  return settings;
}

// Created on first use, when the environment settings are also read, and shared from then on. It
// is never deleted, so no destructor runs at exit while another thread might still use it.
composer::RegistryClient& ManifestRegistry() {
  static composer::RegistryClient* const client =
      new composer::RegistryClient(RegistrySettingsFromEnv());
  return *client;
}

// Compares the whole last segment of the decoded path, so a longer file name that merely ends in
// the manifest's name does not match. A path without a slash is compared in full.
bool IsComposerManifest(std::string_view uri) {
  const std::string path = UriToPath(uri);
  const size_t slash = path.find_last_of('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) == kManifestName;
}

CompletionList ComposerCompletion(const RegistryAccess& access, std::string_view text,
                                  int64_t offset) {
  const composer::CursorContext at = composer::ComposerCursorContext(text, offset);
  CompletionList list;
  std::vector<CompletionItem> items;
  switch (at.Kind) {
    case composer::kCursorTopLevelKey:
      items = ComposerKeyCompletion(text, at.Partial);
      break;
    case composer::kCursorTopLevelValue:
      items = ComposerValueCompletion(at.Key, at.Partial);
      break;
    case composer::kCursorRequireKey:
    case composer::kCursorRequireDevKey:
      // Tells the client to ask again as typing goes on: these names come from a search for the
      // current prefix, so filtering the first answer would miss packages. The other lists are
      // sent as complete.
      list.is_incomplete = true;
      items = ComposerPackageNameCompletion(access, at.Partial);
      break;
    case composer::kCursorRequireValue:
    case composer::kCursorRequireDevValue:
      // In a require value the key is the package name, and the partial text is the constraint
      // typed so far.
      items = ComposerVersionCompletion(access, at.Key, at.Partial);
      break;
    case composer::kCursorScriptKey:
      items = ComposerScriptEventCompletion(at.Partial);
      break;
    default:
      break;
  }
  list.items = std::move(items);
  return list;
}

// Leaves out keys the manifest already fills in and matches the rest anywhere in the label: "dev"
// offers both require-dev and autoload-dev.
std::vector<CompletionItem> ComposerKeyCompletion(std::string_view text, std::string_view prefix) {
  const auto doc = composer::ParseComposerDocument(text);
  const auto present = [&](std::string_view key) {
    // While the text does not parse, no key counts as present and the whole table stays on offer.
    if (!doc) return false;
    if (key == "name") return !doc->Name.Text.empty();
    if (key == "description") return !doc->Description.Text.empty();
    if (key == "type") return !doc->Type.Text.empty();
    if (key == "license") return !doc->License.Text.empty();
    // Presence is judged by content, so a require section that exists but is empty is still
    // offered.
    if (key == "require") return !doc->Require.empty();
    if (key == "require-dev") return !doc->RequireDev.empty();
    if (key == "scripts") return !doc->Scripts.empty();
    return false;
  };
  const std::string lower = base::AsciiLowerText(prefix);
  std::vector<CompletionItem> items;
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const NamedText& key = kKeys[i];
    if (present(key.label) || (!lower.empty() && !Contains(key.label, lower))) continue;
    items.push_back(Item(key.label, kPropertyKind, key.detail, Sort(kSortFormat, i)));
  }
  return items;
}

// Each key has its own matching rule. A type must start with the prefix, case included. A license
// may contain it anywhere in either case, so "gpl" finds the LGPL entries as well. Stabilities are
// listed whatever was typed, and other keys give nothing.
std::vector<CompletionItem> ComposerValueCompletion(std::string_view key, std::string_view prefix) {
  std::vector<CompletionItem> items;
  const auto add = [&](std::string_view value, size_t i) {
    items.push_back(Item(value, kEnumMemberKind, "", Sort(kValueSortFormat, i)));
  };
  if (key == "type") {
    for (size_t i = 0; i < kTypes.size(); ++i) {
      if (StartsWith(kTypes[i], prefix)) add(kTypes[i], i);
    }
  } else if (key == "license") {
    const std::string lower = base::AsciiLowerText(prefix);
    for (size_t i = 0; i < kLicenses.size(); ++i) {
      if (Contains(base::AsciiLowerText(kLicenses[i]), lower)) add(kLicenses[i], i);
    }
  } else if (key == "minimum-stability") {
    for (size_t i = 0; i < kStabilities.size(); ++i) add(kStabilities[i], i);
  }
  return items;
}

std::vector<CompletionItem> ComposerScriptEventCompletion(std::string_view prefix) {
  const std::string lower = base::AsciiLowerText(prefix);
  std::vector<CompletionItem> items;
  for (size_t i = 0; i < kScriptEvents.size(); ++i) {
    if (!Contains(kScriptEvents[i], lower)) continue;
    items.push_back(Item(kScriptEvents[i], kKeywordKind, "", Sort(kSortFormat, i)));
  }
  return items;
}

std::vector<CompletionItem> ComposerPackageNameCompletion(const RegistryAccess& access,
                                                          std::string_view prefix) {
  std::vector<CompletionItem> items;
  // The minimum is counted in bytes, not characters. Shorter input returns before any registry
  // request is made.
  if (prefix.size() < kMinSearchBytes || access.registry == nullptr) return items;
  auto found = access.registry->SearchPackages(access.stop, prefix);
  if (!found) return items;
  for (size_t j = 0; j < found->size(); ++j) {
    const composer::PackageSearchResult& r = (*found)[j];
    // The index keeps the registry's own ranking when the client sorts by sort text.
    CompletionItem item = Item(r.name, kModuleKind, r.description, Sort(kSortFormat, j));
    if (r.abandoned) {
      // The tag marks the package as deprecated in the editor, whether or not a replacement is
      // named.
      item.tags = {kDeprecatedTag};
      // No replacement named (the registry's true, or "1").
      if (r.abandoned->empty() || *r.abandoned == "1") {
        item.detail = std::string(kAbandonedNotice) + r.description;
      } else {
        item.detail = std::string(kReplacedNoticeLead) + *r.abandoned +
                      std::string(kReplacedNoticeEnd) + r.description;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Offers a caret constraint for each distinct version, in the registry's order. The prefix narrows
// only the operator list used when the lookup fails; a registry answer without usable versions
// gives an empty list.
std::vector<CompletionItem> ComposerVersionCompletion(const RegistryAccess& access,
                                                      std::string_view package,
                                                      std::string_view prefix) {
  std::vector<CompletionItem> items;
  if (package.empty()) return items;
  const auto info = Fetch(access, package);
  if (!info) return ConstraintOperatorCompletion(prefix);
  std::set<std::string, std::less<>> seen;
  size_t count = 0;
  for (const composer::PackageVersionInfo& v : info->Versions) {
    std::string_view text = v.version;
    if (StartsWith(text, kDevBranchPrefix)) continue;
    // The set holds both the raw versions and the finished labels. After "v2.1.0" has given
    // ^2.1.0, a plain "2.1.0" passes this test but yields the same label and is dropped below.
    if (!seen.emplace(text).second) continue;
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::string label = "^" + std::string(text);
    if (seen.insert(label).second) {
      items.push_back(Item(label, kConstantKind, kCaretDetail, Sort(kSortFormat, count)));
      ++count;
    }
    // Counts items added, not versions read, so skipped branches and duplicates do not use up the
    // limit.
    if (count >= kMaxVersionItems) break;
  }
  return items;
}

std::vector<CompletionItem> ConstraintOperatorCompletion(std::string_view prefix) {
  std::vector<CompletionItem> items;
  for (size_t i = 0; i < kConstraintOperators.size(); ++i) {
    const NamedText& op = kConstraintOperators[i];
    if (!StartsWith(op.label, prefix)) continue;
    items.push_back(Item(op.label, kConstantKind, op.detail, Sort(kSortFormat, i)));
  }
  return items;
}

std::optional<std::string> ComposerHover(const RegistryAccess& access, std::string_view text,
                                         int64_t offset) {
  const composer::CursorContext at = composer::ComposerCursorContext(text, offset);
  switch (at.Kind) {
    case composer::kCursorRequireKey:
    case composer::kCursorRequireDevKey:
      // A key is read again from the text as a whole literal, because the context's partial text
      // may cover only part of the name.
      return ComposerPackageHover(access, text, offset);
    case composer::kCursorRequireValue:
    case composer::kCursorRequireDevValue:
      return ComposerVersionHover(access, at.Key);
    default:
      return std::nullopt;
  }
}

std::string StringLiteralAt(std::string_view text, int64_t offset) {
  if (offset < 0 || offset >= static_cast<int64_t>(text.size())) return {};
  int64_t open = offset;
  while (open >= 0 && text[open] != '"') --open;
  if (open < 0) return {};
  size_t end = static_cast<size_t>(open) + 1;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  // Stepping over a backslash at the very end lands one past the text. Without the clamp the
  // length would be too large; an unterminated literal gives the rest of the text. Escapes are
  // returned as written.
  end = std::min(end, text.size());
  return std::string(text.substr(open + 1, end - open - 1));
}

// Puts a backslash before each character that could act as markup, so "a_b" becomes "a\_b". Line
// breaks turn into spaces, which keeps a value from starting a heading, list or paragraph of its
// own.
std::string EscapeMarkdown(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\`*_{}[]()<>#+-.!|~&";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::string> ComposerPackageHover(const RegistryAccess& access, std::string_view text,
                                                int64_t offset) {
  const std::string name = StringLiteralAt(text, offset);
  // Registry packages are named vendor/name. Platform requirements such as php or ext-json have no
  // slash, so they get no hover and cause no request.
  if (name.empty() || name.find('/') == std::string::npos) return std::nullopt;
  const auto info = Fetch(access, name);
  if (!info) return std::nullopt;
  std::string md =
      std::string(kHoverHeading) + EscapeMarkdown(info->Name.empty() ? name : info->Name) + "\n\n";
  if (!info->Description.empty()) {
    md += EscapeMarkdown(info->Description);
    md += kHoverDescriptionEnd;
  }
  if (!info->License.empty()) {
    md += kHoverLicenseLead;
    for (size_t i = 0; i < info->License.size(); ++i) {
      if (i > 0) md += kHoverLicenseSeparator;
      md += EscapeMarkdown(info->License[i]);
    }
    md += "\n\n";
  }
  if (!info->Homepage.empty()) {
    md += kHoverHomepageLead;
    const std::string shown = EscapeMarkdown(info->Homepage);
    // The target has to stay unescaped to work as a link, hence the check. A URL that fails it is
    // shown as plain escaped text.
    md += IsHttpUrl(info->Homepage) ? "[" + shown + "](" + info->Homepage + ")" : shown;
    md += "\n\n";
  }
  if (info->Abandoned) {
    const std::string& value = *info->Abandoned;
    // An empty text, "1" and the mark all mean abandoned with no replacement named; other text is
    // taken as the replacement's name.
    if (value.empty() || value == "1" || value == kHoverAbandonedMark) {
      md += kHoverAbandoned;
    } else {
      md += std::string(kHoverReplacedLead) + EscapeMarkdown(value);
    }
    md += "\n\n";
  }
  if (!info->Versions.empty()) {
    // Takes the first entry as the latest, so it depends on the order in which the client lists
    // versions.
    md += std::string(kHoverLatestLead) + EscapeMarkdown(info->Versions.front().version) + "\n";
  }
  return md;
}

// Lists the first kHoverVersionCount versions that are not development branches, then counts the
// rest for the closing line. Branches enter neither number. A failed lookup gives no hover at all.
std::optional<std::string> ComposerVersionHover(const RegistryAccess& access,
                                                std::string_view package) {
  if (package.empty()) return std::nullopt;
  const auto info = Fetch(access, package);
  if (!info) return std::nullopt;
  std::string md = std::string(kHoverHeading) + EscapeMarkdown(package) +
                   std::string(kHoverVersionsLead) + "\n\n";
  size_t listed = 0;
  size_t after = 0;  // listable versions past the last one shown
  for (const composer::PackageVersionInfo& v : info->Versions) {
    if (StartsWith(v.version, kDevBranchPrefix)) continue;
    if (listed < kHoverVersionCount) {
      md += std::string(kHoverVersionLine) + EscapeMarkdown(v.version) + "\n";
      ++listed;
    } else {
      ++after;
    }
  }
  if (listed == kHoverVersionCount) {
    md += std::string(kHoverMoreLead) + std::to_string(after) + std::string(kHoverMoreEnd) + "\n";
  }
  return md;
}

std::vector<CodeLens> ComposerCodeLenses(std::string_view uri) {
  std::vector<CodeLens> lenses;
  // Each table row fills the command's first two fields, and the manifest's URI is its single
  // argument, which tells the command which file to work on.
  for (const NamedText& lens : kManifestLenses) {
    CodeLens l;
    l.command = Command{std::string(lens.label),
                        std::string(lens.detail),
                        {boost::json::value(boost::json::string(uri))}};
    lenses.push_back(std::move(l));
  }
  return lenses;
}

// Builds one fix for each invalid-constraint diagnostic passed in. These are recognised by source
// and message text, so rewording that message without changing kInvalidConstraintLead makes the
// fix disappear.
std::vector<CodeAction> ComposerCodeActions(std::string_view uri,
                                            const std::vector<Diagnostic>& diagnostics) {
  std::vector<CodeAction> actions;
  for (const Diagnostic& d : diagnostics) {
    if (d.source != diagnostics::kComposerSource || !Contains(d.message, kInvalidConstraintLead)) {
      continue;
    }
    CodeAction action;
    action.title = std::string(kAnyVersionTitle);
    action.kind = std::string(kQuickFixKind);
    action.diagnostics = {d};
    WorkspaceEdit edit;
    // Replaces the diagnostic's whole range, which therefore has to cover exactly the text that
    // kAnyVersionText stands in for.
    edit.changes[std::string(uri)] = std::vector<TextEdit>{{d.range, std::string(kAnyVersionText)}};
    action.edit = std::move(edit);
    actions.push_back(std::move(action));
  }
  return actions;
}

}  // namespace phpq::lsp::formatting
