#pragma once

// The fixed texts of the template documents and Composer manifests that the
// formatting front serves: suffixes and names, sort-text formats, the
// completion and hover wording, the lens titles and the command ids the
// editor extension runs (it must use the same ids).

#include <array>
#include <chrono>
#include <string_view>

namespace phpq::lsp::formatting {

// Template documents.
// Diagnostics of an edited template wait this long after the last change.
inline constexpr std::chrono::milliseconds kTemplateDiagnosticsDelay{250};
inline constexpr std::string_view kTemplateHandlerReady =
    "phpQ tessary diagnostics handler initialized";

// Template completion.
// Dropped after "{%" before the typed tag: blanks and the trim marker.
inline constexpr std::string_view kTagSeparators = " \t\r\n-";
inline constexpr std::string_view kClosingTagDetail = "Closing tag for {%";
inline constexpr std::string_view kClosingTagDetailEnd = " %}";
inline constexpr std::string_view kClosingTagDocOpen = "{% ";
inline constexpr std::string_view kClosingTagDocEnd = " %}";
inline constexpr std::string_view kVariableDetailSeparator = ": ";
inline constexpr std::string_view kMemberDetailSeparator = " ";

// Template hover: the signature, syntax or name in a code block, the prose
// after it.
inline constexpr std::string_view kTemplateHoverCodeOpen = "```tessary\n";
inline constexpr std::string_view kTemplateHoverCodeClose = "\n```\n\n";
inline constexpr std::string_view kTemplateHoverExampleOpen = "\n\n**Example:**\n```tessary\n";
inline constexpr std::string_view kTemplateHoverExampleClose = "\n```";
inline constexpr std::string_view kTemplateHoverTypeSeparator = ": ";
inline constexpr std::string_view kTemplateHoverUnknownOrigin = "Origin unknown";
inline constexpr std::string_view kTemplateHoverCloserLead = "\n\nClosed by `{% ";
inline constexpr std::string_view kTemplateHoverCloserEnd = " %}`";
inline constexpr std::string_view kTemplateHoverBranchLead = "\n\nBranches: `";

// Template rename refusals (never shown to the editor).
inline constexpr std::string_view kEmptyNameError = "the new name is empty";
inline constexpr std::string_view kBadFirstByteError =
    "the new name must begin with a letter or \"_\"";
inline constexpr std::string_view kBadByteError =
    "the new name may hold only letters, digits and \"_\"";
inline constexpr std::string_view kTemplateRenameRefusal = "No template name at this position";

// Composer manifests.
inline constexpr std::string_view kManifestName = "composer.json";
inline constexpr std::string_view kDevBranchPrefix = "dev-";
// Sort texts: value items "%02d", the others by this zero-padded format.
inline constexpr const char* kValueSortFormat = "%02d";
inline constexpr const char* kSortFormat = "%04d";
inline constexpr std::string_view kCaretDetail = "Caret version range";
inline constexpr std::string_view kAbandonedNotice = "[abandoned] ";
inline constexpr std::string_view kReplacedNoticeLead = "[abandoned, use ";
inline constexpr std::string_view kReplacedNoticeEnd = "] ";
inline constexpr size_t kMaxVersionItems = 20;
inline constexpr size_t kHoverVersionCount = 10;
inline constexpr size_t kMinSearchBytes = 2;

struct NamedText {
  std::string_view label;
  std::string_view detail;
};

// The constraint operators; the three open ones are ">=", "<" and "!=".
inline constexpr std::array<NamedText, 6> kConstraintOperators = {{
    {"^", "Caret: compatible releases up to the next major version"},
    {"~", "Tilde: releases up to the next minor version"},
    {">=", "At least this version"},
    {"*", "Any version"},
    {"<", "Below this version"},
    {"!=", "Any version but this one"},
}};

// Hover wording.
inline constexpr std::string_view kHoverHeading = "### ";
inline constexpr std::string_view kHoverDescriptionEnd = "\n\n";
inline constexpr std::string_view kHoverLicenseLead = "**License:** ";
inline constexpr std::string_view kHoverLicenseSeparator = ", ";
inline constexpr std::string_view kHoverHomepageLead = "**Homepage:** ";
inline constexpr std::string_view kHoverAbandonedMark = "true";
inline constexpr std::string_view kHoverAbandoned = "**Abandoned**";
inline constexpr std::string_view kHoverReplacedLead = "**Abandoned**, use ";
inline constexpr std::string_view kHoverLatestLead = "**Latest:** ";
inline constexpr std::string_view kHoverVersionsLead = " versions";
inline constexpr std::string_view kHoverVersionLine = "- ";
inline constexpr std::string_view kHoverMoreLead = "\n(";
inline constexpr std::string_view kHoverMoreEnd = " more versions)";

// The four lenses at the top of a manifest: title and command id.
inline constexpr std::array<NamedText, 4> kManifestLenses = {{
    {"Composer: install", "phpQuenrix.composerInstall"},
    {"Composer: update", "phpQuenrix.composerUpdate"},
    {"Composer: validate", "phpQuenrix.composerValidate"},
    {"Composer: dump autoload", "phpQuenrix.composerDumpAutoload"},
}};

// The quick fix of an invalid version constraint; the diagnostic's message
// begins with kInvalidConstraintLead (composer diagnostics).
inline constexpr std::string_view kInvalidConstraintLead = "Invalid version constraint: ";
inline constexpr std::string_view kAnyVersionTitle = "Replace with \"*\" (any version)";
inline constexpr std::string_view kAnyVersionText = "\"*\"";
inline constexpr std::string_view kQuickFixKind = "quickfix";

}  // namespace phpq::lsp::formatting
