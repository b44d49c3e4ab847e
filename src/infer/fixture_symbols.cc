/*
 * Builds an in-memory symbol table from text holding one JSON object per line, and answers lookups
 * by full or short name. Load reads a file and hands its text to FromText, which has Read convert
 * the fields of each line by their C++ type and passes the finished symbol to Add. Add fills the
 * list and the key maps together, all sharing the same symbol objects. Storing and looking up both
 * go through LowerKey, so they agree on ASCII case and a leading backslash. The first bad line
 * ends the read with an error naming it.
 */
#include "infer/fixture_symbols.h"

#include <boost/json.hpp>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <type_traits>

#include "base/text.h"
#include "containers/compact.h"
#include "containers/compact_text.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

namespace json = boost::json;
using symbols::Symbol;

// Thrown from any depth of Read, which returns nothing, and turned into an error by FromText,
// which adds the line number.
struct BadField {
  std::string key;
};

// One overload per stored field type that fixtures need; the rest of the
// stored fields are ignored.
template <typename T>
void Read(const json::value& v, T& out, std::string_view key) {
  // Must come before the integral branch: bool is integral too, and there a JSON true would be
  // refused. A type that matches no branch is left untouched without an error.
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_bool()) throw BadField{std::string(key)};
    out = v.as_bool();
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    // Boost.JSON holds 3.0 as a double, so it is refused here just like text.
    if (!v.is_int64()) throw BadField{std::string(key)};
    out = static_cast<T>(v.as_int64());
  } else if constexpr (std::is_same_v<T, std::string> || containers::IsCompactText<T>::value) {
    if (!v.is_string()) throw BadField{std::string(key)};
    out = std::string(v.as_string());
  } else if constexpr (containers::IsCompact<T>::value) {
    // Read into the plain container first, so that the branches below serve the compact form as
    // well.
    typename T::container_type read;
    Read(v, read, key);
    out = std::move(read);
  } else if constexpr (std::is_same_v<T, symbols::SharedText>) {
    if (!v.is_string()) throw BadField{std::string(key)};
    out = symbols::ShareText(v.as_string());
  } else if constexpr (std::is_same_v<T, types::Type>) {
    if (!v.is_string()) throw BadField{std::string(key)};
    out = types::ParseTypeText(std::string(v.as_string()));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>> ||
                       std::is_same_v<T, std::vector<types::Type>>) {
    if (!v.is_array()) throw BadField{std::string(key)};
    // Elements are appended, so out is expected to start empty. They share the key, so an error
    // names the whole field.
    for (const json::value& e : v.as_array()) Read(e, out.emplace_back(), key);
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!v.is_object()) throw BadField{std::string(key)};
    for (const auto& [k, e] : v.as_object()) Read(e, out[std::string(k)], key);
  } else if constexpr (std::is_same_v<T, std::optional<base::Position>>) {
    if (!v.is_object()) throw BadField{std::string(key)};
    base::Position p;
    const json::object& o = v.as_object();
    auto num = [&](const char* k, int32_t& dst) {
      // A missing part keeps the default of Position.
      if (const json::value* n = o.if_contains(k)) Read(*n, dst, key);
    };
    num("start_line", p.StartLine);
    num("end_line", p.EndLine);
    num("start_pos", p.StartPos);
    num("end_pos", p.EndPos);
    out = p;
  } else if constexpr (std::is_same_v<T, std::vector<symbols::ParamInfo>>) {
    if (!v.is_array()) throw BadField{std::string(key)};
    for (const json::value& e : v.as_array()) {
      if (!e.is_object()) throw BadField{std::string(key)};
      symbols::ParamInfo& p = out.emplace_back();
// Absent members keep their defaults. Unlike in the symbol's own fields, a null here is not
// skipped but read, and so fails the type check.
#define PHPQ_READ_PARAM(member, name) \
  if (const json::value* f = e.as_object().if_contains(name)) Read(*f, p.member, name);
      PHPQ_PARAM_INFO_FIELDS(PHPQ_READ_PARAM)
#undef PHPQ_READ_PARAM
    }
  } else if constexpr (std::is_same_v<T, std::vector<types::TemplateParam>>) {
    if (!v.is_array()) throw BadField{std::string(key)};
    for (const json::value& e : v.as_array()) {
      if (!e.is_object()) throw BadField{std::string(key)};
      types::TemplateParam& t = out.emplace_back();
#define PHPQ_READ_TEMPLATE(member, name) \
  if (const json::value* f = e.as_object().if_contains(name)) Read(*f, t.member, name);
      PHPQ_TEMPLATE_PARAM_FIELDS(PHPQ_READ_TEMPLATE)
#undef PHPQ_READ_TEMPLATE
    }
  } else if constexpr (std::is_same_v<T, std::vector<types::GenericRef>>) {
    if (!v.is_array()) throw BadField{std::string(key)};
    for (const json::value& e : v.as_array()) {
      if (!e.is_object()) throw BadField{std::string(key)};
      types::GenericRef& g = out.emplace_back();
#define PHPQ_READ_REF(member, name) \
  if (const json::value* f = e.as_object().if_contains(name)) Read(*f, g.member, name);
      PHPQ_GENERIC_REF_FIELDS(PHPQ_READ_REF)
#undef PHPQ_READ_REF
    }
  }
}

std::string LowerKey(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  return base::AsciiLowerText(name);
}

bool IsMember(symbols::SymbolKind kind) {
  using symbols::SymbolKind;
  return kind == SymbolKind::kMethod || kind == SymbolKind::kProperty ||
         kind == SymbolKind::kClassConst || kind == SymbolKind::kEnumCase;
}

}  // namespace

base::Result<FixtureSymbols> FixtureSymbols::FromText(std::string_view text) {
  FixtureSymbols out;
  int line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = base::TrimAsciiSpace(text.substr(0, nl));
    // The last line may lack a newline. Then nl is npos and nl + 1 would wrap to 0, removing
    // nothing and looping forever.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank lines and `#` lines are skipped, so that errors give the line number in
    // the file.
    ++line_no;
    if (line.empty() || line.starts_with('#')) continue;
    const std::string where = "symbol fixture line " + std::to_string(line_no);
    boost::system::error_code ec;
    json::value v = json::parse(line, ec);
    if (ec) return base::Fail(where + ": " + ec.message(), base::ErrorKind::kInvalidInput);
    if (!v.is_object())
      return base::Fail(where + ": not an object", base::ErrorKind::kInvalidInput);
    Symbol s;
    try {
      const json::object& o = v.as_object();
// A null field is treated like an absent one and keeps the default.
#define PHPQ_READ_SYMBOL(member, name)                                           \
  if (const json::value* f = o.if_contains(name); f != nullptr && !f->is_null()) \
    Read(*f, s.member, name);
#define PHPQ_READ_RARE_SYMBOL(member, name)                                      \
  if (const json::value* f = o.if_contains(name); f != nullptr && !f->is_null()) \
    Read(*f, s.mutable_##member(), name);
// Goes through a local bool because Read takes its target by reference, and a bit-field cannot be
// bound to one.
#define PHPQ_READ_BIT_SYMBOL(member, name)                                         \
  if (const json::value* f = o.if_contains(name); f != nullptr && !f->is_null()) { \
    bool bit = false;                                                              \
    Read(*f, bit, name);                                                           \
    s.member = bit;                                                                \
  }
      PHPQ_SYMBOL_FIELDS(PHPQ_READ_SYMBOL, PHPQ_READ_RARE_SYMBOL, PHPQ_READ_BIT_SYMBOL)
#undef PHPQ_READ_BIT_SYMBOL
#undef PHPQ_READ_RARE_SYMBOL
#undef PHPQ_READ_SYMBOL
    } catch (const BadField& bad) {
      return base::Fail(where + ": field \"" + bad.key + "\" has the wrong type",
                        base::ErrorKind::kInvalidInput);
    }
    out.Add(std::move(s));
  }
  return out;
}

base::Result<FixtureSymbols> FixtureSymbols::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("reading " + path + ": cannot open", base::ErrorKind::kNotFound);
  std::stringstream buf;
  buf << in.rdbuf();
  // The string lives only for this call, so nothing kept by the table may point into it.
  auto fixture = FromText(buf.str());
  if (!fixture) return base::Fail(base::Wrap(fixture.error(), "reading " + path));
  return fixture;
}

void FixtureSymbols::Add(Symbol symbol) {
  SymbolPtr s = symbols::Share(std::move(symbol));
  all_.push_back(s);
  by_key_[LowerKey(s->fqcn)].push_back(s);
  if (IsMember(s->kind) && !s->owner_fqcn.empty()) {
    const std::string member = LowerKey(s->owner_fqcn + "::" + s->name);
    if (member != LowerKey(s->fqcn)) by_key_[member].push_back(s);
  } else if (symbols::IsClassLike(s->kind) || s->kind == symbols::SymbolKind::kClassAlias) {
    std::string_view fqcn = s->fqcn;
    const size_t slash = fqcn.rfind('\\');
    // For `App\Models\User` the last backslash is at 10, so the text from 11 on gives the key
    // `user`.
    by_short_name_[LowerKey(slash == std::string_view::npos ? fqcn : fqcn.substr(slash + 1))]
        .push_back(s);
  }
}

// Appends to what the list already holds and returns the same list.
std::vector<SymbolPtr>& FixtureSymbols::AllTo(std::vector<SymbolPtr>& list) const {
  list.insert(list.end(), all_.begin(), all_.end());
  return list;
}

// Among symbols with the same key the first one added wins. A key exists only once a symbol was
// pushed under it, so front() has an element.
SymbolPtr FixtureSymbols::Lookup(std::string_view name) const {
  auto it = by_key_.find(LowerKey(name));
  return it == by_key_.end() ? nullptr : it->second.front();
}

// Returns a copy in the order of adding, empty for an unknown name.
std::vector<SymbolPtr> FixtureSymbols::LookupAll(std::string_view name) const {
  auto it = by_key_.find(LowerKey(name));
  return it == by_key_.end() ? std::vector<SymbolPtr>{} : it->second;
}

// Expects a bare name: these keys hold no backslash, so `App\User` finds nothing here.
SymbolPtr FixtureSymbols::LookupByShortName(std::string_view name) const {
  auto it = by_short_name_.find(LowerKey(name));
  return it == by_short_name_.end() ? nullptr : it->second.front();
}

}  // namespace phpq::infer
