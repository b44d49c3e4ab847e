#pragma once

// The two records every formatting run takes: FormatOptions (the PHP layout)
// and FormatSettings (indentation, line ending, the post-pass switches, the
// HTML, CSS and JavaScript settings), with their defaults.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::format {

// The layout fields in declaration order: S string, I integer, B boolean,
// O optional boolean. The JSON key of the `layout` block is the field name.
#define PHPQ_FORMAT_OPTION_FIELDS(S, I, B, O) \
  S(arrays)                                   \
  S(parameters)                               \
  S(arguments)                                \
  S(matchArms)                                \
  S(ifSyntax)                                 \
  S(foreachSyntax)                            \
  S(forSyntax)                                \
  S(whileSyntax)                              \
  S(switchSyntax)                             \
  I(maxInlineWidth)                           \
  S(spaceAfterCast)                           \
  S(shortArraySyntax)                         \
  S(trailingCommaMultilineArrays)             \
  S(trailingCommaMultilineArgs)               \
  S(spaceBeforeDeclParens)                    \
  S(spacesInsideDeclParens)                   \
  S(spaceBeforeCallParens)                    \
  S(spacesInsideCallParens)                   \
  S(spaceBeforeCFParens)                      \
  S(spacesInsideCFParens)                     \
  S(spaceAfterComma)                          \
  S(classBracePosition)                       \
  S(functionBracePosition)                    \
  S(namespaceBracePosition)                   \
  S(controlFlowBracePosition)                 \
  S(tryCatchBracePosition)                    \
  B(catchFinallyOnNewLine)                    \
  O(indentSwitchCase)                         \
  B(elseOnNewLine)                            \
  S(returnTypePosition)                       \
  B(spaceBeforeReturnTypeColon)               \
  S(emptyBodyPosition)                        \
  B(functionKeepBraceWithClosingParen)        \
  S(spaceAfterDoubleSlash)                    \
  S(maxConsecutiveBlankLines)

// A default-constructed record is empty (as a configured block reads before
// its keys are laid in); ServerDefaultFormatOptions holds the defaults.
struct FormatOptions {
#define PHPQ_S(name) std::string name;
#define PHPQ_I(name) int64_t name = 0;
#define PHPQ_B(name) bool name = false;
#define PHPQ_O(name) std::optional<bool> name;
  PHPQ_FORMAT_OPTION_FIELDS(PHPQ_S, PHPQ_I, PHPQ_B, PHPQ_O)
#undef PHPQ_S
#undef PHPQ_I
#undef PHPQ_B
#undef PHPQ_O
  bool operator==(const FormatOptions&) const = default;
};

// The layout when the configuration gives none, and under every key that a
// given block leaves empty.
const FormatOptions& ServerDefaultFormatOptions();

// Fills the empty fields that have a normalised default, makes a
// maxInlineWidth of 0 or less 80 and an absent indentSwitchCase true.
FormatOptions& NormalizeFormatOptions(FormatOptions& options);

// The `html` block of the configuration or of an HTML request.
struct HtmlFormatOptions {
  std::optional<bool> enable;
  std::vector<std::string> unformatted;
  std::vector<std::string> contentUnformatted;
  std::vector<std::string> extraLiners;
  std::optional<bool> indentHandlebars;
  std::optional<bool> indentInnerHtml;
  std::optional<int64_t> maxPreserveNewLines;
  std::optional<bool> preserveNewLines;
  std::optional<bool> templating;
  std::optional<std::string> unformattedContentDelimiter;
  std::optional<std::string> wrapAttributes;
  std::optional<int64_t> wrapAttributesIndentSize;
  std::optional<int64_t> wrapLineLength;
  std::vector<std::string> nonIndentingTags;
  bool operator==(const HtmlFormatOptions&) const = default;
};

// The `js` keys other than `enable`, in key order, with the settings field
// each fills.
#define PHPQ_JS_OPTION_FIELDS(X)                                                          \
  X(indentSwitchCase, JsIndentSwitchCase)                                                 \
  X(insertSpaceAfterCommaDelimiter, JsInsertSpaceAfterCommaDelimiter)                     \
  X(insertSpaceAfterConstructor, JsInsertSpaceAfterConstructor)                           \
  X(insertSpaceAfterSemicolonInForStatements, JsInsertSpaceAfterSemicolonInForStatements) \
  X(insertSpaceBeforeAndAfterBinaryOperators, JsInsertSpaceBeforeAndAfterBinaryOperators) \
  X(insertSpaceAfterKeywordsInControlFlowStatements,                                      \
    JsInsertSpaceAfterKeywordsInControlFlowStatements)                                    \
  X(insertSpaceAfterFunctionKeywordForAnonymousFunctions,                                 \
    JsInsertSpaceAfterFunctionKeywordForAnonymousFunctions)                               \
  X(insertSpaceBeforeFunctionParenthesis, JsInsertSpaceBeforeFunctionParenthesis)         \
  X(insertSpaceAfterOpeningAndBeforeClosingNonemptyParenthesis,                           \
    JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyParenthesis)                         \
  X(insertSpaceAfterOpeningAndBeforeClosingNonemptyBrackets,                              \
    JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBrackets)                            \
  X(insertSpaceAfterOpeningAndBeforeClosingNonemptyBraces,                                \
    JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces)                              \
  X(insertSpaceAfterOpeningAndBeforeClosingEmptyBraces,                                   \
    JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces)                                 \
  X(insertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces,                          \
    JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces)                        \
  X(placeOpenBraceOnNewLineForFunctions, JsPlaceOpenBraceOnNewLineForFunctions)           \
  X(placeOpenBraceOnNewLineForControlBlocks, JsPlaceOpenBraceOnNewLineForControlBlocks)

struct JsFormatOptions {
  std::optional<bool> enable;
#define PHPQ_X(key, field) std::optional<bool> key;
  PHPQ_JS_OPTION_FIELDS(PHPQ_X)
#undef PHPQ_X
  bool operator==(const JsFormatOptions&) const = default;
};

struct CssFormatOptions {
  std::optional<bool> enable;
  std::optional<std::string> braceStyle;
  std::optional<bool> preserveNewLines;
  std::optional<int64_t> maxPreserveNewLines;
  std::optional<bool> newlineBetweenRules;
  std::optional<bool> newlineBetweenSelectors;
  std::optional<bool> spaceAroundSelectorSeparator;
  bool operator==(const CssFormatOptions&) const = default;
};

// The eight switches of the post-pass's alignment steps, in key order.
inline constexpr std::array<std::string_view, 8> kAlignKeys = {
    "alignConsecutiveInlineComments",
    "alignVariableAssignments",
    "alignArrayArrows",
    "alignMatchArrows",
    "alignPropertyHooks",
    "alignCSSDeclarations",
    "alignJSObjectProperties",
    "alignJSVariableAssignments",
};

}  // namespace phpq::format
