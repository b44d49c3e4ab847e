/*
 * Supplies the wording of the flow checks as compile-time string views, so nothing here runs or
 * allocates. The views point at string literals, which live as long as the program, and inline
 * constexpr lets several source files include them without clashing definitions. A check pairs a
 * code, which identifies the kind of finding, with a message for the reader. Each %s in a message
 * is a place for one argument, filled from left to right, so changing the number or order of
 * places means changing the callers too. The remaining constants are words and names that checks
 * compare with or pass on.
 */
#pragma once

// The fixed texts of the return, control-flow and declaration checks:
// codes, messages and the words they compare with.

#include <array>
#include <string_view>

namespace phpq::inspect::texts {

// Codes.
inline constexpr std::string_view kReturnInNever = "ReturnInNever";
inline constexpr std::string_view kReturnValueInVoid = "ReturnValueInVoid";
inline constexpr std::string_view kMissingReturn = "MissingReturn";
inline constexpr std::string_view kInconsistentExits = "InconsistentExits";
inline constexpr std::string_view kDuplicateArrayKey = "DuplicateArrayKey";
inline constexpr std::string_view kIllegalArrayKeyType = "IllegalArrayKeyType";
inline constexpr std::string_view kDuplicateSwitchCase = "DuplicateSwitchCase";
inline constexpr std::string_view kDuplicateSwitchDefault = "DuplicateSwitchDefault";
inline constexpr std::string_view kSwitchCaseSeparator = "SwitchCaseSeparator";
inline constexpr std::string_view kSwitchFallthrough = "SwitchFallthrough";
inline constexpr std::string_view kDuplicateMatchCond = "DuplicateMatchCond";
inline constexpr std::string_view kDuplicateMatchDefault = "DuplicateMatchDefault";
inline constexpr std::string_view kForeachVarReuse = "ForeachVarReuse";
inline constexpr std::string_view kBreakContinueIllegal = "BreakContinueIllegal";
inline constexpr std::string_view kUnreachableCode = "UnreachableCode";
inline constexpr std::string_view kTryWithoutCatchOrFinally = "TryWithoutCatchOrFinally";
inline constexpr std::string_view kNestedTernary = "NestedTernary";
inline constexpr std::string_view kAbstractStatic = "AbstractStatic";
inline constexpr std::string_view kAbstractPrivate = "AbstractPrivate";
inline constexpr std::string_view kInterfaceMethodVisibility = "InterfaceMethodVisibility";
inline constexpr std::string_view kMagicMethodNonPublic = "MagicMethodNonPublic";
inline constexpr std::string_view kMagicMethodStatic = "MagicMethodStatic";
inline constexpr std::string_view kOldStyleConstructor = "OldStyleConstructor";
inline constexpr std::string_view kOptionalBeforeRequired = "OptionalBeforeRequired";
inline constexpr std::string_view kDefineLeadingSlash = "DefineLeadingSlash";
inline constexpr std::string_view kSelfAssignment = "SelfAssignment";
inline constexpr std::string_view kStringConcatWithPlus = "StringConcatWithPlus";
inline constexpr std::string_view kStrictTypesDeclare = "StrictTypesDeclare";
inline constexpr std::string_view kNamespacePlacement = "NamespacePlacement";
// The text ends in capital RHS while the constant ends in Rhs, so a search for the reported code
// has to use the text's spelling.
inline constexpr std::string_view kInstanceofRhs = "InstanceofRHS";
inline constexpr std::string_view kImplicitConversion = "ImplicitConversion";
inline constexpr std::string_view kTypeMismatch = "TypeMismatch";

// Returns.
inline constexpr std::string_view kNeverTypeWord = "never";
inline constexpr std::string_view kVoidTypeWord = "void";
inline constexpr std::string_view kAnyTypeWord = "mixed";
inline constexpr std::string_view kThisVariable = "$this";
// The parentheses after the place belong to the text, so the function name goes in without them:
// "stop" ends the message with "stop()".
inline constexpr std::string_view kReturnInNeverMessage =
    "A never-returning function must not return: %s()";
// Covers a body that runs to its end, which PHP also forbids for never, as opposed to an explicit
// return statement.
inline constexpr std::string_view kNeverEndsMessage =
    "A never-returning function must not end without throwing or exiting: %s()";
// Speaks of a value because PHP allows a bare "return;" in a void function.
inline constexpr std::string_view kReturnValueInVoidMessage =
    "A void function must not return a value: %s()";
// Takes the function name, then the declared type: "load" and "int" give "load() must return a
// value of type int; a bare return returns none".
inline constexpr std::string_view kBareReturnMessage =
    "%s() must return a value of type %s; a bare return returns none";
inline constexpr std::string_view kMissingReturnMessage =
    "%s(): Return value must be of type %s, none returned";
inline constexpr std::string_view kInconsistentExitsMessage =
    "%s() returns a value on some paths and none on others";
// Takes the function name, the returned type and the declared type, in that order. With "f", "int"
// and "string" it reads "f(): the returned int is converted to the declared string"; swapping the
// last two would reverse the meaning.
inline constexpr std::string_view kImplicitConversionMessage =
    "%s(): the returned %s is converted to the declared %s";
// Keeps the argument order of the conversion message above: name, actual type, declared type.
inline constexpr std::string_view kTypeMismatchMessage =
    "%s(): Return value of type %s does not match the declared type %s";
// An inferred type this vague ("?unknown" and the like) is not compared.
inline constexpr std::string_view kVagueTypeMarker = "unknown";
// Written in PHP's mixed case, while kCheckedMagicMethods holds the same name in lower case. The
// two differ byte for byte, so matching one against the other has to ignore case, as PHP does for
// method names.
inline constexpr std::string_view kStringConversionMethod = "__toString";

// Arrays, switches, matches and loops.
inline constexpr std::string_view kDuplicateArrayKeyMessage =
    "Duplicate array key: the later value overwrites the earlier one";
// PHP array keys are integers or strings. Scalars such as booleans are converted to one of these,
// but objects and arrays cannot be.
inline constexpr std::string_view kObjectKeyMessage = "Array key cannot be of type object";
inline constexpr std::string_view kArrayKeyMessage = "Array key cannot be of type array";
inline constexpr std::string_view kDuplicateSwitchCaseMessage =
    "Duplicate case label: this case is never reached";
inline constexpr std::string_view kDuplicateSwitchDefaultMessage =
    "Switch statements may only contain one default clause";
inline constexpr std::string_view kDefaultSemicolonMessage =
    "Semicolon after default label is valid PHP but uncommon; use ':' for clarity";
inline constexpr std::string_view kCaseSemicolonMessage =
    "Semicolon after case label is valid PHP but uncommon; use ':' for clarity";
inline constexpr std::string_view kSwitchFallthroughMessage =
    "Case falls through to the next one: add break, return or continue";
// One match arm may list several conditions. The text therefore says "for it": a repeated
// condition is dead, yet the arm can still be reached through its other conditions.
inline constexpr std::string_view kDuplicateMatchCondMessage =
    "Duplicate match condition: this arm is never reached for it";
inline constexpr std::string_view kDuplicateMatchDefaultMessage =
    "Match expressions may only contain one default arm";
// The dollar sign is part of the text, so the variable name goes in without it. In "foreach ($rows
// as $rows)" the name is "rows", and after the first step $rows holds an element instead of the
// array.
inline constexpr std::string_view kForeachValueIsSubjectMessage =
    "The foreach value variable $%s overwrites the array being iterated";
inline constexpr std::string_view kForeachKeyIsValueMessage =
    "The foreach key $%s and value $%s are the same variable";
inline constexpr std::string_view kForeachKeyIsSubjectMessage =
    "The foreach key variable $%s overwrites the array being iterated";
// The place takes the statement word, kBreakWord or kContinueWord, and the quotes around it are
// already in the text.
inline constexpr std::string_view kBreakOutsideMessage =
    "'%s' not in the 'loop' or 'switch' context";
inline constexpr std::string_view kBreakLevelMessage =
    "'%s' operator accepts only positive integers";
// Takes the word, the requested level and what encloses the statement. With "break", "3" and "2"
// it reads "Cannot 'break' 3 levels: 2 enclosing". The places are %s, so numbers go in as text.
inline constexpr std::string_view kBreakTooFarMessage = "Cannot '%s' %s levels: %s enclosing";
// PHP counts a switch as a loop for continue, so inside a switch within a loop a plain "continue"
// only leaves the switch, and "continue 2" is needed to reach the loop's next round.
inline constexpr std::string_view kContinueSwitchMessage =
    "\"continue\" targeting switch is equivalent to \"break\"";
inline constexpr std::string_view kBreakWord = "break";
inline constexpr std::string_view kContinueWord = "continue";

// Reachability.
inline constexpr std::string_view kUnreachableCodeMessage = "Unreachable code";
inline constexpr std::string_view kTryWithoutCatchMessage =
    "Cannot use try without catch or finally";

// Declarations.
inline constexpr std::string_view kNestedTernaryMessage =
    "Nested ternary without parentheses: add them to make the order plain";
inline constexpr std::string_view kAbstractStaticMessage =
    "Method %s() is both abstract and static";
// The class name comes first and the method name second, matching the "::" between them; the
// interface visibility message uses the same order.
inline constexpr std::string_view kAbstractPrivateMessage =
    "Abstract function %s::%s() cannot be declared private";
inline constexpr std::string_view kInterfaceVisibilityMessage =
    "Access type for interface method %s::%s() must be public";
inline constexpr std::string_view kMagicNonPublicMessage =
    "The magic method %s() must have public visibility";
inline constexpr std::string_view kMagicMustBeStaticMessage = "Method %s() must be static";
inline constexpr std::string_view kMagicCannotBeStaticMessage = "Method %s() cannot be static";
inline constexpr std::string_view kOldStyleConstructorMessage =
    "Method %s() has the class's name: PHP no longer takes it for the constructor";
// The place takes the required parameter, not the optional one: for "function f($a = 1, $b)" the
// name is "b".
inline constexpr std::string_view kOptionalBeforeRequiredMessage =
    "Optional parameter before required parameter $%s is implicitly treated as required";
// PHP drops a leading backslash when it looks a constant up, so one defined as "\LIMIT" is
// searched for as "LIMIT" and not found. The place takes the name with its backslash.
inline constexpr std::string_view kDefineLeadingSlashMessage =
    "Constant name %s starts with a backslash: it cannot be read by that name";
inline constexpr std::string_view kSelfAssignmentMessage = "$%s is assigned to itself ($%s)";
inline constexpr std::string_view kStringPlusMessage =
    "'+' on a string adds numbers: use '.' to concatenate";
// After "foreach ($rows as &$row)" the variable $row still points at the last element, so a later
// assignment to $row changes the array.
inline constexpr std::string_view kForeachByRefMessage =
    "The by-reference foreach variable $%s stays a reference after the loop: unset it";
inline constexpr std::string_view kStrictTypesFirstMessage =
    "strict_types declaration must be the very first statement in the script";
inline constexpr std::string_view kStrictTypesValueMessage =
    "strict_types declaration must have 0 or 1 as its value";
// PHP lets a file use "namespace A;" or "namespace A { }", but not both forms.
inline constexpr std::string_view kMixedNamespacesMessage =
    "Cannot mix bracketed namespace declarations with unbracketed namespace declarations";
inline constexpr std::string_view kCodeOutsideNamespaceMessage =
    "No code may exist outside of namespace {}";
inline constexpr std::string_view kNamespaceFirstMessage =
    "Namespace declaration statement has to be the first statement or after any declare() call "
    "in the script";
inline constexpr std::string_view kInstanceofRhsMessage =
    "Right-hand side of instanceof should be a class name or variable containing a class name";
inline constexpr std::string_view kStrictTypesDirective = "strict_types";
inline constexpr std::string_view kDefineFunction = "define";
inline constexpr std::string_view kAbstractModifier = "abstract";
inline constexpr std::string_view kStaticModifier = "static";
// Magic methods whose modifiers PHP checks; the first two must be static,
// and the last two may be non-public.
inline constexpr std::array<std::string_view, 16> kCheckedMagicMethods = {
    "__callstatic", "__set_state", "__call",     "__get",       "__set",         "__isset",
    "__unset",      "__sleep",     "__wakeup",   "__serialize", "__unserialize", "__tostring",
    "__invoke",     "__debuginfo", "__destruct", "__clone"};

}  // namespace phpq::inspect::texts
