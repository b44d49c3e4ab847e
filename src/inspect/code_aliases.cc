/*
 * Translates the identifiers other analysis tools use into this program's own codes, and spreads a
 * group name into its member codes. Both tables are constants in the source; the first lookup in
 * each builds a map over it, which then stays for the life of the process. The two steps can be
 * chained: CanonicalCode gives "Unused" for "PhpUnused", and ExpandCodeGroup then passes on the
 * four codes of that group. Neither function treats an unlisted name as an error, so own and
 * foreign names can take the same path.
 */
#include "inspect/code_aliases.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "containers/fold_map.h"

namespace phpq::inspect {
namespace {

// An initializer_list only points at its array. The arrays here live as long as the static table
// whose braces created them; a row built as a local and returned would be left pointing at a dead
// one.
struct AliasRow {
  std::string_view code;
  std::initializer_list<std::string_view> names;
};

// Built once before any run starts; only read afterwards.
const AliasRow kAliasRows[] = {
    {"UndefinedClass", {"class.notFound", "UndefinedClass", "PhpUndefinedClassInspection"}},
    {"UndefinedFunction",
     {"function.notFound", "UndefinedFunction", "PhpUndefinedFunctionInspection"}},
    {"UndefinedMethod",
     {"method.notFound", "UndefinedMethod", "PossiblyUndefinedMethod",
      "PhpUndefinedMethodInspection"}},
    {"UndefinedProperty",
     {"property.notFound", "UndefinedPropertyFetch", "PhpUndefinedFieldInspection"}},
    {"UndefinedConstant",
     {"constant.notFound", "UndefinedConstant", "PhpUndefinedConstantInspection"}},
    {"UndefinedVariable",
     {"variable.undefined", "UndefinedVariable", "PhpUndefinedVariableInspection"}},
    {"UndefinedVariableMay", {"PossiblyUndefinedVariable"}},
    {"UnreachableCode",
     {"deadCode.unreachable", "UnevaluatedCode", "PhpUnreachableCodeInspection"}},
    {"TypeMismatch",
     {"argument.type", "return.type", "InvalidArgument", "InvalidReturnType", "PhpParamsInspection",
      "PhpIncompatibleReturnTypeInspection"}},
    {"MissingRequiredParams",
     {"argument.count", "TooFewArguments", "PhpTooFewArgumentsInspection"}},
    {"TooManyArgs", {"TooManyArguments", "PhpTooManyArgumentsInspection"}},
    {"AbstractMethodNotImplemented",
     {"method.abstract", "UnimplementedInterfaceMethod", "UnimplementedAbstractMethod",
      "PhpUnimplementedInterfaceMethodInspection"}},
    {"MethodCompatibility",
     {"method.signature", "MethodSignatureMismatch", "PhpIncompatibleMethodSignatureInspection"}},
    {"DeprecatedUsage",
     {"class.deprecated", "method.deprecated", "property.deprecated", "constant.deprecated",
      "DeprecatedClass", "DeprecatedMethod", "DeprecatedFunction", "DeprecatedProperty",
      "DeprecatedConstant", "PhpDeprecatedImplUsageInspection", "PhpDeprecatedClassUsageInspection",
      "PhpDeprecatedMethodUsageInspection", "PhpDeprecatedFunctionUsageInspection",
      "PhpDeprecatedPropertyUsageInspection"}},
    {"ImpureCallInPureContext",
     {"impure.functionCall", "impure.methodCall", "ImpureFunctionCall", "ImpureMethodCall"}},
    {"BreakContinueIllegal", {"break.outsideLoop", "continue.outsideLoop", "ContinueOutsideLoop"}},
    {"UnusedVariable", {"UnusedVariable", "PhpUnusedLocalVariableInspection"}},
    {"UnusedParameter", {"UnusedParameter", "PhpUnusedParameterInspection"}},
    {"UnusedPrivateMember",
     {"UnusedMethod", "UnusedProperty", "PhpUnusedPrivateMethodInspection",
      "PhpUnusedPrivateFieldInspection"}},
    {"UnusedTopLevelSymbol", {"UnusedClass", "PhpUnusedClassInspection"}},
    {"SwitchFallthrough", {"PhpMissingBreakStatementInspection"}},
    {"DynamicInclude", {"PhpIncludeInspection"}},
    {"TaintedDataInSink",
     {"TaintedSql",    "TaintedHtml",        "TaintedEval",         "TaintedInclude",
      "TaintedShell",  "TaintedUnserialize", "TaintedFile",         "TaintedHeader",
      "TaintedLdap",   "TaintedSSRF",        "TaintedXpath",        "TaintedTextWithQuotes",
      "TaintedCookie", "TaintedSleep",       "TaintedSystemSecret", "TaintedUserSecret",
      "TaintedCustom", "TaintedCallable",    "TaintedExtract",      "TaintedLlmPrompt"}},
    {"Unused", {"PhpUnused"}},
    {"Undefined", {"PhpUndefined"}},
};

struct GroupRow {
  std::string_view group;
  std::initializer_list<std::string_view> codes;
};
// The member codes are handed out as they stand, without a pass through CanonicalCode, so they
// must be spelled like the codes in kAliasRows. "Undefined" and "Unused" are also alias targets
// there, and a rename has to reach both tables.
const GroupRow kGroupRows[] = {
    {"Undefined",
     {"UndefinedClass", "UndefinedFunction", "UndefinedMethod", "UndefinedProperty",
      "UndefinedConstant", "UndefinedVariable"}},
    {"Deprecated", {"DeprecatedUsage"}},
    {"Unused",
     {"UnusedVariable", "UnusedParameter", "UnusedPrivateMember", "UnusedTopLevelSymbol"}},
};

using AliasMap = containers::FoldMap<std::string_view, std::string_view>;
using GroupMap = containers::FoldMap<const GroupRow*, std::string_view>;

// The map is never deleted, so it can still be read while static objects are destroyed at exit.
// C++ runs the initializer once even when several threads arrive together.
const AliasMap& Aliases() {
  static const AliasMap* map = [] {
    auto* m = new AliasMap(128);
    for (const AliasRow& row : kAliasRows) {
      for (std::string_view name : row.names) m->Set(name, row.code, true);
    }
    return m;
  }();
  return *map;
}

// The values point into kGroupRows, which is static, so they stay valid as long as the map.
const GroupMap& Groups() {
  static const GroupMap* map = [] {
    auto* m = new GroupMap(8);
    for (const GroupRow& row : kGroupRows) m->Set(row.group, &row, true);
    return m;
  }();
  return *map;
}

}  // namespace

// Makes a single lookup, and a miss returns the caller's own view, so the result must not outlive
// that text. "undefinedclass" comes back as "UndefinedClass", but "typemismatch" comes back as
// typed, because the TypeMismatch row does not list itself.
std::string_view CanonicalCode(std::string_view name) {
  if (name.empty()) return name;
  const std::string_view* code = Aliases().Get(name);
  return code != nullptr ? *code : name;
}

// Members are not expanded again. For a name that is no group, fn runs once and its answer is
// ignored.
void ExpandCodeGroup(std::string_view name, const std::function<bool(std::string_view)>& fn) {
  const GroupRow* const* group = Groups().Get(name);
  if (group == nullptr) {
    fn(name);
    return;
  }
  for (std::string_view code : (*group)->codes) {
    if (!fn(code)) return;
  }
}

// Adds up the names, not the codes: the UndefinedClass row alone counts three.
int CodeAliasCount() {
  int n = 0;
  for (const AliasRow& row : kAliasRows) n += static_cast<int>(row.names.size());
  return n;
}

}  // namespace phpq::inspect
