// The built-in catalogue is data: every row of the engine's filters,
// functions and block directives is in this one file.
#include "templates/catalogue.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include "types/intern.h"

namespace phpq::templates {

namespace {

// Both views point at string literals, so a row owns nothing. The default is kept as source text,
// quotes included: the format of date is stored as 'Y-m-d' with its single quotes, while 2, null
// and [] stand bare.
struct ParamRow {
  std::string_view name;
  std::string_view default_text;
};

// Rows are filled by position, so a new field or a changed order has to be carried through both
// tables of this type and through MakeFunctionRules.
struct FunctionRow {
  std::string_view name;
  // The list refers to an array that the language keeps alive as long as the row. For the
  // namespace-scope tables that is the whole program, but a copy of a shorter-lived row would keep
  // a dangling list.
  std::initializer_list<ParamRow> params;
  // Independent of params: format, dump and dd name no parameter and set this flag, so an empty
  // list alone does not mean that no argument is accepted.
  bool variadic;
  std::string_view description;
  std::string_view example;
};

// A row serves two ends: BuiltinBlocks copies its texts into records, while FindBlock and
// IsEndWord recognise tags by keyword and closer. All six fields are of one type, so two swapped
// values still compile.
struct BlockRow {
  std::string_view keyword;
  std::string_view syntax;
  // Empty for a single tag. ScopedDeclarations opens a scope for a keyword that has a closer, so
  // giving one to set would put its variable into a scope that the next end word throws away.
  std::string_view closer;
  std::string_view branch;  // non-empty: the block has branch tags
  std::string_view description;
  std::string_view example;
};

// IsBuiltinFilter compares names exactly, so they stand here just as a template writes them. An
// alias needs a row of its own: nothing links esc to escape but the description.
const FunctionRow kFilterRows[] = {
    {"abs", {}, false, "Returns the absolute value of a number.", "{{ x |> abs }}"},
    {"batch",
     {{"size", ""}, {"fill", "null"}},
     false,
     "Splits a list into chunks of the given size, filling up the last chunk with fill.",
     "{{ items |> batch(3, '-') }}"},
    {"capitalize",
     {},
     false,
     "Upper-cases the first character of the text and lower-cases the rest.",
     "{{ name |> capitalize }}"},
    {"ceil", {}, false, "Rounds a number up to the next whole number.", "{{ price |> ceil }}"},
    {"data_uri",
     {{"mime", "'application/octet-stream'"}},
     false,
     "Encodes the value as a data: URI of the given MIME type.",
     "{{ image |> data_uri('image/png') }}"},
    {"date",
     {{"format", "'Y-m-d'"}},
     false,
     "Formats a date or timestamp with a PHP date format.",
     "{{ post.published |> date('d.m.Y') }}"},
    {"date_modify",
     {{"modifier", ""}},
     false,
     "Returns the date moved by a relative modifier such as '+1 day'.",
     "{{ post.published |> date_modify('+1 day') }}"},
    {"default",
     {{"fallback", "null"}},
     false,
     "Returns the fallback when the value is undefined or null.",
     "{{ user.nickname |> default('Anonymous') }}"},
    {"empty",
     {{"fallback", "\"\""}},
     false,
     "Returns the fallback when the value is empty.",
     "{{ comment.body |> empty('No comment') }}"},
    {"escape",
     {},
     false,
     "HTML-escape the value (htmlspecialchars). Rarely needed \u2014 auto-escaping is on by "
     "default.",
     "{{ x |> escape }}"},
    {"esc", {}, false, "Alias of escape.", "{{ x |> esc }}"},
    {"first",
     {},
     false,
     "Returns the first element of a list or the first character of a text.",
     "{{ items |> first }}"},
    {"floor",
     {},
     false,
     "Rounds a number down to the previous whole number.",
     "{{ price |> floor }}"},
    {"format",
     {},
     true,
     "Formats the text with printf-style placeholders filled by the arguments.",
     "{{ '%d items' |> format(count) }}"},
    {"format_datetime",
     {{"dateStyle", "'medium'"},
      {"timeStyle", "'medium'"},
      {"locale", "null"},
      {"timezone", "null"}},
     false,
     "Formats a date with the locale's date and time styles.",
     "{{ event.start |> format_datetime('long', 'short') }}"},
    {"json", {}, false, "Encodes the value as JSON.", "{{ settings |> json }}"},
    {"join",
     {{"glue", "''"}},
     false,
     "Joins the elements of a list with the glue between them.",
     "{{ tags |> join(', ') }}"},
    {"keys", {}, false, "Returns the keys of an array.", "{{ options |> keys }}"},
    {"last",
     {},
     false,
     "Returns the last element of a list or the last character of a text.",
     "{{ items |> last }}"},
    {"length",
     {},
     false,
     "Returns the number of elements of a list or of characters of a text.",
     "{{ items |> length }}"},
    {"lower", {}, false, "Converts the text to lower case.", "{{ name |> lower }}"},
    {"map",
     {{"fn", ""}},
     false,
     "Applies an inline function to every element of a list.",
     "{{ users |> map(u => u.name) }}"},
    {"merge",
     {{"other", "[]"}},
     false,
     "Merges the array with another one.",
     "{{ defaults |> merge(options) }}"},
    {"nl2br",
     {},
     false,
     "Inserts an HTML line break before every line feed of the text.",
     "{{ message |> nl2br }}"},
    {"number",
     {{"decimals", "2"}},
     false,
     "Formats a number with grouped thousands and the given number of decimals.",
     "{{ total |> number(2) }}"},
    {"raw",
     {},
     false,
     "Disable auto-escaping for this output. Use with caution.",
     "{{ html |> raw }}"},
    {"reduce",
     {{"fn", ""}, {"initial", "null"}},
     false,
     "Reduces a list to one value with an inline function, starting from initial.",
     "{{ prices |> reduce((sum, p) => sum + p, 0) }}"},
    {"replace",
     {{"search", ""}, {"replace", "''"}},
     false,
     "Replaces every occurrence of search in the text.",
     "{{ title |> replace('-', ' ') }}"},
    {"reverse", {}, false, "Reverses a list or a text.", "{{ items |> reverse }}"},
    {"round",
     {{"precision", "0"}},
     false,
     "Rounds a number to the given precision.",
     "{{ rating |> round(1) }}"},
    {"shuffle",
     {},
     false,
     "Returns the elements of a list in random order.",
     "{{ cards |> shuffle }}"},
    {"slice",
     {{"start", ""}, {"length", "null"}},
     false,
     "Extracts a part of a list or a text.",
     "{{ items |> slice(0, 3) }}"},
    {"slug",
     {{"separator", "'-'"}},
     false,
     "Turns the text into a lower-case, URL-friendly slug.",
     "{{ post.title |> slug }}"},
    {"sort", {}, false, "Sorts the elements of a list.", "{{ names |> sort }}"},
    {"split",
     {{"delimiter", ""}, {"limit", "PHP_INT_MAX"}},
     false,
     "Splits the text into a list at every delimiter.",
     "{{ csv |> split(',') }}"},
    {"striptags",
     {{"allowedTags", "''"}},
     false,
     "Removes HTML and PHP tags from the text.",
     "{{ body |> striptags('<p>') }}"},
    {"title",
     {},
     false,
     "Upper-cases the first character of every word of the text.",
     "{{ heading |> title }}"},
    {"trim", {}, false, "Removes white space from both ends of the text.", "{{ input |> trim }}"},
    {"truncate",
     {{"length", ""}, {"ellipsis", "'\u2026'"}},
     false,
     "Shortens the text to the given length and appends the ellipsis.",
     "{{ summary |> truncate(80) }}"},
    {"unicode",
     {{"start", "0"}, {"length", "null"}},
     false,
     "Extracts a part of the text counted in Unicode characters.",
     "{{ name |> unicode(0, 1) }}"},
    {"upper", {}, false, "Converts the text to upper case.", "{{ code |> upper }}"},
    {"url_encode",
     {},
     false,
     "Percent-encodes the value for use in a URL.",
     "{{ query |> url_encode }}"},
    {"values", {}, false, "Returns the values of an array.", "{{ options |> values }}"},
};

// The name include is here and among the block directives as well, because the call and the tag
// are looked up in different tables: IsBuiltinFunction reads this one, FindBlock the other.
const FunctionRow kFunctionRows[] = {
    {"context",
     {{"vars", "[]"}},
     false,
     "Returns the current template variables array.",
     "{{ dump(context()) }}"},
    {"include",
     {{"view", ""}, {"context", "[]"}},
     false,
     "Render another template dynamically.",
     "{{ include('partials/' ~ kind, ['item' => item]) }}"},
    {"dump",
     {},
     true,
     "Debug dump (only in debug mode, eliminated in production).",
     "{{ dump(user, items) }}"},
    {"dd", {}, true, "Debug dump and die (always active).", "{{ dd(user) }}"},
};

// Keywords have to be lower case and unique. FindBlock lowers the name it is given and takes the
// first match, so a keyword with a capital would never be found, nor would a second row of the
// same name. The rows elseif and else have no closer, so they neither open nor close a scope.
const BlockRow kBlockRows[] = {
    {"if", "{% if condition %}", "endif", "{% elseif condition %} / {% else %}",
     "Renders its body when the condition holds.",
     "{% if user.isAdmin %}\n  <a href=\"/admin\">Admin</a>\n{% elseif user %}\n  Hello, "
     "{{ user.name }}\n{% else %}\n  <a href=\"/login\">Log in</a>\n{% endif %}"},
    {"elseif", "{% elseif condition %}", "", "",
     "Adds a further condition to an if block, tried when the earlier ones failed.",
     "{% if count > 10 %}\n  Many\n{% elseif count > 0 %}\n  A few\n{% endif %}"},
    {"else", "{% else %}", "", "",
     "Renders its body when no earlier condition of the if block held.",
     "{% if items %}\n  {{ items |> length }} items\n{% else %}\n  No items\n{% endif %}"},
    {"for", "{% for var in items %}", "endfor", "", "Repeats its body for every element of a list.",
     "{% for item in items %}\n  <li>{{ item.name }}</li>\n{% endfor %}"},
    {"foreach", "{% foreach var in items %}", "endforeach", "",
     "Repeats its body for every element of a list, like for.",
     "{% foreach user in users %}\n  {{ loop.index }}: {{ user.name }}\n{% endforeach %}"},
    {"while", "{% while condition %}", "endwhile", "",
     "Repeats its body as long as the condition holds.",
     "{% while page < pages %}\n  {% set page = page + 1 %}\n{% endwhile %}"},
    {"block", "{% block name %}", "endblock", "",
     "Defines a named block that a child template can override.",
     "{% block content %}\n  <h1>{{ title }}</h1>\n{% endblock %}"},
    {"macro", "{% macro @name(params) %}", "endmacro", "",
     "Defines a reusable macro, called as @name(args).",
     "{% macro @card(title, body) %}\n  <div class=\"card\"><h2>{{ title }}</h2>{{ body "
     "}}</div>\n{% endmacro %}"},
    {"with", "{% with var = expr %}", "endwith", "",
     "Renders its body with one more variable in scope.",
     "{% with total = price * quantity %}\n  Total: {{ total |> number }}\n{% endwith %}"},
    {"set", "{% set var = expr %}", "", "", "Assigns a value to a variable.",
     "{% set title = 'Home' %}"},
    {"extends", "{% extends \"layout\" %}", "", "",
     "Makes this template a child of a parent layout.",
     "{% extends \"phpquenrix/layouts/base\" %}"},
    {"include", "{% include \"partial\" %}", "", "", "Renders another template in place.",
     "{% include \"partials/header\" %}"},
    {"import", "{% import \"macros\" as alias %}", "", "",
     "Imports the macros of a template under an alias.", "{% import \"macros/forms\" as forms %}"},
    {"from", "{% from \"macros\" import @macro1, @macro2 %}", "", "",
     "Imports single macros of a template.", "{% from \"macros/forms\" import @input, @button %}"},
    {"use", "{% use \"traits\" %}", "", "", "Reuses the blocks of another template.",
     "{% use \"blocks/sidebar\" %}"},
    {"autoescape", "{% autoescape [true|false] %}", "endautoescape", "",
     "Turns auto-escaping on or off for its body.",
     "{% autoescape false %}\n  {{ trusted_html }}\n{% endautoescape %}"},
    {"verbatim", "{% verbatim %}", "endverbatim", "",
     "Outputs its body without reading template syntax in it.",
     "{% verbatim %}\n  {{ shown as written }}\n{% endverbatim %}"},
    {"spaceless", "{% spaceless %}", "endspaceless", "",
     "Removes the white space between HTML tags of its body.",
     "{% spaceless %}\n  <div>\n    <strong>tight</strong>\n  </div>\n{% endspaceless %}"},
    {"filter", "{% filter name %}", "endfilter", "", "Applies a filter to the whole rendered body.",
     "{% filter upper %}\n  shouted text\n{% endfilter %}"},
    {"cache", "{% cache key [ttl] %}", "endcache", "",
     "Caches the rendered body under a key, for a time when one is given.",
     "{% cache 'sidebar' 3600 %}\n  {% include \"partials/sidebar\" %}\n{% endcache %}"},
    {"embed", "{% embed \"block\" %}", "endembed", "",
     "Includes a template and overrides its blocks in place.",
     "{% embed \"partials/panel\" %}\n  {% block body %}Panel body{% endblock %}\n"
     "{% endembed %}"},
    {"sandbox", "{% sandbox %}", "endsandbox", "",
     "Renders its body under the sandbox's security policy.",
     "{% sandbox %}\n  {% include \"user/bio\" %}\n{% endsandbox %}"},
    {"component", "{% component name [props] %}", "endcomponent", "",
     "Renders a component with properties and slots.",
     "{% component alert ['type' => 'warning'] %}\n  Check your input.\n{% endcomponent %}"},
    {"slot", "{% slot name %}", "endslot", "", "Fills a named slot of the enclosing component.",
     "{% slot footer %}\n  <button>Close</button>\n{% endslot %}"},
    {"raw", "{% raw %}", "endraw", "", "Outputs its body as written, without evaluating it.",
     "{% raw %}\n  {{ not evaluated }}\n{% endraw %}"},
    {"trans", "{% trans message %}", "endtrans", "",
     "Translates its message into the current locale.",
     "{% trans 'welcome.title' %}\n  Welcome!\n{% endtrans %}"},
    {"do", "{% do expr %}", "", "", "Evaluates an expression without printing it.",
     "{% do items.append(item) %}"},
    {"flush", "{% flush %}", "", "", "Flushes the output rendered so far.", "{% flush %}"},
};

// Each name is lower case, with single backslashes once the escapes are read and none in front, so
// a class name has to be brought into that form before it is compared. The size must follow the
// list: a fifth name does not compile with 4, and a size that is too large leaves empty views at
// the end.
constexpr std::array<std::string_view, 4> kEngineClasses = {
    "tessary\\tessaryengine",
    "tessary\\tessaryenginetrait",
    "velkor\\core\\engines\\tessaryengine",
    "velkor\\core\\viewengine",
};

// Turns static rows into records that own their strings. N is deduced from the array reference, so
// the row count cannot disagree with the table.
template <size_t N>
std::vector<FunctionRule> MakeFunctionRules(const FunctionRow (&rows)[N]) {
  std::vector<FunctionRule> rules;
  rules.reserve(N);
  for (const FunctionRow& row : rows) {
    FunctionRule rule;
    rule.Name = row.name;
    for (const ParamRow& p : row.params) {
      // The braces build one parameter record, name first and default second. The strings are
      // spelled out because a string_view does not convert to std::string implicitly. For batch
      // this runs twice and gives size, then fill with the default null.
      rule.Params.push_back({std::string(p.name), std::string(p.default_text)});
    }
    rule.Variadic = row.variadic;
    rule.Description = row.description;
    rule.Example = row.example;
    rules.push_back(std::move(rule));
  }
  return rules;
}

// A linear, case-sensitive search: upper is found among the filters, Upper is not. The lambda
// takes a FunctionRule, so the template is meant for containers of that type and not for the block
// rules.
template <class Rules>
bool HasName(const Rules& rules, std::string_view name) {
  return std::any_of(rules.begin(), rules.end(),
                     [&](const FunctionRule& r) { return r.Name == name; });
}

// Null means that no directive has this keyword. Otherwise the pointer leads into the static
// table, so it stays valid and is not the caller's to free. End words are not keywords: for gives
// its row, endfor gives null.
const BlockRow* FindBlock(std::string_view name) {
  std::string buf;
  // Lowering makes FOR and for find the same row. buf has to live as long as the loop, since the
  // lowered view may point into it.
  const std::string_view lw = types::LowerView(name, buf);
  for (const BlockRow& row : kBlockRows) {
    if (row.keyword == lw) return &row;
  }
  return nullptr;
}

}  // namespace

// The table is converted on the first call; the language lets one thread run the initialiser of a
// local static while others wait. Later calls return the same vector, so references to its rules
// stay good while the program runs.
const std::vector<FunctionRule>& BuiltinFilters() {
  static const std::vector<FunctionRule> rules = MakeFunctionRules(kFilterRows);
  return rules;
}

const std::vector<FunctionRule>& BuiltinFunctions() {
  static const std::vector<FunctionRule> rules = MakeFunctionRules(kFunctionRows);
  return rules;
}

// Block rows need a conversion of their own, as they have no parameters and gain a flag. The
// lambda is called on the spot as the initialiser of the static, so the loop runs once.
const std::vector<BlockRule>& BuiltinBlocks() {
  static const std::vector<BlockRule> rules = [] {
    std::vector<BlockRule> out;
    for (const BlockRow& row : kBlockRows) {
      // The braces fill the record by position, so this order has to match the fields of
      // BlockRule. The fourth value is derived from the row: if has a branch text and gets true,
      // while has none and gets false.
      out.push_back({std::string(row.keyword), std::string(row.syntax), std::string(row.closer),
                     !row.branch.empty(), std::string(row.branch), std::string(row.description),
                     std::string(row.example)});
    }
    return out;
  }();
  return rules;
}

// The span looks at the constexpr array itself, so nothing is copied and a caller can keep it.
std::span<const std::string_view> BuiltinEngineClasses() { return kEngineClasses; }

bool IsBuiltinFilter(std::string_view name) { return HasName(BuiltinFilters(), name); }

bool IsBuiltinFunction(std::string_view name) { return HasName(BuiltinFunctions(), name); }

// The result is a view of the table's literal, not of the argument or the lowered buffer, so it
// outlives the call. The caller cannot tell an unknown name from a single tag: for gives endfor,
// but set and a made-up word both give an empty view.
std::string_view EndWordOf(std::string_view name) {
  const BlockRow* row = FindBlock(name);
  return row == nullptr ? std::string_view() : row->closer;
}

// True for each keyword of the table, with or without an end word, so set and else count here too.
// Whether a body follows is a question for EndWordOf.
bool IsDirectiveOpener(std::string_view lw) { return FindBlock(lw) != nullptr; }

// Compares without lowering, unlike FindBlock, so the caller has to pass lower case: endif
// matches, EndIf does not.
bool IsEndWord(std::string_view lw) {
  // Words without the prefix are rejected before the table is read. This makes the prefix a rule
  // for the table: a closer that did not begin with "end" would never be recognised here.
  if (lw.size() < 3 || lw.substr(0, 3) != "end") return false;
  for (const BlockRow& row : kBlockRows) {
    // The prefix alone does not decide: endelse gets this far, but no row has it as its closer, so
    // the result is false.
    if (!row.closer.empty() && row.closer == lw) return true;
  }
  return false;
}

}  // namespace phpq::templates
