// The import tables filled from use statements and class_alias() calls,
// and the checks of declared names: alias conflicts and reserved words.

#include <string>

#include "ast/nodes.h"
#include "inspect/names.h"
#include "inspect/text_util.h"
#include "inspect/texts.h"
#include "inspect/walker.h"
#include "symbols/versions.h"

namespace phpq::inspect {
namespace {

using util::EqualsFold;

// Words PHP reserves for function names. "enum" is not one (PHP takes
// `function enum() {}`); "readonly" only below PHP 8.2 (see below).
constexpr std::string_view kReservedWords[] = {"__halt_compiler",
                                               "abstract",
                                               "and",
                                               "array",
                                               "as",
                                               "break",
                                               "callable",
                                               "case",
                                               "catch",
                                               "class",
                                               "clone",
                                               "const",
                                               "continue",
                                               "declare",
                                               "default",
                                               "die",
                                               "do",
                                               "echo",
                                               "else",
                                               "elseif",
                                               "empty",
                                               "enddeclare",
                                               "endfor",
                                               "endforeach",
                                               "endif",
                                               "endswitch",
                                               "endwhile",
                                               "eval",
                                               "exit",
                                               "extends",
                                               "final",
                                               "finally",
                                               "fn",
                                               "for",
                                               "foreach",
                                               "function",
                                               "global",
                                               "goto",
                                               "if",
                                               "implements",
                                               "include",
                                               "include_once",
                                               "instanceof",
                                               "insteadof",
                                               "interface",
                                               "isset",
                                               "list",
                                               "match",
                                               "namespace",
                                               "new",
                                               "or",
                                               "print",
                                               "private",
                                               "protected",
                                               "public",
                                               "require",
                                               "require_once",
                                               "return",
                                               "static",
                                               "switch",
                                               "throw",
                                               "trait",
                                               "try",
                                               "unset",
                                               "use",
                                               "var",
                                               "while",
                                               "xor",
                                               "yield"};
constexpr std::string_view kReadonlyWord = "readonly";
// The bound is exclusive: a project on 8.1 gets the report, one on 8.2 does not.
constexpr std::string_view kReadonlyFunctionsFrom = "8.2";

// Names no class-like may have. "resource" and "numeric" are not among
// them: PHP accepts `class Resource {}` and `class Numeric {}`.
constexpr std::string_view kReservedTypeNames[] = {"int",   "float",    "bool",   "string",
                                                   "array", "callable", "null",   "true",
                                                   "false", "self",     "static", "parent"};

// A type word and the first PHP version that reserves it, that version included.
struct VersionedWord {
  std::string_view word;
  std::string_view since;
};
// A word listed here must stay out of kReservedTypeNames: that list is tested without a version
// and would make the word reserved for old projects too.
constexpr VersionedWord kVersionedTypeWords[] = {
    {"void", "7.1"}, {"iterable", "7.1"}, {"object", "7.2"}, {"mixed", "8.0"}, {"never", "8.1"}};

constexpr std::string_view kInstantiableNever[] = {"int",   "bool",   "array",
                                                   "float", "string", "callable"};

// The alias a use clause binds: as written, or the last part of the name.
std::string_view AliasOf(const ast::StmtUseDeclaration* clause, std::string_view imported) {
  // An alias that is written wins: `use A\B as C` binds C, while `use A\B` has none and binds B.
  const std::string_view alias = VariableName(clause->Alias);
  if (!alias.empty()) return alias;
  return util::ShortName(imported);
}

// Copies the position by value, so the import table holds no pointer into the tree. A node without
// a position gives nullopt, yet its alias still gets an entry, and the conflict checks ask only
// whether the entry exists.
std::optional<Position> CopyPosition(const ast::Node* n) {
  const Position* p = PositionOf(n);
  return p != nullptr ? std::optional<Position>(*p) : std::nullopt;
}

}  // namespace

namespace {

// A versioned word is in force when the project's version has reached it,
// or the project has none.
bool VersionedWordInForce(std::string_view name, std::string_view php_version) {
  for (const VersionedWord& w : kVersionedTypeWords) {
    if (!EqualsFold(w.word, name)) continue;
    const std::string_view v = util::TrimBlanks(php_version);
    // For "mixed", a project on 7.4 compares 8.0 with 7.4 and gets false, one on 8.0 compares
    // equal and gets true. A blank version counts as the newest PHP.
    return v.empty() || symbols::CompareVersions(w.since, v) <= 0;
  }
  return false;
}

}  // namespace

// The fixed names are reserved at every version and only the versioned words look at phpVersion.
// Both comparisons ignore case, as PHP does for class names.
bool InspectionWalker::IsReservedClassName(std::string_view name) const {
  return util::IsOneOfFold(name, kReservedTypeNames) || VersionedWordInForce(name, phpVersion);
}

// A word of either fixed list is builtin whatever phpVersion says, even if its versioned entry is
// not yet in force.
bool InspectionWalker::IsBuiltinTypeName(std::string_view name) const {
  return util::IsOneOfFold(name, kInstantiableNever) ||
         util::IsOneOfFold(name, texts::kFurtherBuiltinTypeWords) ||
         VersionedWordInForce(name, phpVersion);
}

// Sorts the clauses of one use statement into the function, constant or class table; the kind
// stands on the statement and holds for all its clauses. The node must be a StmtUse, since the
// result of Cast is used without a null test.
void InspectionWalker::RecordUseStatement(const ast::Node* node) {
  const auto* use = ast::Cast<ast::StmtUse>(node);
  // Lowercased because PHP keywords ignore case. A kind that is neither function nor const falls
  // through to the class imports.
  const std::string_view kind = VariableNameLower(use->Type);
  for (const ast::Node* c : use->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(c);
    if (clause == nullptr) continue;
    const std::string_view imported = NameTextView(clause->UsedName, names.get());
    const std::string_view alias = AliasOf(clause, imported);
    if (alias.empty()) continue;
    // Functions, constants and classes have separate alias spaces in PHP, so `use function A\foo`
    // and `use B\foo` may stand together. That is why each kind has its own table and only class
    // imports reach the conflict check.
    if (kind == texts::kUseFunctionKind) {
      functionImports->Set(alias, imported, true);
      continue;
    }
    if (kind == texts::kUseConstKind) {
      constantImports->Set(alias, imported, true);
      continue;
    }
    // PHP rejects a second class import of an alias, whatever it names.
    if (const std::string_view* earlier = classImports->Get(alias);
        earlier != nullptr && importPositions->Contains(alias)) {
      // For `use A\Foo; use B\Foo;` the second clause reports B\Foo, Foo and A\Foo. The message
      // has to be built before the Set below, because `earlier` points at the entry for this same
      // alias. An alias that came from class_alias() has no entry in importPositions and therefore
      // raises no conflict.
      Report(PositionOf(clause), 1,
             FormatMessage(texts::kUseAliasConflictMessage, {imported, alias, *earlier}),
             texts::kUseAliasConflict, 10);
    }
    // Recorded even after a conflict, so the walk goes on with the alias known.
    classImports->Set(alias, imported, true);
    // This entry is what marks the alias as bound by a use statement; without it a later duplicate
    // would go unreported.
    importPositions->Set(alias, CopyPosition(clause), true);
  }
}

// Handles `use A\{B, C}`. The kind may stand before the group, as in `use function A\{f, g}`, or
// before a single clause, as in `use A\{function f, B}`, so both places are read for each clause.
void InspectionWalker::RecordGroupUse(const ast::Node* node) {
  const auto* group = ast::Cast<ast::StmtGroupUse>(node);
  const std::string_view prefix = NameTextView(group->Prefix, names.get());
  const std::string_view group_kind = VariableNameLower(group->Type);
  for (const ast::Node* c : group->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(c);
    if (clause == nullptr) continue;
    // Prefix A and clause C\Bar give A\C\Bar. The import tables hold string views, so the joined
    // text is made through `names` and not in a local string, which would be gone after this
    // iteration.
    const std::string_view imported =
        names->Join({prefix, "\\", NameTextView(clause->UsedName, names.get())});
    // Without a written alias the last part of the joined name is bound, so `use B\{C\Bar}` binds
    // Bar, not C\Bar.
    const std::string_view alias = AliasOf(clause, imported);
    if (alias.empty()) continue;
    const std::string_view clause_kind = VariableNameLower(clause->Type);
    if (group_kind == texts::kUseFunctionKind || clause_kind == texts::kUseFunctionKind) {
      functionImports->Set(alias, imported, true);
    } else if (group_kind == texts::kUseConstKind || clause_kind == texts::kUseConstKind) {
      constantImports->Set(alias, imported, true);
    } else {
      // A group import conflicts like a plain one: PHP rejects
      // `use B\{Bar, C\Bar};`.
      if (const std::string_view* earlier = classImports->Get(alias);
          earlier != nullptr && importPositions->Contains(alias)) {
        // Each clause is recorded before the next is looked at, so duplicates inside one group are
        // found: in `use B\{Bar, C\Bar}` the second clause reports B\C\Bar against the earlier
        // B\Bar.
        Report(PositionOf(clause), 1,
               FormatMessage(texts::kUseAliasConflictMessage, {imported, alias, *earlier}),
               texts::kUseAliasConflict, 10);
      }
      // Plain and group imports fill the same two tables, which lets a clause of one conflict with
      // a clause of the other.
      classImports->Set(alias, imported, true);
      importPositions->Set(alias, CopyPosition(clause), true);
    }
  }
}

// Treats class_alias('A\Foo', 'Bar') as an import that binds Bar to A\Foo. Arguments after the
// second are ignored.
void InspectionWalker::RecordClassAliasCall(const ast::Node* node) {
  const auto* call = ast::Cast<ast::ExprFunctionCall>(node);
  const std::string_view called =
      util::DropLeadingBackslash(NameTextView(call->Function, names.get()));
  // Function names ignore case in PHP, and the leading backslash of `\class_alias` was dropped
  // above, so both spellings match.
  if (!EqualsFold(called, texts::kClassAliasFunction) || call->Arguments.size() < 2) return;
  const auto* first = ast::As<ast::Argument>(call->Arguments[0]);
  const auto* second = ast::As<ast::Argument>(call->Arguments[1]);
  if (first == nullptr || second == nullptr) return;
  // Both names must be readable from the source. If either is computed at run time,
  // ClassNameOfArgument returns empty and the call records nothing.
  const std::string_view aliased = ClassNameOfArgument(first->Expr);
  const std::string_view alias = ClassNameOfArgument(second->Expr);
  if (aliased.empty() || alias.empty()) return;
  // No position and not marked used: such aliases take no part in the
  // unused-import report.
  classImports->Set(util::ShortName(alias), aliased, true);
}

// Reads a class name from `X::class` or a string literal; an empty result means the name cannot be
// told.
std::string_view InspectionWalker::ClassNameOfArgument(const ast::Node* expr) {
  if (const auto* fetch = ast::As<ast::ExprClassConstFetch>(expr)) {
    // Another constant, such as Foo::BAR, could hold any value, so only the `class` keyword is
    // taken.
    if (!EqualsFold(VariableNameView(fetch->Const), texts::kClassKeyword)) return {};
    return ResolveClassNameNode(fetch->Class);
  }
  if (const auto* s = ast::As<ast::ScalarString>(expr)) {
    // The quotes go first, because the backslash of '\A\Foo' sits inside them. Unlike X::class,
    // the text is not resolved: PHP reads class names in strings as full names, untouched by
    // imports.
    return util::DropLeadingBackslash(util::Unquote(s->Value));
  }
  return {};
}

// Compares the constants of a const statement with the class aliases recorded so far, so the
// imports must be recorded before this runs.
void InspectionWalker::CheckConstAliasConflict(const ast::Node* node) {
  for (const ast::Node* c : ast::Cast<ast::StmtConstList>(node)->Consts) {
    const auto* konst = ast::As<ast::StmtConstant>(c);
    if (konst == nullptr) continue;
    const std::string_view name = VariableName(konst->Name);
    if (name.empty()) continue;
    // Read without the importPositions test, so an alias made by class_alias() counts here too.
    const std::string_view* imported = classImports->Get(name);
    if (imported == nullptr) continue;
    std::string message = FormatMessage(texts::kConstAliasConflictMessage, {name, *imported});
    message += FormatMessage(texts::kConstAliasConflictHint, {name, name});
    Report(PositionOf(konst->Name), 2, std::move(message), texts::kConstAliasConflict, 10);
  }
}

// Looks at StmtFunction nodes only; PHP allows most reserved words as method names.
void InspectionWalker::CheckReservedFunctionName(const ast::Node* node) {
  const auto* fn = ast::As<ast::StmtFunction>(node);
  if (fn == nullptr || fn->Name == nullptr) return;
  // The words of kReservedWords are compared with a plain ==, so that list has to stay in lower
  // case.
  const std::string_view lower = VariableNameLower(fn->Name);
  if (lower.empty()) return;
  bool reserved = false;
  for (std::string_view w : kReservedWords) {
    if (lower == w) reserved = true;
  }
  // PHP 8.2 takes `function readonly() {}`.
  if (lower == kReadonlyWord) {
    const std::string_view v = util::TrimBlanks(phpVersion);
    // With 8.1 the comparison is below zero and the name is reserved; with 8.2 it is zero and the
    // name is allowed. A blank version also allows it, again counting as the newest PHP.
    reserved = !v.empty() && symbols::CompareVersions(v, kReadonlyFunctionsFrom) < 0;
  }
  if (!reserved) return;
  // The message shows the name as written, not the lowercased copy used for matching.
  Report(PositionOf(fn->Name), 1,
         FormatMessage(texts::kReservedFunctionNameMessage, {VariableName(fn->Name)}),
         texts::kReservedFunctionName, 9);
}

// `kind_word` only fills the message and does not affect the test. A class named Mixed is reported
// for a project on 8.0 but not for one on 7.4.
void InspectionWalker::CheckReservedClassName(const ast::Node* name, std::string_view kind_word) {
  if (name == nullptr) return;
  const std::string_view text = NameTextView(name, names.get());
  if (text.empty() || !IsReservedClassName(text)) return;
  Report(PositionOf(name), 1, FormatMessage(texts::kReservedClassNameMessage, {text, kind_word}),
         texts::kReservedClassName, 0);
}

}  // namespace phpq::inspect
