#pragma once

// The fixed texts of the inspections: messages, tag and probe words, the
// names of PHP constructs the checks compare with. One place, so that
// checks, tests and tools agree.

#include <array>
#include <string_view>

namespace phpq::inspect::texts {

// Levels and severities.
inline constexpr std::string_view kLevelMaxText = "max";
inline constexpr std::string_view kSeverityError = "error";
inline constexpr std::string_view kSeverityWarning = "warning";
inline constexpr std::string_view kSeverityInfo = "info";
inline constexpr std::string_view kSeverityInformation = "information";
inline constexpr std::string_view kSeverityHint = "hint";

// Suppression comments.
inline constexpr std::string_view kPhpstanIgnoreNextLine = "@phpstan-ignore-next-line";
inline constexpr std::string_view kPhpstanIgnoreLine = "@phpstan-ignore-line";
inline constexpr std::string_view kPhpstanIgnore = "@phpstan-ignore";
inline constexpr std::string_view kPsalmSuppress = "@psalm-suppress";
// The IDE's family: `/** @noinspection X */` and `//noinspection X`.
inline constexpr std::string_view kNoInspectionTag = "@noinspection";
inline constexpr std::string_view kNoInspectionLineTag = "//noinspection";
inline constexpr std::string_view kNoInspectionWord = "noinspection";
// The quick filter before any comment is parsed.
inline constexpr std::array<std::string_view, 3> kSuppressionProbes = {
    "@phpstan-ignore", "@psalm-suppress", "noinspection"};
// Names every code.
inline constexpr std::string_view kAllCodes = "all";
// Comment markers and the characters trimmed around a tag line.
inline constexpr std::string_view kLineCommentOpener = "//";
inline constexpr std::string_view kHashCommentOpener = "#";
inline constexpr std::string_view kDocCommentOpener = "/**";
inline constexpr std::string_view kBlockCommentOpener = "/*";
inline constexpr std::string_view kBlockCommentCloser = "*/";
inline constexpr std::string_view kTrimAfterOpener = " \t";
inline constexpr std::string_view kTrimBeforeTag = " \t*";
inline constexpr std::string_view kTrimRight = " \t\r";
// A reason after the code list: `X (why)`, `X -- why`.
inline constexpr std::string_view kReasonSeparator = "(";
inline constexpr std::string_view kSecondReasonSeparator = "--";

// Probes of the run: a pre-pass runs only when the folded text holds one.
inline constexpr std::string_view kFunctionGuardProbe = "_exists";
inline constexpr std::array<std::string_view, 4> kClassGuardProbes = {
    "class_exists", "interface_exists", "trait_exists", "enum_exists"};
inline constexpr std::string_view kConstantGuardProbe = "defined";
// method_exists and property_exists, and the constructs that never warn on
// a missing property.
inline constexpr std::array<std::string_view, 5> kMemberGuardProbes = {"_exists", "isset", "empty",
                                                                       "unset", "??"};
// The next-sibling map serves the by-reference foreach check.
inline constexpr std::string_view kNextSiblingProbe = "&";

// Names of PHP constructs.
inline constexpr std::string_view kClosureClass = "Closure";
inline constexpr std::string_view kStaticRebindMethod = "bind";
inline constexpr std::string_view kInstanceRebindMethod = "bindTo";
inline constexpr std::string_view kNullConstant = "null";
inline constexpr std::string_view kClassStringType = "class-string";
inline constexpr std::string_view kClassKeyword = "class";
inline constexpr std::string_view kUseFunctionKind = "function";
inline constexpr std::string_view kUseConstKind = "const";
inline constexpr std::string_view kClassAliasFunction = "class_alias";
inline constexpr std::string_view kConstructorName = "__construct";
inline constexpr std::string_view kParentKeyword = "parent";
inline constexpr std::string_view kSelfKeyword = "self";
inline constexpr std::string_view kStaticKeyword = "static";

// Codes this spine files itself.
inline constexpr std::string_view kTraitNestedInFunction = "TraitNestedInFunction";
inline constexpr std::string_view kInterfaceNestedInFunction = "InterfaceNestedInFunction";
inline constexpr std::string_view kEnumNestedInFunction = "EnumNestedInFunction";
inline constexpr std::string_view kClassNestedInClosure = "ClassNestedInClosure";
inline constexpr std::string_view kSelfStaticOutsideClass = "SelfStaticOutsideClass";
inline constexpr std::string_view kUseAliasConflict = "UseAliasConflict";
inline constexpr std::string_view kUnusedImport = "UnusedImport";
inline constexpr std::string_view kForeachByRefUnset = "ForeachByRefUnset";

// Messages; %s as in printf, filled in order.
inline constexpr std::string_view kTraitNestedMessage = "Trait declarations may not be nested";
inline constexpr std::string_view kInterfaceNestedMessage =
    "Interface declarations may not be nested";
inline constexpr std::string_view kEnumNestedMessage = "Enum declarations may not be nested";
inline constexpr std::string_view kClassNestedMessage =
    "Class declarations may not be nested inside closures";
inline constexpr std::string_view kKeywordOutsideClassMessage =
    "Cannot use %s outside of a class context";
inline constexpr std::string_view kParentOutsideClassMessage =
    "Cannot use parent:: outside of a class context";
inline constexpr std::string_view kStaticKeywordOutsideClassMessage =
    "Cannot use %s:: outside of a class context";
// Imported name, alias, the name the alias had.
inline constexpr std::string_view kUseAliasConflictMessage =
    "Cannot use %s as %s because the name is already in use for %s";
inline constexpr std::string_view kUnusedImportMessage = "Import '%s' is never used";

}  // namespace phpq::inspect::texts
