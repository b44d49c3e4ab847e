/*
 * Turns names, types and array keys of the syntax tree into plain text that the inspections can
 * compare and print. The view functions avoid copies: they return a piece of the source where they
 * can and turn to the caller's arena only for text that does not stand there in one piece, so a
 * result lives no longer than the tree's text and that arena. Functions that intern or return a
 * string give text free of both. Type helpers reduce a type to the class names in it. An empty
 * result or nullopt means that the node has no fixed name or key, and callers are expected to test
 * for it.
 */
#include "inspect/names.h"

#include "ast/name_text.h"
#include "ast/nodes.h"
#include "types/intern.h"

namespace phpq::inspect {

std::string NameText(const ast::Node* node) {
  if (const auto* n = ast::As<ast::Nullable>(node)) return "?" + inspect::NameText(n->Expr);
  return ast::NameText(node);
}

std::string_view NameTextView(const ast::Node* node, TextArena* arena) {
  if (const auto* n = ast::As<ast::Nullable>(node)) {
    return arena->Join({"?", NameTextView(n->Expr, arena)});
  }
  if (const auto* id = ast::As<ast::Identifier>(node)) return id->Value;
  const ast::NodeList* parts = nullptr;
  if (const auto* n = ast::As<ast::NameName>(node)) parts = &n->Parts;
  if (const auto* n = ast::As<ast::NameFullyQualified>(node)) parts = &n->Parts;
  if (const auto* n = ast::As<ast::NameRelative>(node)) parts = &n->Parts;
  if (parts == nullptr) return {};
  // The parts joined by backslashes: a view of the text when they stand
  // there one after another with one backslash between.
  const char* begin = nullptr;
  const char* end = nullptr;
  bool found = false;
  bool contiguous = true;
  // Checks whether the parts lie side by side in the source. For App\Http with App at offsets 10
  // to 12, end is 13, the backslash stands there and Http must begin at 14. Once a part breaks the
  // pattern, the loop stops and the text is joined in the arena instead.
  for (const ast::Node* part : *parts) {
    const auto* p = ast::As<ast::NameNamePart>(part);
    if (p == nullptr) continue;
    const std::string_view v = p->Value;
    if (!found) {
      found = true;
      begin = v.data();
    } else if (v.data() != end + 1 || *end != '\\') {
      contiguous = false;
      break;
    }
    end = v.data() + v.size();
  }
  // Must come before the view is built, as begin and end are still null when no part was found.
  if (!found) return {};
  std::string_view text = contiguous ? std::string_view(begin, static_cast<size_t>(end - begin))
                                     : arena->Keep(ast::NameText(node));
  if (contiguous && text.starts_with('\\')) text.remove_prefix(1);
  return text;
}

// Gives the name without its dollar sign. A name computed by an expression, as in ${'a' . $b},
// ends in no identifier and gives an empty view.
std::string_view VariableNameView(const ast::Node* node) {
  // $$a names a, through any number of levels.
  while (const auto* v = ast::As<ast::ExprVariable>(node)) node = v->Name;
  const auto* id = ast::As<ast::Identifier>(node);
  if (id == nullptr) return {};
  std::string_view name = id->Value;
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

// Interned, so the result does not depend on the node's text as VariableNameView's does.
std::string_view VariableName(const ast::Node* node) {
  const std::string_view name = VariableNameView(node);
  return name.empty() ? name : types::InternBytes(name);
}

std::string_view VariableNameLower(const ast::Node* node) {
  const std::string_view name = VariableName(node);
  return name.empty() ? name : types::InternLower(name, true);
}

// Strips the nullable layers and expects one class: ?Foo gives Foo, while a union gives an empty
// string even if it holds a class. CollectClassNames is the one that looks into unions.
std::string PlainClassName(const types::Type& type) {
  types::Type t = type;
  while (const auto* n = t.As<types::NullableType>()) t = n->inner;
  const auto* c = t.As<types::ClassType>();
  return c != nullptr ? c->fqcn : std::string();
}

// Appends the class names in the type to out, without clearing it or removing duplicates. The
// result is true when part of the type may be an object of unknown class: Foo|int|mixed adds Foo
// and returns true, ?Foo adds Foo and returns false.
bool CollectClassNames(const types::Type& type, std::vector<std::string>* out) {
  if (type.IsAbsent()) return false;
  switch (type.Kind()) {
    case types::TypeKind::kSimple: {
      const std::string& name = type.As<types::SimpleType>()->name;
      return name == "mixed" || name == "object" || name == "unknown" || name == "iterable";
    }
    case types::TypeKind::kUnion: {
      bool opaque = false;
      for (const types::Type& member : type.As<types::UnionType>()->types) {
        // The call must stand left of the ||. The other way round, the first open member would
        // stop the rest from being collected, and mixed|Foo would lose Foo.
        opaque = CollectClassNames(member, out) || opaque;
      }
      return opaque;
    }
    case types::TypeKind::kNullable:
      return CollectClassNames(type.As<types::NullableType>()->inner, out);
    case types::TypeKind::kClass: {
      const std::string& fqcn = type.As<types::ClassType>()->fqcn;
      if (fqcn == "object") return true;
      out->push_back(fqcn);
      return false;
    }
    case types::TypeKind::kUnknown:
      return true;
    default:
      return false;
  }
}

// Builds a text by which two literal keys can be compared. The prefix keeps the kinds apart: 1
// gives i:1 and 'a' gives s:a. nullopt means that the key is not a literal or constant and can't
// be compared.
std::optional<std::string> NormalizeArrayKey(const ast::Node* expr) {
  if (expr == nullptr) return std::nullopt;
  switch (expr->node_type) {
    case ast::NodeType::ScalarLnumber:
      return "i:" + std::string(ast::Cast<ast::ScalarLnumber>(expr)->Value);
    case ast::NodeType::ScalarDnumber:
      return "f:" + std::string(ast::Cast<ast::ScalarDnumber>(expr)->Value);
    case ast::NodeType::ScalarString: {
      std::string_view v = ast::Cast<ast::ScalarString>(expr)->Value;
      std::string_view content = v;
      // Dropping the quotes makes 'a' and "a" the same key, s:a.
      if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"')) {
        content = v.substr(1, v.size() - 2);
      }
      // Escapes mean different things in single and double quotes ('\n' is
      // two bytes, "\n" one), so such a literal keeps its quotes.
      if (content.find('\\') != std::string_view::npos) return "s:" + std::string(v);
      return "s:" + std::string(content);
    }
    case ast::NodeType::ExprConstFetch: {
      const std::string name = ast::NameText(ast::Cast<ast::ExprConstFetch>(expr)->Const);
      // null, true and false ignore case in PHP, so NULL and null give one key. Other constants
      // keep their spelling.
      const std::string lower = types::LowerText(name);
      if (lower == "null") return std::string("null");
      if (lower == "true") return std::string("b:true");
      if (lower == "false") return std::string("b:false");
      return "c:" + name;
    }
    case ast::NodeType::ExprUnaryMinus: {
      std::optional<std::string> inner =
          NormalizeArrayKey(ast::Cast<ast::ExprUnaryMinus>(expr)->Expr);
      if (!inner) return std::nullopt;
      // The sign goes before the prefix: -1 becomes -i:1, which differs from i:1.
      return "-" + *inner;
    }
    default:
      return std::nullopt;
  }
}

// Replaces each %s by the next argument. Once the arguments run out, a further %s stays in the
// text as it is, and surplus arguments are ignored. Inserted text is not scanned again, so a %s
// inside an argument does no harm.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace phpq::inspect
