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
// A pure body is declared by a doc comment of the file itself.
inline constexpr std::string_view kPureProbe = "pure";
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
// What the removal fix matches of an unused-import report.
inline constexpr std::string_view kUnusedImportPrefix = "Import '";
// Unused private members: member word, name (properties with "$"),
// qualifier; the fix reads the prefix, word, suffix and name up to "'".
inline constexpr std::string_view kUnusedPrivateMemberMessage = "Private %s '%s' is %s";
inline constexpr std::string_view kUnusedPrivateMemberPrefix = "Private ";
inline constexpr std::string_view kUnusedPrivateMemberSuffix = " '";
inline constexpr std::string_view kMemberMethodWord = "method";
inline constexpr std::string_view kMemberPropertyWord = "property";
inline constexpr std::string_view kNeverUsedQualifier = "never used";
inline constexpr std::string_view kNeverReadQualifier = "never read";
inline constexpr std::string_view kNeverWrittenQualifier = "never written";
// A reference spelled otherwise than the file's namespace and imports call
// for: "'written' can be written as 'replacement'".
inline constexpr std::string_view kNameSpellingMessage = "'%s' can be written as '%s'";
inline constexpr std::string_view kNameSpellingPhrase = "' can be written as '";

// Name resolution and the undefined-name checks.
inline constexpr std::string_view kUndefinedClass = "UndefinedClass";
inline constexpr std::string_view kUndefinedFunction = "UndefinedFunction";
inline constexpr std::string_view kUndefinedConstant = "UndefinedConstant";
inline constexpr std::string_view kNewOnBuiltinType = "NewOnBuiltinType";
inline constexpr std::string_view kAbstractInstantiation = "AbstractInstantiation";
// Kind word, name.
inline constexpr std::string_view kUndefinedClassMessage = "Undefined %s '%s'";
// What the import fix matches of an undefined-class report: "Undefined ",
// one of the kind words below, " '".
inline constexpr std::string_view kUndefinedClassPrefix = "Undefined ";
inline constexpr std::string_view kUndefinedNameQuote = " '";
// The name as written.
inline constexpr std::string_view kClassNameNotImportedMessage =
    "'%s' is not imported here: %s::class names a class of the global namespace";
inline constexpr std::string_view kUndefinedFunctionMessage = "Call to undefined function %s()";
inline constexpr std::string_view kUndefinedConstantMessage = "Undefined constant '%s'";
inline constexpr std::string_view kNewOnBuiltinTypeMessage = "Cannot use 'new' on built-in type %s";
inline constexpr std::string_view kAbstractInstantiationMessage =
    "Cannot instantiate abstract class %s";
// The kind words of class references.
inline constexpr std::string_view kKindClass = "class";
inline constexpr std::string_view kKindInterface = "interface";
inline constexpr std::string_view kKindTrait = "trait";
inline constexpr std::string_view kKindEnum = "enum";
// Type keywords that are never class names, besides self, static, parent,
// void, mixed and never.
inline constexpr std::array<std::string_view, 11> kBuiltinTypeKeywords = {
    "int",      "float",  "bool", "string", "array", "callable",
    "iterable", "object", "null", "false",  "true"};
inline constexpr std::array<std::string_view, 6> kNeverClassWords = {"self", "static", "parent",
                                                                     "void", "mixed",  "never"};
// Attribute classes PHP itself declares, lower case.
inline constexpr std::array<std::string_view, 6> kBuiltinAttributeClasses = {
    "allowdynamicproperties", "deprecated", "sensitiveparameter", "override", "attribute",
    "returntypewillchange"};
// Existence tests of class-likes, and of members by their class.
inline constexpr std::array<std::string_view, 4> kClassGuardFunctions = {
    "class_exists", "interface_exists", "trait_exists", "enum_exists"};
inline constexpr std::string_view kMemberGuardFunction = "method_exists";
inline constexpr std::string_view kConstantGuardFunction = "defined";
// Constants that are never undefined, and the pipe's placeholder.
inline constexpr std::array<std::string_view, 3> kAlwaysDefinedConstants = {"null", "true",
                                                                            "false"};
inline constexpr std::string_view kPipePlaceholder = "_";

// Lookups.
inline constexpr std::string_view kDynamicObjectClass = "stdClass";

// Imports, aliases and reserved names.
inline constexpr std::string_view kConstAliasConflict = "ConstAliasConflict";
inline constexpr std::string_view kReservedFunctionName = "ReservedFunctionName";
inline constexpr std::string_view kReservedClassName = "ReservedClassName";
// Constant, imported class; then constant, constant.
inline constexpr std::string_view kConstAliasConflictMessage =
    "Constant %s has the name of the class import %s";
inline constexpr std::string_view kConstAliasConflictHint =
    ": a plain %s here means the class, write namespace\\%s for the constant";
inline constexpr std::string_view kReservedFunctionNameMessage =
    "Cannot use '%s' as a function name: it is reserved";
// Name, kind word.
inline constexpr std::string_view kReservedClassNameMessage =
    "Cannot use '%s' as %s name: it is reserved";
// The words besides int, bool, array, float, string and callable that
// cannot be instantiated.
inline constexpr std::array<std::string_view, 3> kFurtherBuiltinTypeWords = {"null", "false",
                                                                             "true"};

// Goto labels.
inline constexpr std::string_view kGotoLabelUndefined = "GotoLabelUndefined";
inline constexpr std::string_view kGotoCrossesBoundary = "GotoCrossesBoundary";
inline constexpr std::string_view kGotoLabelUndefinedMessage = "'goto' to undefined label '%s'";
inline constexpr std::string_view kGotoCrossesBoundaryMessage =
    "'goto' into loop or switch statement is disallowed (label '%s')";

// PSR-4 file names.
inline constexpr std::string_view kPsr4ClassName = "Psr4ClassName";
inline constexpr std::string_view kSourceFileExtension = ".php";
// Declared name, the file's base name.
inline constexpr std::string_view kPsr4ClassNameMessage =
    "Class %s does not match the file name %s (PSR-4)";

// Language-version rules.
inline constexpr std::string_view kRemovedUsage = "RemovedUsage";
inline constexpr std::string_view kDeprecatedUsage = "DeprecatedUsage";
inline constexpr std::string_view kVersionRequirement = "VersionRequirement";
// Name, removed in, project version.
inline constexpr std::string_view kRemovedUsageMessage =
    "%s was removed in PHP %s (the project targets PHP %s)";
inline constexpr std::string_view kDeprecatedMessage = "%s is deprecated";
// Name, the deprecation text.
inline constexpr std::string_view kDeprecatedBuiltinMessage = "%s is deprecated since PHP %s";
inline constexpr std::string_view kDeprecatedReasonMessage = "%s is deprecated: %s";
inline constexpr std::string_view kDeprecatedVersionedMessage = "%s is deprecated since %s";
// Name, since, project version.
inline constexpr std::string_view kVersionRequirementMessage =
    "%s is only available from PHP %s (the project targets PHP %s)";

// Doc comments.
inline constexpr std::string_view kDocUndefinedClassMessage = "Undefined class '%s' in @var";
inline constexpr std::array<std::string_view, 17> kDocBuiltinTypeWords = {
    "int",   "bool",  "null",   "true",   "void",   "self",   "array",    "false",   "float",
    "mixed", "never", "object", "parent", "static", "string", "callable", "iterable"};

// Class hierarchy: methods whose signatures are not compared.
inline constexpr std::array<std::string_view, 2> kOverrideSkippedMethods = {"__construct",
                                                                            "__destruct"};

// Members: methods, properties and class constants.
inline constexpr std::string_view kUndefinedMethod = "UndefinedMethod";
inline constexpr std::string_view kUndefinedProperty = "UndefinedProperty";
inline constexpr std::string_view kStaticMethodViaInstance = "StaticMethodViaInstance";
// Class or receiver class list, member name.
inline constexpr std::string_view kUndefinedClassConstantMessage =
    "Undefined class constant %s::%s";
inline constexpr std::string_view kUndefinedStaticPropertyMessage =
    "Undefined static property %s::$%s";
inline constexpr std::string_view kUndefinedMethodMessage = "Undefined method %s::%s()";
// Method name, the receiver's type.
inline constexpr std::string_view kMethodNotFoundMessage = "Method '%s' not found in %s";
inline constexpr std::string_view kStaticMethodViaInstanceMessage =
    "Static method %s::%s() called via instance";
inline constexpr std::string_view kDynamicPropertyMessage = "Dynamic property %s::$%s";
inline constexpr std::string_view kUndefinedPropertyMessage = "Undefined property %s::$%s";
inline constexpr std::string_view kCallMagicMethod = "__call";
inline constexpr std::string_view kCallStaticMagicMethod = "__callStatic";
inline constexpr std::string_view kGetMagicMethod = "__get";
// Methods every enum has, lower case.
inline constexpr std::array<std::string_view, 3> kEnumMethods = {"from", "tryfrom", "cases"};
// The first version whose undefined property is no longer a dynamic one.
inline constexpr std::string_view kDynamicPropertyDeprecatedSince = "8.2";

// Call arguments.
inline constexpr std::string_view kPositionalAfterNamed = "PositionalAfterNamed";
inline constexpr std::string_view kUnknownNamedParam = "UnknownNamedParam";
inline constexpr std::string_view kNamedParamOverwrite = "NamedParamOverwrite";
inline constexpr std::string_view kMissingRequiredParams = "MissingRequiredParams";
inline constexpr std::string_view kTooManyArgs = "TooManyArgs";
// Callee.
inline constexpr std::string_view kPositionalAfterNamedMessage =
    "Cannot use a positional argument after a named argument in the call to %s()";
// Argument name, callee.
inline constexpr std::string_view kUnknownNamedParamMessage =
    "Unknown named parameter $%s in the call to %s()";
inline constexpr std::string_view kNamedParamOverwriteMessage =
    "Named parameter $%s overwrites a previous argument in the call to %s()";
// Callee, arguments passed, callee kind word, required count.
inline constexpr std::string_view kTooFewArgumentsMessage =
    "Too few arguments to %s(): %s passed, and the %s requires at least %s";
// Callee, the missing parameters.
inline constexpr std::string_view kMissingParametersMessage =
    "Too few arguments to %s(): no value for %s";
// Callee, parameters, arguments passed.
inline constexpr std::string_view kTooManyArgsMessage =
    "%s() takes %s arguments, but %s are passed";
inline constexpr std::string_view kMethodWord = "method";
inline constexpr std::string_view kFunctionWord = "function";
inline constexpr std::string_view kMissingParameterSeparator = ", ";

// Variables.
inline constexpr std::string_view kUndefinedVariable = "UndefinedVariable";
inline constexpr std::string_view kUndefinedVariableMay = "UndefinedVariableMay";
inline constexpr std::string_view kBranchUndefined = "BranchUndefined";
inline constexpr std::string_view kUnusedVariable = "UnusedVariable";
inline constexpr std::string_view kUnusedParameter = "UnusedParameter";
// The variable name without "$".
inline constexpr std::string_view kUndefinedVariableMessage = "Undefined variable $%s";
inline constexpr std::string_view kUndefinedVariableMayMessage =
    "Variable $%s might not be defined";
// The name parts of the two messages above.
inline constexpr std::string_view kUndefinedVariablePrefix = "Undefined variable $";
inline constexpr std::string_view kUndefinedVariableMayPrefix = "Variable $";
inline constexpr std::string_view kUndefinedVariableMaySeparator = " might not be defined";
inline constexpr std::string_view kBranchUndefinedMessage =
    "Global variable $%s is never defined in the project";
inline constexpr std::string_view kUnusedVariableMessage =
    "Variable $%s is assigned but never used";
inline constexpr std::string_view kUnusedParameterMessage = "Parameter $%s is never used";
inline constexpr std::string_view kThisVariableName = "this";
inline constexpr std::string_view kUnusedPlaceholderName = "_";
inline constexpr std::string_view kGlobalWritesKeyPrefix = "$";
// Variables PHP defines in every scope.
inline constexpr std::array<std::string_view, 13> kSuperglobals = {
    "_GET",        "_POST", "_SERVER", "_SESSION", "_COOKIE", "_REQUEST",
    "_FILES",      "_ENV",  "GLOBALS", "argv",     "argc",    "http_response_header",
    "php_errormsg"};

}  // namespace phpq::inspect::texts
