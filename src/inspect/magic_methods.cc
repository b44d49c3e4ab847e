// The signatures PHP imposes on its magic methods. A declared parameter
// type passes when it admits the expected one, as PHP's own check does.

#include <array>
#include <string>

#include "ast/nodes.h"
#include "infer/assignability.h"
#include "inspect/class_checks.h"
#include "inspect/hierarchy_texts.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/type_rules.h"
#include "inspect/walker.h"
#include "symbols/versions.h"
#include "types/type_text.h"

namespace phpq::inspect {
namespace {

// One row of the table below. Entries of param_types count only below param_count, so a method
// with one parameter leaves the second text empty. signature is both the text shown in the report
// and the switch for the parameter check.
struct MagicMethodSpec {
  std::string_view name;
  std::string_view signature;  // "" enforces none
  int param_count;             // -1: any
  std::array<std::string_view, 2> param_types;
  bool return_type_allowed;
  std::string_view return_type;      // "" accepts any
  std::string_view alt_return_type;  // a second accepted text
  // -1 equals no parameter index. __set holds 1 here, so a declaration with int $value passes
  // although the signature text says mixed.
  int unchecked_param = -1;          // a parameter whose type is free
};

// The size must equal the number of rows: a larger one would add rows with empty names, a smaller
// one does not compile. __construct has no signature and a count of -1, which leaves the ban on a
// return type as its sole check.
constexpr std::array<MagicMethodSpec, 16> kMagicMethods = {{
    {"__sleep", "__sleep()", 0, {}, true, "array", ""},
    {"__wakeup", "__wakeup()", 0, {}, true, "void", ""},
    {"__serialize", "__serialize()", 0, {}, true, "array", ""},
    {"__toString", "__toString()", 0, {}, true, "string", ""},
    {"__clone", "__clone()", 0, {}, true, "void", ""},
    {"__debugInfo", "__debugInfo()", 0, {}, true, "array", "?array"},
    {"__destruct", "__destruct()", 0, {}, false, "", ""},
    {"__construct", "", -1, {}, false, "", ""},
    {"__call", "__call(string $name, array $arguments)", 2, {"string", "array"}, true, "", ""},
    {"__callStatic",
     "__callStatic(string $name, array $arguments)",
     2,
     {"string", "array"},
     true,
     "",
     ""},
    {"__get", "__get(string $name)", 1, {"string"}, true, "", ""},
    {"__set", "__set(string $name, mixed $value)", 2, {"string", "mixed"}, true, "void", "", 1},
    {"__isset", "__isset(string $name)", 1, {"string"}, true, "bool", ""},
    {"__unset", "__unset(string $name)", 1, {"string"}, true, "void", ""},
    {"__unserialize", "__unserialize(array $data)", 1, {"array"}, true, "void", ""},
    {"__set_state", "__set_state(array $properties)", 1, {"array"}, true, "", ""},
}};

// PHP method names ignore case, so __TOSTRING finds the __toString row. The prefix test spares
// ordinary methods the loop. The pointer refers to the static table and stays valid; null means
// that the name, such as __foo, has no rule.
const MagicMethodSpec* FindSpec(std::string_view name) {
  if (!name.starts_with("__")) return nullptr;
  for (const MagicMethodSpec& s : kMagicMethods) {
    if (util::EqualsFold(s.name, name)) return &s;
  }
  return nullptr;
}

// Compares texts, not types, so a subtype of the expected return type does not pass. never is
// accepted as well, since a method that does not return breaks no promise about its result.
bool ReturnMatches(InspectionWalker& w, const ast::Node* type, const MagicMethodSpec& spec) {
  const std::string t = TypeNodeText(w, type);
  return util::EqualsFold(t, spec.return_type) || util::EqualsFold(t, texts::kNeverType) ||
         (!spec.alt_return_type.empty() && util::EqualsFold(t, spec.alt_return_type));
}

// Without a configured version the rule applies. Otherwise the project's version must be the one
// in kMagicParamTypeVersion or a later one.
bool MagicParamTypesApply(const InspectionWalker& w) {
  if (util::TrimBlanks(w.phpVersion).empty()) return true;
  return symbols::CompareVersions(texts::kMagicParamTypeVersion, w.phpVersion) <= 0;
}

// No type, or one that admits the expected type (?string, string|int and
// mixed for string; iterable for array).
bool ParameterTypeAdmits(InspectionWalker& w, const ast::Parameter* param,
                         std::string_view expected) {
  if (param->Type == nullptr) return true;
  const std::string text = TypeNodeText(w, param->Type);
  // Equal texts settle the plain case without parsing the type or looking up classes.
  if (util::EqualsFold(text, expected)) return true;
  SymbolLookupAdapter lookup(w.workspace);
  // The expected type is the source and the declared one the target. Swapped, the test would turn
  // down the wider types that PHP permits here.
  return infer::IsAssignable(types::ParseTypeText(expected), TypeOfTypeNode(w, param->Type),
                             &lookup);
}

bool MagicSignatureDiffers(InspectionWalker& w, const ast::StmtClassMethod* method,
                           const MagicMethodSpec& spec) {
  const size_t typed = spec.param_count > 0 ? static_cast<size_t>(spec.param_count) : 0;
  for (size_t i = 0; i < method->Parameters.size(); ++i) {
    const auto* param = ast::As<ast::Parameter>(method->Parameters[i]);
    // A by-reference or variadic parameter differs whatever its type. i >= typed also keeps the
    // index into param_types below within the texts the row sets.
    if (param == nullptr || param->AmpersandToken != nullptr || param->EllipsisToken != nullptr ||
        i >= typed) {
      return true;
    }
    // Comes after the test above, so the second parameter of __set has a free type but still may
    // not be taken by reference.
    if (static_cast<int>(i) == spec.unchecked_param) continue;
    if (!ParameterTypeAdmits(w, param, spec.param_types[i])) return true;
  }
  if (spec.return_type.empty() || method->ReturnType == nullptr) return false;
  return !ReturnMatches(w, method->ReturnType, spec);
}

}  // namespace

// Gives at most one report per method: the return type is judged first, then the parameter count,
// then the parameters one by one.
void CheckMagicMethodSignature(InspectionWalker& w, const ast::Node* node) {
  const auto* method = ast::As<ast::StmtClassMethod>(node);
  if (method == nullptr) return;
  const std::string_view name = VariableNameView(method->Name);
  const MagicMethodSpec* spec = FindSpec(name);
  if (spec == nullptr) return;
  const Position* pos = PositionOf(method->Name);
  const auto report = [&](std::string message) {
    w.Report(pos, 1, std::move(message), texts::kMagicMethodSignature, 7);
  };
  if (spec->return_type_allowed && !spec->return_type.empty() && method->ReturnType != nullptr &&
      !ReturnMatches(w, method->ReturnType, *spec)) {
    report(FormatMessage(texts::kMagicReturnMessage, {name, spec->return_type}));
    return;
  }
  if (!spec->return_type_allowed && method->ReturnType != nullptr) {
    report(FormatMessage(texts::kMagicNoReturnMessage, {name}));
    return;
  }
  // With -1 the count is free. The PHP version plays no part here, unlike in the step below: __get
  // with two parameters is reported because 1 differs from 2.
  if (spec->param_count >= 0 &&
      static_cast<size_t>(spec->param_count) != method->Parameters.size()) {
    report(FormatMessage(texts::kMagicSignatureMessage, {name, spec->signature}));
    return;
  }
  if (!spec->signature.empty() && MagicParamTypesApply(w) &&
      MagicSignatureDiffers(w, method, *spec)) {
    report(FormatMessage(texts::kMagicSignatureMessage, {name, spec->signature}));
  }
}

}  // namespace phpq::inspect
