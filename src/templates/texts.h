#pragma once

// Fixed texts of the template engine's vocabulary. The scans, the messages,
// the catalogue and the registered entries all take them from here, so that
// a tag the catalogue shows is a tag the scans read.

#include <string_view>

#include "symbols/names.h"

namespace phpq::templates {

// Delimiters: each opener is closed by its own two-character closer.
inline constexpr std::string_view kTagOpener = "{%";
inline constexpr std::string_view kPrintOpener = "{{";
inline constexpr std::string_view kCommentOpener = "{#";
inline constexpr std::string_view kTagCloser = "%}";
inline constexpr std::string_view kPrintCloser = "}}";
inline constexpr std::string_view kCommentCloser = "#}";
// The print marker that sizes a W004 range on a print.
inline constexpr std::string_view kPrintMarker = kPrintOpener;
// The white-space control marker that may follow an opener or precede a
// closer.
inline constexpr char kTrimMarker = '-';

// Between loop variables and the iterated expression: "for x in items".
inline constexpr std::string_view kLoopKeyword = "in";
// A namespaced template name: "App::emails/welcome"; the same separator as
// the reference index's member keys.
inline constexpr std::string_view kNamespaceSeparator = symbols::kMemberSeparator;
// The engine's one three-character operator (spread).
inline constexpr std::string_view kThreeCharOperator = "...";
// Between an inline function's parameters and its body: "u => u.name".
inline constexpr std::string_view kArrowOperator = "=>";
// The filter pipe, and the single bar the checks accept as one too.
inline constexpr std::string_view kPipeOperator = "|>";
inline constexpr std::string_view kBarOperator = "|";
// The word of the parent call "{% @parent %}".
inline constexpr std::string_view kParentCallWord = "@parent";
// The directive that names a template's layout, and the block directive that
// a child template overrides.
inline constexpr std::string_view kExtendsWord = "extends";
inline constexpr std::string_view kBlockWord = "block";
// The variable every template sees.
inline constexpr std::string_view kContentVariable = "content";
// The variable a loop defines beside its own.
inline constexpr std::string_view kLoopVariable = "loop";

// Diagnostics.
inline constexpr std::string_view kDiagnosticSource = "tessary";
inline constexpr std::string_view kTagQuoteOpen = "{% ";
inline constexpr std::string_view kTagQuoteClose = " %}";
inline constexpr std::string_view kUnexpectedPrefix = "Unexpected {% ";
inline constexpr std::string_view kMismatchedPrefix = "Mismatched closer: {% ";
inline constexpr std::string_view kMismatchedCloses = " %} closes {% ";
inline constexpr std::string_view kMismatchedExpected = " %}, expected {% ";
inline constexpr std::string_view kUnknownDirectivePrefix = "Unknown directive: {% ";
inline constexpr std::string_view kUnclosedPrefix = "Unclosed block: {% ";
inline constexpr std::string_view kUnclosedNeeds = " %} needs {% ";
// Several fixed messages end in a blank that belongs to them.
inline constexpr std::string_view kMultipleExtendsMessage =
    "Multiple {% extends %} directives \u2014 a template can extend only one parent ";
inline constexpr std::string_view kExtendsFirstMessage =
    "{% extends %} must be the first directive in the template ";
inline constexpr std::string_view kParentOutsideBlockMessage =
    "{% @parent %} can only be used inside an overriding child block ";
inline constexpr std::string_view kParentWithoutExtendsMessage =
    "{% @parent %} can only be used in a template that extends a parent layout ";
inline constexpr std::string_view kContentOutsideBlocksMessage =
    "Content outside blocks is ignored in a template that extends a parent ";
inline constexpr std::string_view kUnknownFilterPrefix = "Unknown filter: ";
inline constexpr std::string_view kUnknownFilterSuffix = ".";
inline constexpr std::string_view kUnknownFunctionPrefix = "Unknown function: ";
inline constexpr std::string_view kUnknownFunctionSuffix = "() ";
inline constexpr std::string_view kUndefinedVariablePrefix = "Undefined variable: ";
inline constexpr std::string_view kUndefinedVariableSuffix = " ";

// Signatures: "truncate(length, ellipsis = '…')", "format(...)".
inline constexpr std::string_view kParamSeparator = ", ";
inline constexpr std::string_view kDefaultSeparator = " = ";
inline constexpr std::string_view kVariadicAfterParams = ", ...";
inline constexpr std::string_view kVariadicAlone = "...";

// Entries registered by application code.
inline constexpr std::string_view kRegisteredFilterExampleOpen = "{{ x |> ";
inline constexpr std::string_view kRegisteredFilterExampleClose = " }}";
inline constexpr std::string_view kRegisteredFunctionExampleOpen = "{{ ";
inline constexpr std::string_view kRegisteredFunctionExampleClose = "() }}";
inline constexpr std::string_view kRegisteredFilterDescription =
    "Custom filter (registered via addFilter).";
inline constexpr std::string_view kRegisteredFunctionDescription =
    "Custom function (registered via addFunction).";
inline constexpr std::string_view kRegisteredBlockDescription =
    "Custom block directive (registered via addBlock).";
inline constexpr std::string_view kBlockSyntaxOpen = "{% ";
inline constexpr std::string_view kBlockSyntaxClose = " %}";
inline constexpr std::string_view kCloserPrefix = "end";
// A class that uses this trait is an engine on which registrations are looked for.
inline constexpr std::string_view kRegistrationTrait = "Tessary\\TessaryEngineTrait";
// The engine's render methods in the order they are looked for; the last
// renders a child into a layout, which then sees the content variable.
inline constexpr std::string_view kRenderMethods[] = {"render", "display", "renderWithLayout"};
inline constexpr std::string_view kLayoutRenderMethod = "renderWithLayout";
// The method that sets an engine-wide variable.
inline constexpr std::string_view kSetVarMethod = "setVar";
// "Passed to render() in HomeController.php".
inline constexpr std::string_view kPassedToPrefix = "Passed to ";
inline constexpr std::string_view kOriginJoiner = "() in ";
inline constexpr std::string_view kLayoutContentOrigin =
    "Layout content variable (rendered child template)";
inline constexpr std::string_view kEngineWideOrigin = "Engine-wide variable (setVar)";
// The sub-directory of a project that holds its templates, when it exists.
inline constexpr std::string_view kTemplateSubdirectory = "templates";
// The default text of a parameter default that is a non-empty array.
inline constexpr std::string_view kFilledArrayDefault = "[...]";
inline constexpr std::string_view kEmptyArrayDefault = "[]";

// Comment annotations: "@var user: User" declares, "@type Pair<T> = {a: T}"
// names a type. Matched without regard to case; four and five characters.
inline constexpr std::string_view kDeclarationKeyword = "@var";
inline constexpr std::string_view kAliasKeyword = "@type";
inline constexpr std::string_view kDeclarationLabelPrefix = "var ";
inline constexpr std::string_view kDeclarationTypeSeparator = ": ";
inline constexpr std::string_view kAliasLabelPrefix = "type ";
inline constexpr std::string_view kAliasParamSeparator = ", ";
inline constexpr std::string_view kAliasTypeSeparator = " = ";
// The kinds of the keys of a type.
inline constexpr std::string_view kShapeKeyLabel = "shape key";
inline constexpr std::string_view kListKeyLabel = "list key";

// Links between templates: "{% import 'forms' as f %}",
// "{% from 'cards' import @card %}".
inline constexpr std::string_view kImportAliasKeyword = "as";
inline constexpr std::string_view kFromImportKeyword = "import";
// Template files, by suffix (compared in lower case, in this order).
inline constexpr std::string_view kTemplateSuffixes[] = {".tessary.html", ".tessary.php",
                                                         ".tessary", ".tpl"};
// Directories the template walk never enters (compared in lower case).
inline constexpr std::string_view kSkippedTemplateDirs[] = {"vendor", "node_modules", ".git"};

}  // namespace phpq::templates
