#include "lsp/assist/front_tables.h"

#include <algorithm>
#include <array>
#include <utility>

namespace phpq::lsp::assist {
namespace {

template <class V, size_t N>
const V* Find(const std::array<std::pair<std::string_view, V>, N>& table, std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return &v;
  }
  return nullptr;
}

constexpr std::array<std::pair<std::string_view, RelationCountLabel>, 9> kRelationCountLabels = {{
    {"subclasses", {"1 subclass", "subclasses"}},
    {"implementations", {"1 implementation", "implementations"}},
    {"uses", {"1 use", "uses"}},
    {"overridecount", {"1 override", "overrides"}},
    {"implementationcount", {"1 implementation", "implementations"}},
    {"calls", {"1 call", "calls"}},
    {"reads", {"1 read", "reads"}},
    {"writes", {"1 write", "writes"}},
    {"usages", {"1 usage", "usages"}},
}};

constexpr std::array<std::pair<std::string_view, LanguageConstructDoc>, 15> kConstructDocs = {{
    {"array",
     {"array(...$values)", "array", "Language construct for array literals in legacy PHP syntax."}},
    {"declare",
     {"declare(...$directives)", "void", "Language construct for setting execution directives."}},
    {"echo",
     {"echo ...$values", "void",
      "Language construct that writes one or more expressions to output."}},
    {"empty",
     {"empty(mixed $value)", "bool",
      "Language construct that checks whether a variable is unset or evaluates to an empty "
      "value.\n\nhttps://www.php.net/manual/en/function.empty.php"}},
    {"eval",
     {"eval(string $code)", "mixed", "Language construct that evaluates PHP code from a string."}},
    {"exit",
     {"exit(string|int $status = 0)", "never",
      "Language construct that terminates script execution."}},
    {"die", {"die(string|int $status = 0)", "never", "Alias of exit()."}},
    {"include",
     {"include string $path", "mixed",
      "Language construct that includes and evaluates another file, emitting a warning on "
      "failure."}},
    {"include_once",
     {"include_once string $path", "mixed",
      "Language construct that includes a file at most once."}},
    {"isset",
     {"isset(mixed ...$values)", "bool",
      "Language construct that checks whether variables are defined and not null."}},
    {"list", {"list(...$values)", "array", "Language construct for destructuring assignments."}},
    {"print",
     {"print(string $value)", "int",
      "Language construct that writes a value to output and returns 1."}},
    {"require",
     {"require string $path", "mixed",
      "Language construct that includes and evaluates another file, raising a fatal error on "
      "failure."}},
    {"require_once",
     {"require_once string $path", "mixed",
      "Language construct that requires a file at most once."}},
    {"unset",
     {"unset(mixed ...$values)", "void",
      "Language construct that unsets one or more variables or array entries."}},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kDocTypeBaseTypes = {{
    {"class-string", "string"},
    {"interface-string", "string"},
    {"trait-string", "string"},
    {"enum-string", "string"},
    {"callable-string", "string"},
    {"numeric-string", "string"},
    {"non-empty-string", "string"},
    {"literal-string", "string"},
    {"non-falsy-string", "string"},
    {"truthy-string", "string"},
    {"lowercase-string", "string"},
    {"non-empty-lowercase-string", "string"},
    {"uppercase-string", "string"},
    {"positive-int", "int"},
    {"non-negative-int", "int"},
    {"negative-int", "int"},
    {"non-positive-int", "int"},
    {"literal-int", "int"},
    {"int-mask", "int"},
    {"int-mask-of", "int"},
    {"literal-float", "float"},
    {"positive-float", "float"},
    {"negative-float", "float"},
    {"literal-bool", "bool"},
    {"true", "bool"},
    {"false", "bool"},
    {"literal-null", "null"},
    {"non-empty-array", "array"},
    {"non-empty-list", "array"},
    {"key-of", "array-key"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kDocHtml = {{
    {"<p>", ""},
    {"</p>", "\n"},
    {"<ul>", "\n"},
    {"</ul>", ""},
    {"<li>", "- "},
    {"</li>", "\n"},
    {"<em>", "_"},
    {"</em>", "_"},
    {"<b>", "**"},
    {"</b>", "**"},
    {"<B>", "**"},
    {"</B>", "**"},
}};

constexpr std::array<std::string_view, 40> kServerKeys = {
    "PHP_SELF",
    "argv",
    "argc",
    "GATEWAY_INTERFACE",
    "SERVER_ADDR",
    "SERVER_NAME",
    "SERVER_SOFTWARE",
    "SERVER_PROTOCOL",
    "REQUEST_METHOD",
    "REQUEST_TIME",
    "REQUEST_TIME_FLOAT",
    "QUERY_STRING",
    "DOCUMENT_ROOT",
    "HTTP_ACCEPT",
    "HTTP_ACCEPT_CHARSET",
    "HTTP_ACCEPT_ENCODING",
    "HTTP_ACCEPT_LANGUAGE",
    "HTTP_CONNECTION",
    "HTTP_HOST",
    "HTTP_REFERER",
    "HTTP_USER_AGENT",
    "HTTPS",
    "REMOTE_ADDR",
    "REMOTE_HOST",
    "REMOTE_PORT",
    "REMOTE_USER",
    "REDIRECT_REMOTE_USER",
    "SCRIPT_FILENAME",
    "SERVER_ADMIN",
    "SERVER_PORT",
    "SERVER_SIGNATURE",
    "PATH_TRANSLATED",
    "SCRIPT_NAME",
    "REQUEST_URI",
    "PHP_AUTH_DIGEST",
    "PHP_AUTH_USER",
    "PHP_AUTH_PW",
    "AUTH_TYPE",
    "PATH_INFO",
    "ORIG_PATH_INFO",
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

RelationCountLabel RelationCountLabelOf(std::string_view kind) {
  const RelationCountLabel* label = Find(kRelationCountLabels, kind);
  return label ? *label : RelationCountLabel{};
}

std::string CountLabel(std::string_view kind, int64_t count) {
  const RelationCountLabel label = RelationCountLabelOf(kind);
  if (count == 1) return std::string(label.singular);
  return std::to_string(count) + " " + std::string(label.plural);
}

std::span<const std::string_view> TestFunctionNames() {
  static constexpr std::string_view kNames[] = {"test", "it", "describe"};
  return kNames;
}

bool IsTestFunctionName(std::string_view name) {
  for (std::string_view known : TestFunctionNames()) {
    if (name == known) return true;
  }
  return false;
}

const LanguageConstructDoc* FindLanguageConstructDoc(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return Find(kConstructDocs, Lower(name));
}

std::span<const std::string_view> LanguageConstructNames() {
  static const auto names = [] {
    std::array<std::string_view, kConstructDocs.size()> out{};
    for (size_t i = 0; i < kConstructDocs.size(); ++i) out[i] = kConstructDocs[i].first;
    std::sort(out.begin(), out.end());
    return out;
  }();
  return names;
}

const types::Type* SuperglobalShape(std::string_view name) {
  if (name != "_SERVER") return nullptr;
  static const types::Type* const shape = [] {
    std::vector<types::ShapeField> fields;
    for (std::string_view key : kServerKeys) {
      types::Type type = types::StringType();
      if (key == "argv") type = types::MakeArrayType(types::StringType());
      if (key == "argc" || key == "REQUEST_TIME") type = types::IntType();
      if (key == "REQUEST_TIME_FLOAT") type = types::FloatType();
      fields.push_back(types::ShapeField{std::string(key), std::move(type), true});
    }
    return new types::Type(types::MakeShapeType(std::move(fields), false));
  }();
  return shape;
}

bool IsGeneralTypeName(std::string_view name) {
  return name == "mixed" || name == "array" || name == "iterable" || name == "callable";
}

std::string_view DocTypeBaseType(std::string_view doc_type) {
  if (const size_t angle = doc_type.find('<'); angle != std::string_view::npos) {
    doc_type = doc_type.substr(0, angle);
  }
  const std::string_view* base = Find(kDocTypeBaseTypes, doc_type);
  return base ? *base : std::string_view();
}

std::string ReplaceDocHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '<') {
      for (const auto& [from, to] : kDocHtml) {
        if (text.substr(i).starts_with(from)) {
          out += to;
          i += from.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

const RE2& SeeTagPattern() {
  static const RE2* const pattern = new RE2(R"(\{@see\s+([^}]+)\})");
  return *pattern;
}

const RE2& InheritDocPattern() {
  static const RE2* const pattern = new RE2(R"((?i)\{?@inheritdoc\}?)");
  return *pattern;
}

}  // namespace phpq::lsp::assist
