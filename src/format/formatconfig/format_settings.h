#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/pool.h"
#include "format/formatconfig/format_options.h"
#include "format/textbuf/pools.h"

namespace phpq::format {

// Every value field of FormatSettings; a default-constructed one is the
// template (DefaultFormatSettings) that new and released records hold.
struct FormatSettingsValues {
  int64_t IndentSize = 4;
  bool InsertSpaces = true;
  int64_t TabWidth = 4;
  std::string LineEnding;  // empty: no setting; else "\n" or "\r\n"
  bool InsertFinalNewline = true;
  bool TrimTrailingWhitespace = false;
  bool alignConsecutiveInlineComments = true;
  bool alignVariableAssignments = true;
  bool alignArrayArrows = true;
  bool alignMatchArrows = true;
  bool alignPropertyHooks = true;
  bool alignCSSDeclarations = true;
  bool alignJSObjectProperties = true;
  bool alignJSVariableAssignments = true;
  bool JsEnabled = true;
  bool CssEnabled = true;
  std::optional<std::string> CssBraceStyle;
  std::optional<bool> CssPreserveNewLines;
  std::optional<int64_t> CssMaxPreserveNewLines;
  std::optional<bool> CssNewlineBetweenRules;
  std::optional<bool> CssNewlineBetweenSelectors;
  std::optional<bool> CssSpaceAroundSelectorSeparator;
  std::optional<bool> JsIndentSwitchCase;
  std::optional<bool> JsInsertSpaceAfterCommaDelimiter;
  std::optional<bool> JsInsertSpaceAfterConstructor;
  std::optional<bool> JsInsertSpaceAfterSemicolonInForStatements = true;
  std::optional<bool> JsInsertSpaceBeforeAndAfterBinaryOperators = true;
  std::optional<bool> JsInsertSpaceAfterKeywordsInControlFlowStatements = true;
  std::optional<bool> JsInsertSpaceAfterFunctionKeywordForAnonymousFunctions = true;
  std::optional<bool> JsInsertSpaceBeforeFunctionParenthesis;
  std::optional<bool> JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyParenthesis;
  std::optional<bool> JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBrackets;
  std::optional<bool> JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces = true;
  std::optional<bool> JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces = true;
  std::optional<bool> JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces;
  std::optional<bool> JsPlaceOpenBraceOnNewLineForFunctions;
  std::optional<bool> JsPlaceOpenBraceOnNewLineForControlBlocks;
  bool ShortOpenTags = false;
  bool HtmlEnabled = true;
  bool HtmlIndentInnerHtml = false;
  std::optional<bool> HtmlIndentHandlebars;
  std::optional<int64_t> HtmlMaxPreserveNewLines;
  std::optional<bool> HtmlPreserveNewLines;
  std::optional<bool> HtmlTemplating = true;
  uint8_t TemplateKind = 0;
  std::optional<std::string> HtmlUnformattedContentDelimiter;
  std::optional<std::string> HtmlWrapAttributes = std::string("auto");
  std::optional<int64_t> HtmlWrapAttributesIndentSize;
  std::optional<int64_t> HtmlWrapLineLength;

  bool operator==(const FormatSettingsValues&) const = default;
};

// The alignment switches of a record in kAlignKeys order.
std::array<bool*, 8> AlignSwitches(FormatSettingsValues& values);

// The general settings of one formatting run. Between acquire and release
// the four request sets exist; the two caches are filled lazily by the HTML
// formatter and go back to the set pool with the record.
struct FormatSettings : FormatSettingsValues {
  std::unique_ptr<NameSet> HtmlExtraLiners;
  std::unique_ptr<NameSet> HtmlUnformatted;
  std::unique_ptr<NameSet> HtmlContentUnformatted;
  std::unique_ptr<NameSet> HtmlNonIndentingTags;
  std::unique_ptr<NameSet> UnformattedTagCache;
  std::unique_ptr<NameSet> NonIndentingTagCache;
};

const FormatSettingsValues& DefaultFormatSettings();

// A record on loan from the record pool: releasing it (destruction) returns
// its sets to the set pool and resets it to the template.
using FormatSettingsLease = base::Pool<FormatSettings>::Lease;

// Sets sized for 8 names, kept while they have at most 64 slots; the HTML
// formatter takes its cache sets from here too.
SetPool& FormatSettingsSetPool();

FormatSettingsLease AcquireFormatOptions();
void ReleaseFormatOptions(FormatSettingsLease& settings);

}  // namespace phpq::format
