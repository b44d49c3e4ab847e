/*
 * Turns three constant tables of PHP words into scored completion items, and builds call snippets
 * for functions. The completion functions differ in the table, the pair of scores and the command
 * switch they hand to AppendMatches, which filters the rows by prefix and has ItemOf build an item
 * per match. Matches are appended in table order and not sorted here, so ordering by score is left
 * to the caller. CallSnippet stands apart: it reads parameter data and uses none of the tables.
 */
#include "lsp/navigation/keyword_items.h"

#include <array>

#include "base/text.h"

namespace phpq::lsp::navigation {
namespace {

// The views point at string literals, so they stay valid for the life of the program. Both flags
// default to false, so a plain row gives just three strings, while a row that sets only the last
// flag has to spell out the one before it.
struct Row {
  std::string_view label;
  std::string_view insert;
  std::string_view detail;
  bool snippet = false;
  bool retrigger = false;
};

// Numbers of the Language Server Protocol, sent to the client as they are: the item kind for
// keywords and the insert text format for snippets.
constexpr int64_t kKeywordKind = 14;
constexpr int64_t kSnippetFormat = 2;

// The array size has to equal the number of rows. Too many rows do not compile, but too few leave
// rows with an empty label at the end, and an empty prefix would offer those as blank items.
constexpr std::array<Row, 15> kConstructs = {{
    {"isset", "isset(${1:})", "isset(mixed ...$values): bool", true},
    {"unset", "unset(${1:})", "unset(mixed ...$values): void", true},
    {"empty", "empty(${1:})", "empty(mixed $var): bool", true},
    {"list", "list(${1:})", "list(mixed ...$vars): array", true},
    {"array", "array(${1:})", "array(mixed ...$values): array", true},
    {"echo", "echo ${1:}", "echo(string ...$expressions): void", true},
    {"print", "print ${1:}", "print(string $value): int", true},
    {"die", "die(${1:})", "die(int|string $status = 0): never", true},
    {"exit", "exit(${1:})", "exit(int|string $status = 0): never", true},
    {"eval", "eval(${1:})", "eval(string $code): mixed", true},
    {"include", "include ${1:}", "include(string $filename): mixed", true},
    {"include_once", "include_once ${1:}", "include_once(string $filename): mixed", true},
    {"require", "require ${1:}", "require(string $filename): mixed", true},
    {"require_once", "require_once ${1:}", "require_once(string $filename): mixed", true},
    {"declare", "declare(${1:strict_types=1});", "declare(directive): void", true},
}};

// The inserted text starts at the method name, while the detail shows the whole signature. A
// literal dollar sign in a snippet has to be escaped, or the editor reads it as the start of a
// placeholder: `\\$${1:name}` in this source reaches the editor as `\$${1:name}` and becomes
// `$name` with `name` selected.
constexpr std::array<Row, 17> kMagicMethods = {{
    {"__construct", "__construct(${1:})", "public function __construct(mixed ...$args)", true},
    {"__destruct", "__destruct(): void", "public function __destruct(): void"},
    {"__call", "__call(string \\$${1:name}, array \\$${2:arguments}): mixed",
     "public function __call(string $name, array $arguments): mixed", true},
    {"__callStatic", "__callStatic(string \\$${1:name}, array \\$${2:arguments}): mixed",
     "public static function __callStatic(string $name, array $arguments): mixed", true},
    {"__get", "__get(string \\$${1:name}): mixed", "public function __get(string $name): mixed",
     true},
    {"__set", "__set(string \\$${1:name}, mixed \\$${2:value}): void",
     "public function __set(string $name, mixed $value): void", true},
    {"__isset", "__isset(string \\$${1:name}): bool", "public function __isset(string $name): bool",
     true},
    {"__unset", "__unset(string \\$${1:name}): void", "public function __unset(string $name): void",
     true},
    {"__sleep", "__sleep(): array", "public function __sleep(): array"},
    {"__wakeup", "__wakeup(): void", "public function __wakeup(): void"},
    {"__serialize", "__serialize(): array", "public function __serialize(): array (PHP 7.4+)"},
    {"__unserialize", "__unserialize(array \\$${1:data}): void",
     "public function __unserialize(array $data): void (PHP 7.4+)", true},
    {"__toString", "__toString(): string", "public function __toString(): string"},
    {"__invoke", "__invoke(${1:}): mixed", "public function __invoke(mixed ...$args): mixed", true},
    {"__set_state", "__set_state(array \\$${1:properties}): static",
     "public static function __set_state(array $properties): static", true},
    {"__clone", "__clone(): void", "public function __clone(): void"},
    {"__debugInfo", "__debugInfo(): ?array", "public function __debugInfo(): ?array"},
}};

// `$0` marks where the cursor ends after the numbered stops: in `if` the condition is stop 1 and
// the body comes last. A row with placeholders needs the snippet flag, or its markers would be
// inserted as text.
constexpr std::array<Row, 37> kKeywords = {{
    {"public", "public ", "visibility modifier"},
    {"protected", "protected ", "visibility modifier"},
    {"private", "private ", "visibility modifier"},
    {"static", "static ", "static modifier"},
    {"abstract", "abstract ", "abstract modifier"},
    {"final", "final ", "final modifier"},
    {"readonly", "readonly ", "readonly modifier (PHP 8.1+)"},
    {"function", "function ${1:name}(${2:}): ${3:void}\n{\n\t$0\n}", "function declaration", true},
    {"class", "class ", "class declaration", false, true},
    {"interface", "interface ", "interface declaration", false, true},
    {"trait", "trait ", "trait declaration", false, true},
    {"enum", "enum ", "enum declaration (PHP 8.1+)", false, true},
    {"namespace", "namespace ", "namespace declaration", false, true},
    {"extends", "extends ", "class extension", false, true},
    {"implements", "implements ", "interface implementation", false, true},
    {"use", "use ${1:}", "use import", true},
    {"return", "return ", "return statement"},
    {"if", "if (${1:}) {\n\t$0\n}", "if statement", true},
    {"else", "else {\n\t$0\n}", "else clause", true},
    {"elseif", "elseif (${1:}) {\n\t$0\n}", "elseif clause", true},
    {"for", "for (${1:\\$i = 0}; ${2:\\$i < 10}; ${3:\\$i++}) {\n\t$0\n}", "for loop", true},
    {"foreach", "foreach (${1:\\$items} as ${2:\\$item}) {\n\t$0\n}", "foreach loop", true},
    {"while", "while (${1:}) {\n\t$0\n}", "while loop", true},
    {"do", "do {\n\t$0\n} while (${1:});", "do-while loop", true},
    {"switch", "switch (${1:}) {\n\tcase ${2:}:\n\t\t$0\n\t\tbreak;\n}", "switch statement", true},
    {"match", "match (${1:}) {\n\t${2:} => ${3:},\n\tdefault => ${0:},\n}",
     "match expression (PHP 8.0+)", true},
    {"case", "case ${1:}:\n\t$0\n\tbreak;", "switch case", true},
    {"default", "default:\n\t$0", "switch default", true},
    {"break", "break;", "break statement"},
    {"continue", "continue;", "continue statement"},
    {"throw", "throw new ${1:Exception}(${2:});", "throw statement", true},
    {"try", "try {\n\t$1\n} catch (${2:Exception} \\$${3:e}) {\n\t$0\n}", "try-catch block", true},
    {"catch", "catch (${1:Exception} \\$${2:e}) {\n\t$0\n}", "catch clause", true},
    {"finally", "finally {\n\t$0\n}", "finally clause", true},
    {"const", "const ${1:NAME} = ${2:value};", "constant declaration", true},
    {"yield", "yield ", "yield expression"},
    {"new", "new ${1:}", "object instantiation", true},
}};

RankedCompletionItem ItemOf(const Row& row, int score, bool with_command) {
  RankedCompletionItem out;
  CompletionItem& item = out.item;
  item.label = std::string(row.label);
  // Filtering goes by the label because the inserted text may hold placeholder syntax that the
  // user does not type.
  item.filter_text = item.label;
  item.kind = kKeywordKind;
  item.detail = std::string(row.detail);
  item.insert_text = std::string(row.insert);
  if (row.snippet) item.insert_text_format = kSnippetFormat;
  // The row has to ask for the follow-up and the caller has to allow it. The command reopens the
  // suggestion list, which suits words such as `extends` that need a name next.
  if (with_command && row.retrigger)
    item.command = Command{"Suggest", "editor.action.triggerSuggest", {}};
  out.score = score;
  return out;
}

// Leaves what the list already holds and adds the matching rows behind it. With scores 50 and 40,
// the prefix "include" gives `include` 50 and `include_once` 40, while "INC" gives both 40.
template <size_t N>
void AppendMatches(const std::array<Row, N>& table, std::string_view prefix, int exact, int other,
                   bool with_command, RankedItems& list) {
  for (const Row& row : table) {
    if (!base::StartsWithAsciiFold(row.label, prefix)) continue;
    // An empty prefix passes the test above for every row but equals no label, so those rows get
    // the lower score.
    list.push_back(
        ItemOf(row, base::EqualsAsciiFold(row.label, prefix) ? exact : other, with_command));
  }
}

}  // namespace

// The list is taken by value and handed back, so a caller can pass one list through several tables
// in turn.
RankedItems ConstructCompletions(std::string_view prefix, RankedItems list) {
  AppendMatches(kConstructs, prefix, 50, 40, false, list);
  return list;
}

RankedItems MagicMethodCompletions(std::string_view prefix) {
  RankedItems list;
  AppendMatches(kMagicMethods, prefix, 55, 45, false, list);
  return list;
}

RankedItems KeywordCompletions(std::string_view prefix, RankedItems list) {
  // Without this return an empty prefix would match the whole table and add its 37 rows to the
  // list.
  if (prefix.empty()) return list;
  AppendMatches(kKeywords, prefix, 45, 35, true, list);
  return list;
}

std::pair<std::string, bool> CallSnippet(std::string_view name,
                                         const std::vector<symbols::ParamInfo>& params) {
  std::string text(name);
  size_t required = 0;
  // Counting stops at the first parameter that may be left out, even if a required one follows:
  // for `f` with a, then b with a default, then c, the result is `f(${1:a})`.
  while (required < params.size() && !params[required].has_default && !params[required].optional &&
         !params[required].variadic)
    ++required;
  if (required == 0) return {text + "()", true};
  text.push_back('(');
  for (size_t j = 0; j < required; ++j) {
    if (j > 0) text += ", ";
    // Stops count from 1 because stop 0 is the final cursor position in a snippet. Two required
    // parameters a and b give `f(${1:a}, ${2:b})`.
    text += "${" + std::to_string(j + 1) + ":" + params[j].name + "}";
  }
  text.push_back(')');
  return {text, true};
}

}  // namespace phpq::lsp::navigation
