// Type text resolution: class-like names in type hints and doc types made
// fully qualified against the namespace and imports, as PHP resolves them.
#include "types/type_text.h"

#include <algorithm>
#include <span>

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "base/text.h"
#include "infer/infer_context.h"
#include "infer/type_keywords.h"
#include "types/union.h"

namespace phpq::infer {
namespace {

namespace kw = type_keywords;

// Texts come from users; deeper nesting is left as written.
constexpr int kMaxDepth = 64;

std::string_view Trim(std::string_view s) { return base::TrimAsciiSpace(s); }

// Compares exactly, so the caller passes text that is already lower-cased, as the lists are.
template <size_t N>
bool InList(const std::array<std::string_view, N>& list, std::string_view lower) {
  return std::find(list.begin(), list.end(), lower) != list.end();
}

// Looks only at the first character after one optional sign: `-5` and `1.5` pass, a lone `-` does
// not. That is enough here, as no PHP class name starts with a digit.
bool IsNumericLiteral(std::string_view t) {
  if (t.starts_with('-') || t.starts_with('+')) t.remove_prefix(1);
  return !t.empty() && t[0] >= '0' && t[0] <= '9';
}

// A shape key as written: a name, a number or a quoted text, with an
// optional "?" marker.
bool LooksLikeShapeKey(std::string_view key) {
  if (key.ends_with('?')) key.remove_suffix(1);
  key = Trim(key);
  if (key.empty()) return false;
  if (types::IsQuotedLiteral(key)) return true;
  return std::all_of(key.begin(), key.end(), [](char c) {
    // Bytes from 0x80 up count as name characters, since PHP allows them in identifiers and a
    // UTF-8 key is made of them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The result doubles as the offset of the content behind the opener: `array{int}` gives 6, the
// index of `int`. 0 means that no opener matches.
size_t OpenerLength(std::string_view text, std::span<const std::string_view> openers) {
  for (std::string_view o : openers)
    if (base::StartsWithAsciiFold(text, o)) return o.size();
  return 0;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// 0 for a class import (no marker), 1 for `use function`, 2 for `use const`.
int UseKindOf(const ast::Node* type) {
  const auto* id = ast::As<ast::Identifier>(type);
  if (id == nullptr) return 0;
  if (base::EqualsAsciiFold(id->Value, kw::kUseFunction)) return 1;
  if (base::EqualsAsciiFold(id->Value, kw::kUseConst)) return 2;
  return 0;
}

std::string_view AfterLastBackslash(std::string_view s) {
  const size_t p = s.rfind('\\');
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

}  // namespace

std::vector<std::string_view> SplitGenericArgs(std::string_view text) {
  std::vector<std::string_view> pieces = types::SplitTopLevel(text, ',');
  // Keeps the result from ever being empty: text that the split gives no pieces for becomes one
  // trimmed argument.
  if (pieces.empty()) pieces.push_back(Trim(text));
  return pieces;
}

Type ParseResolvedType(std::string_view text) {
  return types::NormalizeType(types::ParseTypeText(text));
}

// Empty unless the type is `class-string` with exactly one argument and that argument is a class.
// The base is read from either a simple or a class type, and one leading backslash is dropped from
// the name.
std::string ClassStringTarget(const Type& type) {
  const auto* g = type.As<types::GenericType>();
  if (g == nullptr || g->args.size() != 1) return {};
  std::string_view base;
  if (const auto* s = g->base.As<types::SimpleType>()) base = s->name;
  if (const auto* c = g->base.As<types::ClassType>()) base = c->fqcn;
  if (!base::EqualsAsciiFold(base, kw::kClassString)) return {};
  const Type& arg = g->args[0];
  if (const auto* c = arg.As<types::ClassType>()) {
    std::string_view name = c->fqcn;
    if (name.starts_with('\\')) name.remove_prefix(1);
    return std::string(name);
  }
  return {};
}

std::string InferContext::ResolveTypeText(std::string_view text) const { return Resolve(text, 0); }

// The order of the cases carries the meaning: separators are split off first, wrappers are peeled
// next, and only what is left is treated as a name. Blank text gives an empty string, which the
// callers take as a sign to keep the piece as written.
std::string InferContext::Resolve(std::string_view text, int depth) const {
  std::string_view t = Trim(text);
  if (t.empty()) return {};
  // Every nested Resolve call adds one to the depth, while ResolveShape and ResolveCallable are
  // handed the depth unchanged and add one for their parts. This bounds the recursion on deeply
  // nested text.
  if (depth > kMaxDepth) return std::string(t);
  // Gives exactly one output per piece, falling back to the trimmed piece, so the joined text
  // keeps its number of members or arguments.
  auto each = [&](const std::vector<std::string_view>& pieces) {
    std::vector<std::string> out;
    out.reserve(pieces.size());
    for (std::string_view p : pieces) {
      std::string r = Resolve(p, depth + 1);
      out.push_back(r.empty() ? std::string(Trim(p)) : std::move(r));
    }
    return out;
  };
  // Unions, then intersections.
  if (auto pieces = types::SplitTopLevel(t, '|'); pieces.size() >= 2)
    return Join(each(pieces), "|");
  // Splitting at `|` first makes `&` bind tighter: `A&B|C` is cut into `A&B` and `C`, and `A&B` is
  // split here when it comes back through Resolve.
  if (auto pieces = types::SplitTopLevel(t, '&'); pieces.size() >= 2)
    return Join(each(pieces), "&");
  // A leading backslash marks a full name, so imports and namespace are not applied. The test has
  // to follow the splits above: `\A|B` starts with a backslash too, yet its `B` still needs
  // resolving.
  if (t.starts_with('\\')) {
    // `\Closure(Node): int` names its class fully, not its signature's types.
    if (OpenerLength(t.substr(1), kw::kCallableOpeners) > 0)
      return "\\" + ResolveCallable(t.substr(1), depth);
    return std::string(t);
  }
  if (t.starts_with('?')) {
    std::string r = Resolve(t.substr(1), depth + 1);
    // A lone `?` has nothing to resolve and stays; in namespace `App`, without a matching import,
    // `?Foo` becomes `?App\Foo`.
    return r.empty() ? std::string(t) : "?" + r;
  }
  // A bracketed group, possibly followed by "[]".
  if (t.size() > 2 && t.starts_with('(')) {
    int parens = 0;
    size_t close = std::string_view::npos;
    // Finds the partner of the first bracket, which is the `)` met while the count is 1. In
    // `((A)|B)[]` the one at index 3 only lowers the count from 2 to 1, and the one at index 6 is
    // taken.
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '(') {
        ++parens;
      } else if (t[i] == ')') {
        if (parens == 1) {
          close = i;
          break;
        }
        if (parens > 0) --parens;
      }
    }
    if (close != std::string_view::npos && close > 0) {
      std::vector<std::string_view> pieces;
      std::string_view inner = t.substr(1, close - 1);
      for (size_t start = 0;;) {
        const size_t bar = inner.find('|', start);
        pieces.push_back(inner.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
      }
      // Whatever follows the group is put back unchanged, so `(A|B)[]` in namespace `App` without
      // imports gives `(App\A|App\B)[]`.
      return "(" + Join(each(pieces), "|") + ")" + std::string(t.substr(close + 1));
    }
  }
  // Callable signatures: only the types of the parameters and the return.
  if (OpenerLength(t, kw::kCallableOpeners) > 0) return ResolveCallable(t, depth);
  // Generics; integer ranges keep their bounds.
  if (const size_t lt = t.find('<'); lt != std::string_view::npos && lt > 0 && t.back() == '>') {
    std::string_view base = t.substr(0, lt);
    // Without this exit the bounds would be resolved as types: in namespace `App`, the `max` of
    // `int<0, max>` would turn into `App\max`.
    if (base::EqualsAsciiFold(Trim(base), kw::kIntRangeBase)) return std::string(t);
    std::string resolved_base = Resolve(base, depth + 1);
    if (resolved_base.empty()) resolved_base = std::string(base);
    // The length drops the `<` and the final `>`: for `Map<int>`, 8 - 3 - 2 leaves the 3
    // characters of `int`. Arguments are joined without a space, so `Map<string, User>` in
    // namespace `App` becomes `App\Map<string,App\User>`.
    return resolved_base + "<" +
           Join(each(SplitGenericArgs(t.substr(lt + 1, t.size() - lt - 2))), ",") + ">";
  }
  const std::string lower = base::AsciiLowerText(t);
  // Outside a class there is nothing to stand in for these words, so they stay as written.
  if (lower == kw::kSelf || lower == kw::kStatic)
    return ClassName.empty() ? std::string(t) : ClassName;
  // Has to come before the import and namespace steps, which would otherwise turn `int` into
  // `App\int`.
  if (InList(kw::kKeptAsWritten, lower) || InList(kw::kBuiltinTypes, lower)) return std::string(t);
  // Arrays of a type: the element type is resolved.
  if (t.ends_with("[]")) {
    // All the pairs are removed at once and put back after the element: `User[][]` resolves `User`
    // and appends `[][]`.
    std::string_view elem = t;
    while (elem.ends_with("[]")) elem.remove_suffix(2);
    std::string r = Resolve(elem, depth + 1);
    return (r.empty() ? std::string(elem) : r) + std::string(t.substr(elem.size()));
  }
  if (size_t opener = OpenerLength(t, kw::kShapeOpeners); opener > 0 && t.back() == '}')
    return ResolveShape(t, opener, depth);
  if (types::IsQuotedLiteral(t) || IsNumericLiteral(t)) return std::string(t);
  // A class-like name: an import, an import of its first segment, the
  // namespace.
  if (const std::string* target = Imports != nullptr ? Imports->Get(t) : nullptr) return *target;
  // With `App\Models` imported as `M`, `M\User` becomes `App\Models\User`. If the first segment is
  // not imported, the name falls through to the namespace like any other.
  if (const size_t slash = t.find('\\'); slash != std::string_view::npos && Imports != nullptr) {
    if (const std::string* target = Imports->Get(t.substr(0, slash)))
      return *target + "\\" + std::string(t.substr(slash + 1));
  }
  if (!Namespace.empty()) return Namespace + "\\" + std::string(t);
  return std::string(t);
}

std::string InferContext::ResolveShape(std::string_view t, size_t opener, int depth) const {
  // Relies on the caller having matched the opener, brace included, and a final `}`; the text is
  // then at least opener + 1 long and the subtraction cannot wrap.
  std::string_view inner = t.substr(opener, t.size() - opener - 1);
  if (Trim(inner).empty()) return std::string(t);
  std::vector<std::string_view> fields = types::SplitTopLevel(inner, ',');
  if (fields.empty()) fields.push_back(Trim(inner));
  std::vector<std::string> out;
  for (std::string_view f : fields) {
    // The `...` of an open shape is no type; sent through Resolve it would get the namespace put
    // in front.
    if (f.empty() || f.starts_with("...")) {
      out.emplace_back(f);
      continue;
    }
    const int64_t colon = types::IndexTopLevel(f, ':');
    // A colon alone does not prove a key. In a field like `callable(): Foo` the text before the
    // colon holds brackets, so the key test fails and the whole field is resolved as one type.
    if (colon > 0 && LooksLikeShapeKey(f.substr(0, colon))) {
      std::string_view value = f.substr(colon + 1);
      std::string r = Resolve(value, depth + 1);
      out.push_back(std::string(Trim(f.substr(0, colon))) + ": " +
                    (r.empty() ? std::string(Trim(value)) : r));
    } else {
      std::string r = Resolve(f, depth + 1);
      out.push_back(r.empty() ? std::string(f) : r);
    }
  }
  return std::string(t.substr(0, opener)) + Join(out, ", ") + "}";
}

// Both calls come after a callable opener has matched, so the `(` is there to be found. The word
// before it is kept as written, and so is the whole text when the bracket has no partner.
std::string InferContext::ResolveCallable(std::string_view t, int depth) const {
  const size_t open = t.find('(');
  const int64_t close = types::MatchParen(t, open);
  if (close < 0) return std::string(t);
  std::string_view inner = t.substr(open + 1, static_cast<size_t>(close) - open - 1);
  std::vector<std::string_view> params = types::SplitTopLevel(inner, ',');
  // Tells a single parameter that the split gave no piece for from an empty list: `callable()`
  // keeps no parameters.
  if (params.empty() && !Trim(inner).empty()) params.push_back(Trim(inner));
  std::vector<std::string> out;
  for (std::string_view p : params) {
    // The type ends where a name, a by-reference or variadic marker or a
    // default marker starts.
    size_t end = p.size();
    int nest = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const char c = p[i];
      if (c == '(' || c == '<' || c == '[' || c == '{') ++nest;
      if ((c == ')' || c == '>' || c == ']' || c == '}') && nest > 0) --nest;
      // Only markers outside brackets end the type. In `array<int, Foo> $x` the space after the
      // comma is at nesting 1 and is passed over; the one before `$x` is at 0 and ends it.
      if (nest == 0 && (c == ' ' || c == '$' || c == '=' || p.substr(i).starts_with("..."))) {
        end = i;
        break;
      }
    }
    std::string_view type = p.substr(0, end);
    std::string r = Resolve(type, depth + 1);
    // Only the type part changes: `Node ...$rest` in namespace `App` becomes `App\Node ...$rest`.
    out.push_back((r.empty() ? std::string(type) : r) + std::string(p.substr(end)));
  }
  std::string result = std::string(t.substr(0, open + 1)) + Join(out, ", ") + ")";
  std::string_view after = Trim(t.substr(static_cast<size_t>(close) + 1));
  if (after.starts_with(':')) {
    std::string_view ret = Trim(after.substr(1));
    std::string r = Resolve(ret, depth + 1);
    result += ": " + (r.empty() ? std::string(ret) : r);
  } else if (!after.empty()) {
    // Callables are handled before the array step in Resolve, so the `[]` of `callable(Foo)[]`
    // arrives here and is put back.
    result += std::string(after);
  }
  return result;
}

// Builds the text from the syntax tree, resolving each name by itself before joining. An empty
// result means that no type could be read, and the compound cases leave such members out so that
// no stray separator appears.
std::string InferContext::TypeHintText(const ast::Node* node) const {
  if (node == nullptr) return {};
  if (const auto* i = ast::As<ast::IntersectionType>(node)) {
    std::vector<std::string> parts;
    for (const ast::Node* m : i->Types)
      if (std::string s = TypeHintText(m); !s.empty()) parts.push_back(std::move(s));
    return Join(parts, "&");
  }
  if (const auto* u = ast::As<ast::UnionType>(node)) {
    std::vector<std::string> parts;
    for (const ast::Node* m : u->Types) {
      std::string s = TypeHintText(m);
      if (s.empty()) continue;
      // An intersection inside a union keeps its brackets, or the text
      // would read as a different type.
      if (m->node_type == ast::NodeType::IntersectionType && s.find('&') != std::string::npos)
        s = "(" + s + ")";
      parts.push_back(std::move(s));
    }
    return Join(parts, "|");
  }
  if (const auto* n = ast::As<ast::Nullable>(node)) {
    std::string inner = TypeHintText(n->Expr);
    if (inner.empty()) return {};
    if (inner.starts_with('?')) inner.erase(0, 1);
    return "?" + inner;
  }
  if (node->node_type == ast::NodeType::NameFullyQualified) return ast::NameText(node);
  // PHP resolves `namespace\Foo` against the current namespace alone, so this case bypasses the
  // import lookup in ResolveTypeText.
  if (node->node_type == ast::NodeType::NameRelative) {
    std::string text = ast::NameText(node);
    if (text.empty() || Namespace.empty()) return text;
    return Namespace + "\\" + text;
  }
  return ResolveTypeText(ast::NameText(node));
}

// Only `Foo::class` and string literals name a class here; other expressions give an empty text.
// The first is resolved like a type hint, while a string is taken as a full name, since PHP
// applies no imports to strings.
std::string InferContext::ClassNameArgText(const ast::Node* expr) const {
  if (const auto* c = ast::As<ast::ExprClassConstFetch>(expr)) {
    if (base::EqualsAsciiFold(ast::NameText(c->Const), "class")) return TypeHintText(c->Class);
    return {};
  }
  if (const auto* s = ast::As<ast::ScalarString>(expr)) {
    std::string_view v = base::TrimBytes(s->Value, "\"'");
    if (v.starts_with('\\')) v.remove_prefix(1);
    return std::string(v);
  }
  return {};
}

void InferContext::RegisterImport(int kind, std::string alias, std::string target) {
  if (alias.empty() || target.empty()) return;
  while (target.starts_with('\\')) target.erase(0, 1);
  if (kind == 1) {
    // PHP function names ignore case, so the key is lower-cased; constant names do not, so their
    // alias below is kept as written.
    FunctionImports[base::AsciiLowerText(alias)] = std::move(target);
  } else if (kind == 2) {
    ConstImports[std::move(alias)] = std::move(target);
  } else if (Imports != nullptr) {
    Imports->Set(std::move(alias), std::move(target), true);
  }
}

void InferContext::RegisterUseImports(const ast::Node* use_stmt) {
  const auto* use = ast::As<ast::StmtUse>(use_stmt);
  if (use == nullptr) return;
  const int stmt_kind = UseKindOf(use->Type);
  for (const ast::Node* entry : use->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(entry);
    if (clause == nullptr) continue;
    // A `use function` or `use const` marker on the statement holds for all its clauses; a
    // clause's own marker counts only when the statement has none.
    const int kind = stmt_kind != 0 ? stmt_kind : UseKindOf(clause->Type);
    std::string target = ast::NameText(clause->UsedName);
    // Without an alias the last segment serves: `App\Models\User` is known as `User`. The alias
    // must be a string of its own, not a view, because target is moved away in the call below.
    std::string alias = clause->Alias != nullptr ? ast::NameText(clause->Alias)
                                                 : std::string(AfterLastBackslash(target));
    RegisterImport(kind, std::move(alias), std::move(target));
  }
}

void InferContext::RegisterGroupUseImports(const ast::Node* group_use_stmt) {
  const auto* group = ast::As<ast::StmtGroupUse>(group_use_stmt);
  if (group == nullptr) return;
  const int group_kind = UseKindOf(group->Type);
  const std::string prefix = ast::NameText(group->Prefix);
  for (const ast::Node* entry : group->Uses) {
    const auto* clause = ast::As<ast::StmtUseDeclaration>(entry);
    if (clause == nullptr) continue;
    // Lets one group mix kinds, as in `use App\{Foo, function bar}`, where the group has no marker
    // and `bar` brings its own.
    const int kind = group_kind != 0 ? group_kind : UseKindOf(clause->Type);
    const std::string name = ast::NameText(clause->UsedName);
    // Prefix `App\Models` and clause `Sub\User` give `App\Models\Sub\User`, known as `User`. When
    // either part is empty the other stands alone, without a stray backslash.
    std::string target = name.empty() ? prefix : prefix.empty() ? name : prefix + "\\" + name;
    std::string alias = clause->Alias != nullptr ? ast::NameText(clause->Alias)
                                                 : std::string(AfterLastBackslash(target));
    RegisterImport(kind, std::move(alias), std::move(target));
  }
}

// Treats a `class_alias` call like a class import, so later type texts can use the alias. Calls
// whose names are not written out as literals or `::class` are ignored, and arguments after the
// second are not looked at.
void InferContext::RegisterClassAliasCall(const ast::Node* expr) {
  const auto* call = ast::As<ast::ExprFunctionCall>(expr);
  if (call == nullptr || Imports == nullptr || call->Arguments.size() < 2) return;
  if (!base::EqualsAsciiFold(ast::NameText(call->Function), kw::kClassAliasFunction)) return;
  const auto* first = ast::As<ast::Argument>(call->Arguments[0]);
  const auto* second = ast::As<ast::Argument>(call->Arguments[1]);
  if (first == nullptr || second == nullptr) return;
  std::string aliased = ClassNameArgText(first->Expr);
  std::string alias = ClassNameArgText(second->Expr);
  if (aliased.empty() || alias.empty()) return;
  // The entry is keyed by the alias's last segment: `class_alias('App\Foo', 'Lib\Bar')` maps `Bar`
  // to `App\Foo`.
  Imports->Set(std::string(AfterLastBackslash(alias)), std::move(aliased), true);
}

}  // namespace phpq::infer
