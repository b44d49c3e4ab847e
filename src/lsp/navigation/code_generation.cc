/*
 * Turns class properties and unimplemented methods into PHP source text, along two separate paths.
 * The accessor path parses a type text into a record, walks it recursively into a declaration the
 * language level permits, and keeps in a doc comment what that declaration does not already say.
 * The stub path first walks the class graph for required methods that have no concrete
 * counterpart, then prints each one with its recorded types, without a level check. Throughout the
 * type helpers an empty string means that no declaration can be written; it travels up the
 * recursion until the renderer leaves the type out.
 */
#include "lsp/navigation/code_generation.h"

#include <array>
#include <unordered_map>

#include "base/text.h"
#include "base/utf8.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::lsp::navigation {
namespace {

using types::Type;
using types::TypeKind;

constexpr std::string_view kGetterPrefix = "get";
constexpr std::string_view kBoolGetterPrefix = "is";
constexpr std::string_view kBoolGetterPrefixCapital = "Is";
constexpr std::string_view kSetterPrefix = "set";
constexpr std::string_view kBoolName = "bool";
constexpr std::string_view kBooleanName = "boolean";
constexpr std::string_view kNullName = "null";
constexpr std::string_view kReturnTag = "@return";
constexpr std::string_view kParamTag = "@param";
constexpr std::string_view kDocOpen = "/**\n";
constexpr std::string_view kDocLinePrefix = " * ";
constexpr std::string_view kDocClose = " */\n";
constexpr std::string_view kAccessorHeader = "public function ";
constexpr std::string_view kEmptyParams = "()";
constexpr std::string_view kReturnSeparator = ": ";
constexpr std::string_view kBodyOpen = "{\n";
constexpr std::string_view kGetterBodyStart = "    return $this->";
constexpr std::string_view kGetterBodyEnd = ";\n";
constexpr std::string_view kSetterReturnLine = "    return $this;\n";
constexpr std::string_view kSetterReturnDoc = "$this";
// Both headers begin with a space because they are appended directly after the visibility word.
constexpr std::string_view kStaticHeader = " static function ";
constexpr std::string_view kInstanceHeader = " function ";
// Valid at every level, and a call of an unfinished stub says so.
constexpr std::string_view kStubBody =
    "    throw new \\BadMethodCallException('Not implemented');\n";
constexpr std::string_view kVariadic = "...";
constexpr std::string_view kDefaultSeparator = " = ";
constexpr std::string_view kEmptyDefault = "null";
constexpr std::string_view kParamSeparator = ", ";
// A declaration holding one of these is a union, an intersection or a
// grouping, which "?" cannot prefix.
constexpr std::string_view kNoNullableChars = "|&()";

// Doc-comment words the type model reads as class names though PHP has no
// such class; writing them as a declaration would name a class that does
// not exist.
constexpr std::array<std::string_view, 7> kPseudoClassWords = {
    "resource", "scalar", "numeric", "number", "list", "empty", "noreturn"};

// Type words PHP reads as such wherever a class name could stand.
constexpr std::array<std::string_view, 17> kReservedTypeWords = {
    "array", "callable", "bool", "float", "int",  "string", "iterable", "object", "mixed",
    "void",  "never",    "null", "false", "true", "self",   "static",   "parent"};

// Recursion over a parsed type record stops here.
constexpr int kMaxTypeDepth = 64;

// Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded. The parameter is
// unsigned because with a signed char those bytes would be negative and fail the comparison.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameByte(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A class name PHP's grammar accepts: segments of name bytes separated by
// single backslashes, one leading backslash allowed.
bool IsWritableClassName(std::string_view name) {
  // The leading backslash goes first, so that the word list below also catches "\resource".
  if (name.starts_with('\\')) name.remove_prefix(1);
  if (name.empty()) return false;
  bool at_start = true;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      // A backslash where a segment should start means an empty segment, as in a name with two
      // backslashes in a row or at its front.
      if (at_start) return false;
      at_start = true;
      continue;
    }
    if (at_start ? !IsNameStart(c) : !IsNameByte(c)) return false;
    at_start = false;
  }
  // Still waiting for a segment here means the name ended in a backslash.
  if (at_start) return false;
  // The whole name is compared, not its last segment: "List" is refused, while "App\List" passes.
  const std::string lower = base::AsciiLowerText(name);
  for (std::string_view w : kPseudoClassWords)
    if (lower == w) return false;
  return true;
}

// Tells whether "?" can be put in front of a finished declaration. Besides compound types, it
// refuses an empty text, one that already has the mark, and the words PHP does not allow to be
// nullable.
bool MayBeNullable(std::string_view decl) {
  decl = base::TrimAsciiSpace(decl);
  if (decl.empty() || decl.starts_with('?')) return false;
  if (decl.find_first_of(kNoNullableChars) != std::string_view::npos) return false;
  const std::string lower = base::AsciiLowerText(decl);
  return lower != "null" && lower != "void" && lower != "mixed" && lower != "never";
}

std::string Hint(const Type& t, int level, bool ret, int depth);

// Nullable declarations exist from PHP 7.1, so 71 is the first level that gets one. The inner type
// is rendered first: int at 71 gives "?int", but mixed at 80 gives "" because "?mixed" is invalid.
// An inner type with no declaration also gives "", not a lone "?".
std::string NullableOf(const Type& inner, int level, bool ret, int depth) {
  if (level <= 70) return "";
  std::string h = Hint(inner, level, ret, depth + 1);
  return MayBeNullable(h) ? "?" + h : "";
}

// The thresholds follow the PHP release that introduced each declaration, and doc-comment
// spellings such as "integer" or "double" map to the native word. Void and never are limited to
// return types. For example, "null" yields "" at level 81 and "null" at 82, where it may stand
// alone.
std::string SimpleHint(std::string_view name, int level, bool ret) {
  const std::string n = base::AsciiLowerText(name);
  if (n == "int" || n == "integer") return level >= 70 ? "int" : "";
  if (n == "bool" || n == "boolean") return level >= 70 ? "bool" : "";
  if (n == "float" || n == "double" || n == "real") return level >= 70 ? "float" : "";
  if (n == "string") return level >= 70 ? "string" : "";
  if (n == "iterable") return level > 70 ? "iterable" : "";
  if (n == "void") return ret && level > 70 ? "void" : "";
  if (n == "never") return ret && level > 80 ? "never" : "";
  if (n == "mixed") return level >= 80 ? "mixed" : "";
  if (n == "null" || n == "true" || n == "false") return level > 81 ? n : "";
  return "";
}

std::string ClassHint(std::string_view written, int level, bool ret) {
  const std::string_view name = base::TrimAsciiSpace(written);
  if (name.empty()) return "";
  // An intersection reaches this point as one text. It is written unchanged from level 81 on, and
  // must be handled before the class name check, which would refuse the "&".
  if (name.find('&') != std::string_view::npos) return level > 80 ? std::string(name) : "";
  const std::string lower = base::AsciiLowerText(name);
  if (lower == "object") return level >= 72 ? "object" : "";
  // Static is valid as a return type only, from PHP 8.0. It has to be caught here, since the name
  // check below would accept it as a class name.
  if (lower == "static") return ret && level >= 80 ? "static" : "";
  if (!IsWritableClassName(name)) return "";
  // PHP accepted class names on parameters long before it had return types, so a parameter passes
  // at any level while a return type needs 70.
  if (!ret || level >= 70) return std::string(name);
  return "";
}

std::string UnionHint(const Type& t, int level, bool ret, int depth) {
  // Normalizing may leave something other than a union. That result goes back through Hint with a
  // greater depth, so the recursion limit still holds.
  const Type normal = types::NormalizeType(t);
  const auto* u = normal.As<types::UnionType>();
  if (u == nullptr) return Hint(normal, level, ret, depth + 1);
  const Type* only = nullptr;
  int others = 0;
  int nulls = 0;
  for (const Type& m : u->types) {
    // Null members are recognised by their printed text, whatever kind of record holds them. The
    // pointer to the other member is used only when there is exactly one.
    if (base::EqualsAsciiFold(base::TrimAsciiSpace(m.TypeString()), kNullName)) {
      ++nulls;
    } else {
      ++others;
      only = &m;
    }
  }
  // One real type plus null is written in the "?" form, which is available from 71, whereas a true
  // union needs 80. So int|null gives "?int" at level 74, and int|string gives "" there.
  if (others == 1 && nulls > 0) return NullableOf(*only, level, ret, depth);
  if (level < 80) return "";
  std::string out;
  for (const Type& m : u->types) {
    const std::string h = Hint(m, level, ret, depth + 1);
    const std::string lower = base::AsciiLowerText(h);
    // A single member without a declaration drops the whole union. Writing the rest would declare
    // a type narrower than the real one: int|resource reduced to "int" would make PHP reject or
    // convert valid values.
    if (h.empty() || h.starts_with('?') || (h.find('&') != std::string::npos && level <= 81) ||
        ((lower == "null" || lower == "false") && level < 80) || (lower == "true" && level <= 81))
      return "";
    if (!out.empty()) out.push_back('|');
    out += h;
  }
  return out;
}

// Central dispatch of the recursion: the helpers for nullable types and unions call back into it.
// An absent type and one nested beyond the depth limit both end as "", so the caller writes no
// declaration.
std::string Hint(const Type& t, int level, bool ret, int depth) {
  if (t.IsAbsent() || depth > kMaxTypeDepth) return "";
  switch (t.Kind()) {
    case TypeKind::kSimple:
      return SimpleHint(t.As<types::SimpleType>()->name, level, ret);
    case TypeKind::kClass:
      return ClassHint(t.As<types::ClassType>()->fqcn, level, ret);
    case TypeKind::kNullable:
      return NullableOf(t.As<types::NullableType>()->inner, level, ret, depth);
    case TypeKind::kGeneric:
      // PHP has no generics, so the arguments are dropped and the base type alone decides the
      // declaration.
      return Hint(t.As<types::GenericType>()->base, level, ret, depth + 1);
    case TypeKind::kUnion:
      return UnionHint(t, level, ret, depth);
    case TypeKind::kArray:
    case TypeKind::kShape:
      // Array and callable follow the same split as class names: parameters take them at any
      // level, return types from 70.
      return !ret || level >= 70 ? "array" : "";
    case TypeKind::kCallable:
      return !ret || level >= 70 ? "callable" : "";
    case TypeKind::kTemplate:
    // These kinds have no declaration of their own here; their text can still reach the reader
    // through the doc comment.
    case TypeKind::kIntersection:
    case TypeKind::kUnknown:
      return "";
  }
  return "";
}

bool IsBlankText(std::string_view s) { return base::TrimAsciiSpace(s).empty(); }

// Either field may be empty. The first holds the declaration for the requested level, the second
// the text for a doc tag, which is left out when it would say the same.
struct AccessorTypes {
  std::string hint;  // H
  std::string doc;   // D
};

AccessorTypes TypesOf(const AccessorProperty& p, int level, bool ret) {
  AccessorTypes out;
  out.hint = NativeTypeHintOf(p.native_type, level, ret);
  // The second source is tried when there is no written native type and also when the level does
  // not allow it. The doc comment's type is preferred there because it tends to be the more
  // precise text.
  if (out.hint.empty())
    out.hint = NativeTypeHintOf(IsBlankText(p.doc_type) ? p.type : p.doc_type, level, ret);
  // The first text that is not blank wins, so the doc comment's wording goes before the declared
  // type.
  for (std::string_view s :
       {std::string_view(p.doc_type), std::string_view(p.type), std::string_view(p.native_type)}) {
    if (!IsBlankText(s)) {
      out.doc = std::string(base::TrimAsciiSpace(s));
      break;
    }
  }
  // The two are compared as parsed types, not as strings. For an int property at level 80 both
  // sides are int and the tag disappears; at level 56 the hint is empty, so the doc text stays and
  // is the only place the type is shown.
  if (!out.doc.empty() && !IsBlankText(out.hint) &&
      types::TypeEqual(types::ParseTypeText(out.doc), types::ParseTypeText(out.hint)))
    out.doc.clear();
  return out;
}

std::string DocTagLine(std::string_view tag, std::string_view text, std::string_view extra) {
  // A blank type suppresses the whole line, even when a parameter name was given. WriteDocBlock
  // skips the empty string this returns.
  if (IsBlankText(text)) return "";
  std::string line(tag);
  line.push_back(' ');
  line += base::TrimAsciiSpace(text);
  if (!IsBlankText(extra)) {
    line.push_back(' ');
    line += extra;
  }
  return line;
}

void WriteDocBlock(std::string& out, std::string_view indent,
                   const std::vector<std::string>& lines) {
  bool any = false;
  // The lines are checked before anything is written, so that a list of blank lines leaves no
  // empty comment block behind.
  for (const std::string& l : lines) any = any || !IsBlankText(l);
  if (!any) return;
  out += indent;
  out += kDocOpen;
  for (const std::string& l : lines) {
    if (IsBlankText(l)) continue;
    out += indent;
    out += kDocLinePrefix;
    out += l;
    out.push_back('\n');
  }
  out += indent;
  out += kDocClose;
}

// The result begins with the indent and ends at the closing brace without a newline, so spacing
// between methods is up to the caller. RenderSetter and RenderMethodStubs keep to the same shape.
std::string RenderGetter(const AccessorProperty& p, std::string_view indent, int level) {
  AccessorTypes t = TypesOf(p, level, true);
  // A getter returns the value: PHP refuses `return $x;` under these.
  if (const std::string lower = base::AsciiLowerText(t.hint); lower == "void" || lower == "never")
    t.hint.clear();
  std::string out;
  WriteDocBlock(out, indent, {DocTagLine(kReturnTag, t.doc, "")});
  out += indent;
  out += kAccessorHeader;
  // The name is derived from the same two fields that GenerateAccessors checks against the
  // existing methods. If the two calls differed, a getter the class already has could be written
  // again.
  out += GetterName(p.name, p.type);
  out += kEmptyParams;
  if (!t.hint.empty()) {
    out += kReturnSeparator;
    out += t.hint;
  }
  out.push_back('\n');
  out += indent;
  out += kBodyOpen;
  out += indent;
  out += kGetterBodyStart;
  out += p.name;
  out += kGetterBodyEnd;
  out += indent;
  out.push_back('}');
  return out;
}

std::string RenderSetter(const AccessorProperty& p, std::string_view indent, int level) {
  const AccessorTypes t = TypesOf(p, level, false);
  std::string ret;
  std::string ret_doc;
  // The fluent return is declared as precisely as the level permits: "static" from 80, "self" with
  // a "@return $this" tag from 70 to 79, and the tag alone below 70. At 80 the tag line stays
  // empty and is skipped.
  if (level >= 80) {
    ret = "static";
  } else {
    if (level >= 70) ret = "self";
    ret_doc = DocTagLine(kReturnTag, kSetterReturnDoc, "");
  }
  std::string out;
  WriteDocBlock(out, indent, {DocTagLine(kParamTag, t.doc, "$" + p.name), ret_doc});
  out += indent;
  out += kAccessorHeader;
  out += SetterName(p.name);
  out.push_back('(');
  if (!t.hint.empty()) {
    out += t.hint;
    out.push_back(' ');
  }
  out += "$" + p.name + ")";
  if (!ret.empty()) {
    out += kReturnSeparator;
    out += ret;
  }
  out.push_back('\n');
  out += indent;
  out += kBodyOpen;
  out += indent;
  out += "    $this->" + p.name + " = $" + p.name + ";";
  out.push_back('\n');
  out += indent;
  out += kSetterReturnLine;
  out += indent;
  out.push_back('}');
  return out;
}

// A type text of a declaration record (class names resolved, without a
// leading backslash) as a stub may write it anywhere: each class name fully
// qualified, so that the namespace of the file the stub lands in cannot
// change what it names.
std::string QualifiedDeclaration(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Everything that is not part of a name, such as "?", "|", "&", parentheses and spaces, is
    // copied through, so the structure of the type survives.
    if (!IsNameByte(c) && c != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i;
    // Backslashes belong to the run, which makes "App\User" one name that gets one prefix:
    // "App\User|null" becomes "\App\User|null".
    while (j < text.size() && (IsNameByte(static_cast<unsigned char>(text[j])) || text[j] == '\\'))
      ++j;
    const std::string_view name = text.substr(i, j - i);
    // A name that already has its leading backslash is left alone, as are the reserved words;
    // "\int" would refer to a class.
    bool reserved = name.starts_with('\\');
    const std::string lower = base::AsciiLowerText(name);
    for (std::string_view w : kReservedTypeWords) reserved = reserved || lower == w;
    if (!reserved) out.push_back('\\');
    out += name;
    i = j;
  }
  return out;
}

// Despite its name it also lowers, depending on the flag. Only the first rune of the text is
// appended, so callers add the remainder themselves, and the text must not be empty.
void UpperFirst(std::string& out, std::string_view rest, bool upper) {
  size_t len = 0;
  const char32_t cp = base::DecodeRune(rest, &len);
  base::AppendRune(out, upper ? base::UpperRune(cp) : base::LowerRune(cp));
}

}  // namespace

std::string PascalName(std::string_view name) {
  std::string out;
  if (name.empty()) return out;
  bool upper_next = true;
  size_t i = 0;
  while (i < name.size()) {
    // Underscores are dropped and merely mark the next rune for upper case. A name made of nothing
    // else therefore gives an empty result, and its getter would be called "get".
    if (name[i] == '_') {
      upper_next = true;
      ++i;
      continue;
    }
    // The loop advances by this length, so a multi-byte letter is cased or copied as a whole.
    // Runes after the first of a word keep their case: "user_ID" becomes "UserID".
    size_t len = 0;
    base::DecodeRune(name.substr(i), &len);
    if (upper_next) {
      // An invalid byte decodes to U+FFFD; it is copied as it is.
      if (base::ValidRuneLength(name, i) == 0) {
        out.push_back(name[i]);
      } else {
        UpperFirst(out, name.substr(i), true);
      }
    } else {
      out.append(name.substr(i, len));
    }
    upper_next = false;
    i += len;
  }
  return out;
}

std::string GetterName(std::string_view name, std::string_view type) {
  const std::string pascal = PascalName(name);
  std::string_view t = base::TrimAsciiSpace(type);
  // A nullable boolean is named like a plain one. Other spellings, such as "bool|null", do not
  // match and get the "get" prefix.
  if (t.starts_with('?')) t.remove_prefix(1);
  if (base::EqualsAsciiFold(t, kBoolName) || base::EqualsAsciiFold(t, kBooleanName)) {
    if (pascal.starts_with(kBoolGetterPrefixCapital)) {
      std::string out;
      UpperFirst(out, pascal, false);
      // The call writes just the lowered first rune, so its length is decoded again to append what
      // follows it. This turns is_active into "isActive" rather than "isIsActive".
      size_t len = 0;
      base::DecodeRune(pascal, &len);
      out.append(pascal.substr(len));
      return out;
    }
    return std::string(kBoolGetterPrefix) + pascal;
  }
  return std::string(kGetterPrefix) + pascal;
}

std::string SetterName(std::string_view name) {
  return std::string(kSetterPrefix) + PascalName(name);
}

std::string NativeTypeHintOf(std::string_view type, int level, bool is_return) {
  const std::string_view text = base::TrimAsciiSpace(type);
  if (text.empty()) return "";
  return Hint(types::ParseTypeText(text), level, is_return, 0);
}

std::vector<std::string> GenerateAccessors(const std::vector<AccessorProperty>& properties,
                                           int which, const MethodNameSet& existing,
                                           std::string_view indent, int level) {
  std::vector<std::string> out;
  for (const AccessorProperty& p : properties) {
    if (p.is_static) continue;
    // The set holds lower-cased names because PHP method names ignore case; a class with getname()
    // gets no second getName().
    if ((which & kGenerateGetters) != 0 &&
        !existing.contains(base::AsciiLowerText(GetterName(p.name, p.type))))
      out.push_back(RenderGetter(p, indent, level));
    if ((which & kGenerateSetters) != 0 && !p.read_only &&
        !existing.contains(base::AsciiLowerText(SetterName(p.name))))
      out.push_back(RenderSetter(p, indent, level));
  }
  return out;
}

std::vector<MissingMethod> CollectMissingMethods(std::string_view class_name,
                                                 const ClassLookup& lookup_class,
                                                 const MemberLookup& members) {
  std::vector<MissingMethod> out;
  // Calling an empty std::function would throw, so a missing lookup ends here. A missing member
  // lookup is tolerated below and just yields no methods.
  if (!lookup_class) return out;
  const symbols::SymbolPtr cls = lookup_class(class_name);
  if (cls == nullptr) return out;
  // Concrete methods anywhere above the class implement what an interface
  // or an abstract method asks, whichever is walked first; so all concrete
  // names are known before anything counts as missing.
  std::unordered_set<std::string> concrete;
  // Serves to recognise names already required. The first declaration met is kept, so the
  // signature nearest in the walk is the one a stub will copy.
  std::unordered_map<std::string, size_t> required_at;
  std::vector<MissingMethod> required;
  std::unordered_set<std::string> visited;
  std::vector<symbols::SymbolPtr> stack = {cls};
  while (!stack.empty()) {
    const symbols::SymbolPtr type = std::move(stack.back());
    stack.pop_back();
    // Failed lookups are pushed as null and discarded here. The visited set ends inheritance
    // cycles and keeps an interface reached by several routes from being processed twice.
    if (type == nullptr || !visited.insert(base::AsciiLowerText(type->fqcn)).second) continue;
    const bool is_interface = type->kind == symbols::SymbolKind::kInterface;
    const symbols::SymbolList declared = members ? members(type->fqcn) : symbols::SymbolList{};
    for (const symbols::SymbolPtr& m : declared) {
      // Methods known only from a doc comment neither implement nor demand anything.
      if (m == nullptr || m->kind != symbols::SymbolKind::kMethod || m->is_docblock) continue;
      const std::string key = base::AsciiLowerText(m->name);
      // Interface methods need the extra test because they count as required whether or not they
      // are flagged abstract. The class itself is the first entry walked, so its own concrete
      // methods count as implementations too.
      if (!m->is_abstract && !is_interface) {
        concrete.insert(key);
      } else if (!required_at.contains(key)) {
        required_at.emplace(key, required.size());
        MissingMethod mm;
        mm.name = m->name;
        mm.owner = type->fqcn;
        mm.params = m->params;
        mm.return_type = std::string(m->return_type);
        mm.return_type_from_doc = m->return_type_from_docblock;
        mm.is_static = m->is_static;
        mm.visibility = m->visibility;
        required.push_back(std::move(mm));
      }
    }
    // Pre-order: the parents in list order, then the interfaces.
    std::vector<symbols::SymbolPtr> next;
    for (const std::string& e : type->extends()) next.push_back(lookup_class(e));
    for (const std::string& i : type->implements()) next.push_back(lookup_class(i));
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
  }
  for (MissingMethod& m : required)
    if (!concrete.contains(base::AsciiLowerText(m.name))) out.push_back(std::move(m));
  return out;
}

std::string RenderParameterList(const std::vector<symbols::ParamInfo>& params, bool qualify) {
  std::string out;
  for (size_t i = 0; i < params.size(); ++i) {
    const symbols::ParamInfo& p = params[i];
    if (i > 0) out += kParamSeparator;
    // A doc comment's type is no declaration (`int[]`, `list<T>`).
    if (!p.type.empty() && !p.type_from_docblock) {
      // Pieces are added in PHP's order: type, "&", "...", name, default. A by-reference int
      // parameter n with default 5 becomes "int &$n = 5".
      out += qualify ? QualifiedDeclaration(p.type) : std::string(p.type.view());
      out.push_back(' ');
    }
    // PHP's order is `&...$name`.
    if (p.by_ref) out.push_back('&');
    if (p.variadic) out += kVariadic;
    out += "$" + p.name;
    // PHP forbids a default on a variadic parameter. When a default is known to exist but its text
    // is empty, "null" is written so that the parameter stays optional.
    if (p.has_default && !p.variadic) {
      out += kDefaultSeparator;
      out += p.default_value.empty() ? kEmptyDefault : std::string_view(p.default_value);
    }
  }
  return out;
}

std::vector<std::string> RenderMethodStubs(const std::vector<MissingMethod>& methods,
                                           const MethodNameSet& existing, std::string_view indent) {
  std::vector<std::string> out;
  for (const MissingMethod& m : methods) {
    if (existing.contains(base::AsciiLowerText(m.name))) continue;
    std::string s(indent);
    s += symbols::String(m.visibility);
    // The abstract keyword is not carried over, since the result has a body. Its visibility and
    // static flag are kept, because PHP checks both against the declaration being implemented.
    s += m.is_static ? kStaticHeader : kInstanceHeader;
    s += m.name;
    s.push_back('(');
    // The flag is inverted on the way in: types already written for the target file must not be
    // qualified again. The return type below follows the same rule, and one that comes from a doc
    // comment is left out.
    s += RenderParameterList(m.params, !m.types_as_written);
    s.push_back(')');
    if (!m.return_type.empty() && !m.return_type_from_doc) {
      s += kReturnSeparator;
      s += m.types_as_written ? m.return_type : QualifiedDeclaration(m.return_type);
    }
    s.push_back('\n');
    s += indent;
    s += kBodyOpen;
    s += indent;
    s += kStubBody;
    s += indent;
    s.push_back('}');
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace phpq::lsp::navigation
