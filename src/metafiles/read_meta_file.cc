/*
 * Turns a PHP meta file into rules by reading its syntax tree; none of the PHP is run.
 * ReadMetaFile loads and parses the text, and ExtractMetaRules finds the meta namespace and walks
 * its statements twice: first to collect argument sets, then to apply the directives that may
 * refer to them. Small helpers reduce nodes to texts and indexes, with an empty text or no value
 * for shapes they do not know. A directive that cannot be read is dropped while the rest still
 * count.
 */
#include "metafiles/read_meta_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "metafiles/meta_texts.h"
#include "parsecache/parse_text.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::metafiles {
namespace {

using ast::As;
using ast::Node;
using SetTable = std::map<std::string, std::vector<std::string>, std::less<>>;

// Different lengths settle the answer first, so a mere prefix never counts as equal.
bool SameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && types::CompareFold(a, b, 0, 0, a.size(), b.size()) == 0;
}

std::string Lower(std::string_view text) { return types::LowerText(text); }

// Call arguments come wrapped in an Argument node, and the node tests below look for the
// expression inside it. Other nodes pass through unchanged.
const Node* Unwrap(const Node* n) {
  if (const auto* arg = As<ast::Argument>(n)) return arg->Expr;
  return n;
}

// Null gives an empty text, so callers can pass optional children and test only for emptiness.
std::string NameOf(const Node* n) { return n == nullptr ? std::string() : ast::NameText(n); }

bool IsNameNode(const Node* n) {
  return As<ast::NameName>(n) || As<ast::NameFullyQualified>(n) || As<ast::NameRelative>(n);
}

// Takes off one pair of matching quotes and leaves escapes as they stand: 'abc' has five
// characters, of which the middle three remain. Text without such a pair is returned as it is.
std::optional<std::string> StringLiteralText(const Node* n) {
  if (const auto* s = As<ast::ScalarString>(n)) {
    std::string_view v = s->Value;
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
  }
  if (const auto* e = As<ast::ScalarEncapsed>(n)) {
    // A string of one plain part has a fixed value. With several parts, or a variable as the part,
    // it has none and is refused.
    if (e->Parts.size() == 1) {
      if (const auto* part = As<ast::ScalarEncapsedStringPart>(e->Parts[0])) {
        return std::string(part->Value);
      }
    }
  }
  return std::nullopt;
}

// The class name of Foo::class, or empty.
std::string ClassOfClassConstant(const Node* n) {
  const auto* fetch = As<ast::ExprClassConstFetch>(n);
  if (fetch == nullptr || !SameFold(NameOf(fetch->Const), "class")) return {};
  return NameOf(fetch->Class);
}

// An empty result means "no type here". An empty string literal gives the same, because the first
// test already returns for it.
std::string TypeTextOf(const Node* n) {
  if (auto text = StringLiteralText(n)) return *text;
  if (IsNameNode(n)) return NameOf(n);
  return ClassOfClassConstant(n);
}

// Plain decimal digits only; hexadecimal, octal, binary and separated
// literals are refused, and the rule that uses them is dropped.
std::optional<int64_t> DecimalDigits(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Blank text must not pass as index 0.
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
    // further 7 just fits, as it gives INT64_MAX, while for 8 the bound drops to ...579 and the
    // number is refused.
    if (value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// -1 for an expression that is not an integer literal; nothing for an
// integer literal that is not plain decimal digits.
std::optional<int64_t> ArgumentIndex(const Node* n) {
  if (const auto* number = As<ast::ScalarLnumber>(n)) return DecimalDigits(number->Value);
  return -1;
}

// What a directive is about: a lower- or mixed-case name and, optionally, the argument that
// selects the result. A default-made Target has an empty text, which callers take as "not
// recognised".
struct Target {
  std::string text;
  int64_t index = -1;
  bool valid = true;  // false when the bound argument is an unreadable index
};

// Reads the index written inside the target: f(0) gives 0 and f() gives -1, any argument. An
// unreadable number such as f(0x1) also leaves -1, so `valid` is what keeps it from passing as
// "any".
Target FirstArgumentIndex(std::string text, const ast::NodeList& args) {
  if (args.size() == 0) return {std::move(text), -1, true};
  auto index = ArgumentIndex(Unwrap(args[0]));
  return {std::move(text), index.value_or(-1), index.has_value()};
}

// Accepts a class constant, a static call, a function call or a bare name. A method target becomes
// "Class::method"; the case is kept here, and callers lower it before storing.
Target DirectiveTarget(const Node* n) {
  if (std::string cls = ClassOfClassConstant(n); !cls.empty()) return {cls, -1, true};
  if (const auto* call = As<ast::ExprStaticCall>(n)) {
    std::string cls = NameOf(call->Class);
    std::string method = NameOf(call->Call);
    if (cls.empty() || method.empty()) return {};
    // A call spelled with `class` as its method stands for the class itself, like the constant
    // form above.
    if (SameFold(method, "class")) return {cls, -1, true};
    return FirstArgumentIndex(cls + "::" + method, call->Arguments);
  }
  if (const auto* call = As<ast::ExprFunctionCall>(n)) {
    std::string name = NameOf(call->Function);
    if (name.empty()) return {};
    return FirstArgumentIndex(std::move(name), call->Arguments);
  }
  if (As<ast::NameName>(n) || As<ast::NameFullyQualified>(n)) return {NameOf(n), -1, true};
  return {};
}

// Declared ahead because the two functions call each other: literal(...) holds arguments that are
// values in turn.
void LiteralValues(const Node* n, const SetTable& sets, std::vector<std::string>& out);

// `from` skips the leading arguments that are not values: two for expectedArguments, one for
// registerArgumentsSet.
void LiteralValuesOfArgs(const ast::NodeList& args, size_t from, const SetTable& sets,
                         std::vector<std::string>& out) {
  for (size_t i = from; i < args.size(); ++i) LiteralValues(Unwrap(args[i]), sets, out);
}

// Flattens one expression into texts appended to `out`. Shapes it does not know add nothing, so
// callers detect a useless directive by an empty list.
void LiteralValues(const Node* n, const SetTable& sets, std::vector<std::string>& out) {
  if (const auto* call = As<ast::ExprFunctionCall>(n)) {
    const std::string name = Lower(NameOf(call->Function));
    if (name == "literal") {
      LiteralValuesOfArgs(call->Arguments, 0, sets, out);
    } else if (name == "argumentsset" && call->Arguments.size() > 0) {
      if (auto set_name = StringLiteralText(Unwrap(call->Arguments[0]))) {
        // Set names are matched with their case. An unknown name adds nothing, and the other
        // values of the directive still count.
        if (auto it = sets.find(*set_name); it != sets.end()) {
          out.insert(out.end(), it->second.begin(), it->second.end());
        }
      }
    }
  } else if (As<ast::ScalarString>(n)) {
    // The dereference relies on StringLiteralText giving a value for every ScalarString.
    out.push_back(*StringLiteralText(n));
  } else if (const auto* fetch = As<ast::ExprClassConstFetch>(n)) {
    std::string cls = NameOf(fetch->Class), constant = NameOf(fetch->Const);
    if (!cls.empty() && !constant.empty()) out.push_back(cls + "::" + constant);
  } else if (const auto* constant = As<ast::ExprConstFetch>(n)) {
    if (std::string name = NameOf(constant->Const); !name.empty()) out.push_back(std::move(name));
  } else if (const auto* either = As<ast::ExprBinaryBitwiseOr>(n)) {
    // Alternatives are listed separately, left first: A::X | A::Y adds "A::X" and then "A::Y".
    LiteralValues(either->Left, sets, out);
    LiteralValues(either->Right, sets, out);
  }
}

// The array of a map([...]) call, or null.
const ast::ExprArray* MapArray(const Node* n) {
  const auto* call = As<ast::ExprFunctionCall>(n);
  if (call == nullptr || call->Arguments.size() == 0 ||
      !SameFold(NameOf(call->Function), kMapFunction)) {
    return nullptr;
  }
  return As<ast::ExprArray>(Unwrap(call->Arguments[0]));
}

// Calls f(key text, value) for every item with a key, a value and a text key.
template <class F>
void ForEachTextKeyedItem(const ast::ExprArray* array, F&& f) {
  for (const Node* n : array->Items) {
    const auto* item = As<ast::ExprArrayItem>(n);
    if (item == nullptr || item->Key == nullptr || item->Val == nullptr) continue;
    // Tests whether the key is a text, not whether it has content, so an empty text key is passed
    // on too.
    if (auto key = StringLiteralText(item->Key)) f(std::move(*key), item->Val);
  }
}

bool IsTrueConstant(const Node* n) {
  const auto* constant = As<ast::ExprConstFetch>(n);
  return constant != nullptr && SameFold(NameOf(constant->Const), kTrueWord);
}

// Reads parameters in two forms: a plain text is a name without default, and an inner array holds
// a name and a default, by key or by position.
std::vector<TessaryParam> TessaryParams(const Node* n) {
  std::vector<TessaryParam> params;
  const auto* array = As<ast::ExprArray>(n);
  if (array == nullptr) return params;
  for (const Node* element : array->Items) {
    const auto* item = As<ast::ExprArrayItem>(element);
    if (item == nullptr || item->Val == nullptr) continue;
    if (const auto* inner = As<ast::ExprArray>(item->Val)) {
      TessaryParam param;
      for (const Node* part_node : inner->Items) {
        const auto* part = As<ast::ExprArrayItem>(part_node);
        if (part == nullptr || part->Val == nullptr) continue;
        // A value that is not a string literal reads as empty: in ['len', 10] the number leaves
        // the default unset.
        const std::string value = StringLiteralText(part->Val).value_or("");
        if (part->Key != nullptr) {
          const std::string key = Lower(StringLiteralText(part->Key).value_or(""));
          if (key == "name") param.name = value;
          if (key == "default") param.default_value = value;
        } else if (param.name.empty()) {
          param.name = value;
        } else if (param.default_value.empty()) {
          param.default_value = value;
        }
      }
      params.push_back(std::move(param));
    } else if (auto name = StringLiteralText(item->Val)) {
      params.push_back({std::move(*name), ""});
    }
  }
  return params;
}

// Holds the fields of filters, functions and directives together, because an entry is parsed
// before its kind matters. AddTessaryEntries later copies just those that its kind has.
struct TessaryEntry {
  std::string return_type;
  std::vector<TessaryParam> params;
  bool variadic = false;
  std::string description, example, syntax, closer, branch;
  bool has_branch = false;
};

TessaryEntry ParseTessaryEntry(const Node* value) {
  TessaryEntry entry;
  // The short form: a text, name or class constant in place of an array is the return type, and
  // all else stays at its default.
  if (std::string type = TypeTextOf(value); !type.empty()) {
    entry.return_type = std::move(type);
    return entry;
  }
  const auto* array = As<ast::ExprArray>(value);
  if (array == nullptr) return entry;
  ForEachTextKeyedItem(array, [&entry](std::string key, const Node* v) {
    // Keys are matched without regard to case and unknown ones are ignored. If a key is repeated,
    // the last one wins.
    key = Lower(key);
    auto text = [v] { return StringLiteralText(v).value_or(""); };
    if (key == "params") entry.params = TessaryParams(v);
    if (key == "return") entry.return_type = TypeTextOf(v);
    if (key == "syntax") entry.syntax = text();
    if (key == "branch") entry.branch = text();
    if (key == "closer") entry.closer = text();
    if (key == "example") entry.example = text();
    if (key == "description") entry.description = text();
    if (key == "variadic") entry.variadic = IsTrueConstant(v);
    if (key == "has_branch") entry.has_branch = IsTrueConstant(v);
  });
  return entry;
}

// A template because filters and functions are distinct types with the same members. Syntax,
// closer and branch have no place in either and are left behind.
template <class Callable>
Callable CallableOf(const std::string& name, TessaryEntry entry) {
  Callable c;
  c.name = name;
  c.return_type = std::move(entry.return_type);
  c.params = std::move(entry.params);
  c.variadic = entry.variadic;
  c.description = std::move(entry.description);
  c.example = std::move(entry.example);
  return c;
}

// `target` must already be lower case and one of the three names ApplyOverride tests for; whatever
// is not a filter or a function is stored as a directive.
void AddTessaryEntries(MetaRules& rules, std::string_view target, const Node* value) {
  const ast::ExprArray* array = MapArray(value);
  if (array == nullptr) return;
  // The map makes the last of two identical names win and puts entries in byte order, not file
  // order. Names differing in case both survive here; MergeMetaRules then keeps the first, so
  // "Upper" beats "upper".
  std::map<std::string, TessaryEntry> entries;
  ForEachTextKeyedItem(array, [&entries](std::string key, const Node* v) {
    entries.insert_or_assign(std::move(key), ParseTessaryEntry(v));
  });
  for (auto& [name, entry] : entries) {
    if (target == "tessary::filter") {
      rules.tessary_filters.push_back(CallableOf<TessaryFilter>(name, std::move(entry)));
    } else if (target == "tessary::function") {
      rules.tessary_functions.push_back(CallableOf<TessaryFunction>(name, std::move(entry)));
    } else {
      rules.tessary_directives.push_back(TessaryDirective{
          name, std::move(entry.syntax), std::move(entry.closer), entry.has_branch,
          std::move(entry.branch), std::move(entry.description), std::move(entry.example)});
    }
  }
}

void ApplyOverride(MetaRules& rules, const ast::ExprFunctionCall& call) {
  if (call.Arguments.size() < 2) return;
  Target target = DirectiveTarget(Unwrap(call.Arguments[0]));
  // An unreadable index drops the rule; going on with -1 would widen it to any argument.
  if (target.text.empty() || !target.valid) return;
  const std::string lower = Lower(target.text);
  const Node* second = Unwrap(call.Arguments[1]);
  // These targets are tested before the ordinary map is read, because their values describe
  // template features and would not do as type texts.
  if (lower == "tessary::filter" || lower == "tessary::function" || lower == "tessary::directive") {
    AddTessaryEntries(rules, lower, second);
    return;
  }
  const ast::ExprArray* array = MapArray(second);
  if (array == nullptr) return;
  OverrideRule rule{lower, target.index, {}};
  ForEachTextKeyedItem(array, [&rule](std::string key, const Node* v) {
    std::string type = TypeTextOf(v);
    // Items whose value names no type are skipped alone; of equal keys the last wins.
    if (!type.empty()) rule.map.insert_or_assign(std::move(key), types::ParseTypeText(type));
  });
  // An empty rule would do harm: in MergeMetaRules it would claim its target and index, and a
  // later source's usable rule would be dropped.
  if (!rule.map.empty()) rules.overrides.push_back(std::move(rule));
}

// The argument position comes from the second argument, not from the target:
// expectedArguments(f(), 1, 'a', 'b') gives target "f", index 1 and the values "a" and "b". An
// index written inside the target is not used.
void ApplyExpectedArguments(MetaRules& rules, const ast::ExprFunctionCall& call,
                            const SetTable& sets) {
  if (call.Arguments.size() < 3) return;
  Target target = DirectiveTarget(Unwrap(call.Arguments[0]));
  if (target.text.empty()) return;
  auto index = ArgumentIndex(Unwrap(call.Arguments[1]));
  // No value is an unreadable number and -1 is something other than an integer literal; a literal
  // rule needs a definite position, so both are refused.
  if (!index || *index < 0) return;
  std::vector<std::string> values;
  LiteralValuesOfArgs(call.Arguments, 2, sets, values);
  if (!values.empty()) rules.literal_rules.push_back({Lower(target.text), *index, values});
}

void RegisterArgumentsSet(MetaRules& rules, const ast::ExprFunctionCall& call, SetTable& sets) {
  if (call.Arguments.size() < 2) return;
  auto name = StringLiteralText(Unwrap(call.Arguments[0]));
  if (!name || name->empty()) return;
  std::vector<std::string> values;
  // Expands against the sets registered so far, so a set may include an earlier one but not one
  // that follows it.
  LiteralValuesOfArgs(call.Arguments, 1, sets, values);
  if (values.empty()) return;
  // Copies the name and the values into the table; this has to come before the next line, which
  // moves both away.
  sets.insert_or_assign(*name, values);
  rules.arguments_sets.push_back({std::move(*name), std::move(values)});
}

// A directive may be wrapped in an expression statement or stand as a bare call node. Anything
// else gives null.
const ast::ExprFunctionCall* DirectiveCall(const Node* statement) {
  if (const auto* expr = As<ast::StmtExpression>(statement)) {
    return As<ast::ExprFunctionCall>(expr->Expr);
  }
  return As<ast::ExprFunctionCall>(statement);
}

}  // namespace

// The parse errors are accepted but not consulted: rules are taken from whatever tree the parser
// produced.
MetaRulesPtr ExtractMetaRules(const Node* root, std::span<const lexer::ParseError>) {
  const auto* file = As<ast::Root>(root);
  if (file == nullptr) return nullptr;
  const ast::StmtNamespace* meta = nullptr;
  for (const Node* statement : file->Statements) {
    const auto* ns = As<ast::StmtNamespace>(statement);
    if (ns != nullptr && SameFold(NameOf(ns->Name), kMetaNamespace)) {
      meta = ns;
      // Only the first matching namespace is read; a second one in the same file is ignored.
      break;
    }
  }
  // Null says the file has no meta namespace. A namespace without usable directives gives a record
  // with empty lists instead.
  if (meta == nullptr) return nullptr;
  auto rules = std::make_shared<MetaRules>();
  SetTable sets;
  // Sets first, so a directive may use a set registered below it.
  for (const Node* statement : meta->Statements) {
    const auto* call = DirectiveCall(statement);
    if (call != nullptr && SameFold(NameOf(call->Function), "registerArgumentsSet")) {
      RegisterArgumentsSet(*rules, *call, sets);
    }
  }
  for (const Node* statement : meta->Statements) {
    const auto* call = DirectiveCall(statement);
    if (call == nullptr) continue;
    // The name is lowered once, so the names compared below must be written in lower case. Set
    // registrations match neither branch, as the first pass has handled them.
    const std::string name = Lower(NameOf(call->Function));
    if (name == "override") {
      ApplyOverride(*rules, *call);
    } else if (name == "expectedarguments") {
      ApplyExpectedArguments(*rules, *call, sets);
    }
  }
  return rules;
}

// A missing file has its own error kind, so callers can tell it from one that cannot be read.
// Success may still carry a null pointer when ExtractMetaRules finds no meta namespace, so both
// the result and the pointer need testing.
base::Result<MetaRulesPtr> ReadMetaFile(std::string_view path) {
  const std::string p(path);
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    const int err = errno;
    return base::Fail("open " + p + ": " + std::strerror(err),
                      err == ENOENT ? base::ErrorKind::kNotFound : base::ErrorKind::kIo);
  }
  auto text = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
  if (in.bad()) return base::Fail("read " + p + ": " + std::strerror(errno), base::ErrorKind::kIo);
  auto parsed = parsecache::ParseText(std::move(text));
  return ExtractMetaRules(parsed->root, parsed->errors);
}

}  // namespace phpq::metafiles
