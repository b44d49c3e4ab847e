#include "types/type_text.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "base/utf8.h"
#include "containers/intern_table.h"
#include "containers/text_hash.h"
#include "types/fixed_texts.h"
#include "types/intern.h"
#include "types/union.h"

namespace phpq::types {

using base::TrimSpace;
namespace {

// Doc comments are untrusted: nesting deeper than this is not read further
// (the rest stays a class name), so no text can exhaust the stack.
constexpr int kMaxDepth = 200;
// Real type texts are short; longer ones are read every time instead of
// pinning their bytes (and those of every sub-text) in the cache for good.
constexpr size_t kMaxCachedLength = 2048;

// A kept reading: the handle that keeps its record for the life of the
// process, then the text's length and bytes, in one block of the cache's
// arena.
struct KeptType {
  Type owner;
  uint32_t size;
  static constexpr size_t kTextAt = sizeof(Type) + sizeof(uint32_t);
  std::string_view Text() const { return {reinterpret_cast<const char*>(this) + kTextAt, size}; }
};

// InternTable traits: a kept reading is found by its text. Blocks are
// rounded up to whole words, so every block is aligned for its handle. A
// cold pass over a large project keeps some 5,000 readings, 8 KiB or so a
// shard: the chunks are no larger.
struct KeptTypes {
  using Entry = KeptType;
  using Store = containers::BasicTextArena<8 * 1024>;
  static std::string_view Key(const KeptType& kept) { return kept.Text(); }
  static const KeptType* Add(Store& arena, std::string_view text, const Type& t) {
    static_assert(alignof(KeptType) <= alignof(uint64_t));
    const size_t bytes = (KeptType::kTextAt + text.size() + 7) & ~size_t{7};
    char* at = arena.Allocate(bytes);
    std::memcpy(at + KeptType::kTextAt, text.data(), text.size());
    return new (at) KeptType{t, static_cast<uint32_t>(text.size())};
  }
};

// Texts read once are kept for good, so a cached record never dies: the
// cache holds its owning handle and hands out handles that own nothing,
// which every thread copies without writing a count that all of them share.
// A lookup takes no lock (the table's probe reads one word a slot); each
// thread also remembers its recent answers, which spares it the probe.
class TypeCache {
 public:
  bool Find(std::string_view text, Type* out) {
    const uint64_t hash = containers::TextHash(text);
    thread_local containers::RecentEntries<KeptType, 256> recent;
    const KeptType* kept = recent.Get(hash);
    if (kept == nullptr || kept->Text() != text) {
      kept = table_.Find(text, hash);
      if (kept == nullptr) return false;
      recent.Put(hash, kept);
    }
    *out = Type::Unowned(kept->owner.Record());
    return true;
  }
  // The type kept for the text: t, unless another thread kept one first.
  Type Store(std::string_view text, const Type& t) {
    const KeptType* kept =
        table_.Insert(text, containers::TextHash(text),
                      [&](KeptTypes::Store& arena) { return KeptTypes::Add(arena, text, t); });
    return Type::Unowned(kept->owner.Record());
  }

 private:
  // The shards start small and grow fourfold.
  containers::InternTable<KeptTypes, 32, 64, 2> table_;
};

// Never destroyed: cached records may be handed out during shutdown.
TypeCache& Cache() {
  static auto* cache = new TypeCache();
  return *cache;
}

bool StartsWithFold(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

// Depth counters of the four bracket pairs, never below zero.
struct Depths {
  int paren = 0, angle = 0, square = 0, brace = 0;
  void See(char c) {
    switch (c) {
      case '(':
        ++paren;
        break;
      case ')':
        if (paren > 0) --paren;
        break;
      case '<':
        ++angle;
        break;
      case '>':
        if (angle > 0) --angle;
        break;
      case '[':
        ++square;
        break;
      case ']':
        if (square > 0) --square;
        break;
      case '{':
        ++brace;
        break;
      case '}':
        if (brace > 0) --brace;
        break;
      default:
        break;
    }
  }
  bool AtTop() const { return paren == 0 && angle == 0 && square == 0 && brace == 0; }
};

class Reader {
 public:
  Type Parse(std::string_view text, int depth) {
    text = TrimSpace(text);
    if (text.empty()) return UnknownValue();
    if (depth > kMaxDepth) {
      truncated_ = true;
      return MakeClassType(std::string(text));
    }
    const bool cacheable = text.size() <= kMaxCachedLength;
    Type cached;
    if (cacheable && Cache().Find(text, &cached)) return cached;
    const bool was_truncated = truncated_;
    truncated_ = false;
    Type t = Read(text, depth + 1);
    // A reading cut short by the depth limit is not what a fresh read of
    // this text at the top would give, so it is not kept.
    if (cacheable && !truncated_) t = Cache().Store(text, t);
    truncated_ = truncated_ || was_truncated;
    return t;
  }

 private:
  Type Read(std::string_view text, int depth) {
    if (text[0] == '?') return MakeNullableType(Parse(text.substr(1), depth));
    if (Type c = ReadCallable(text, depth)) return c;
    if (auto pieces = SplitTopLevel(text, '&'); pieces.size() >= 2) {
      std::vector<Type> types;
      types.reserve(pieces.size());
      for (std::string_view p : pieces) types.push_back(Parse(p, depth));
      return MakeIntersectionType(std::move(types));
    }
    if (auto pieces = SplitTopLevel(text, '|'); pieces.size() >= 2) {
      std::vector<Type> types;
      types.reserve(pieces.size());
      for (std::string_view p : pieces) types.push_back(Parse(p, depth));
      return NewUnion(types);
    }
    if (text.size() > 2 && text[0] == '(' && FirstClose(text) == text.size() - 1)
      return Parse(text.substr(1, text.size() - 2), depth);
    if (text.ends_with(texts::kArraySuffix))
      return MakeArrayType(Parse(text.substr(0, text.size() - 2), depth));
    if (text.back() == '}') {
      for (std::string_view opener : {texts::kShapeOpener, texts::kShapeOpenerB,
                                      texts::kShapeOpenerC, texts::kShapeOpenerD}) {
        if (StartsWithFold(text, opener))
          return ReadShape(text.substr(opener.size(), text.size() - 1 - opener.size()), depth);
      }
    }
    if (Type g = ReadGeneric(text, depth)) return g;
    if (IsQuotedLiteral(text)) return MakeSimpleType("literal-string");
    return ReadKeyword(text);
  }

  // Position of the ")" that first brings the parenthesis depth back to 0.
  static size_t FirstClose(std::string_view text) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')') {
        if (--depth == 0) return i;
      }
    }
    return std::string_view::npos;
  }

  Type ReadCallable(std::string_view text, int depth) {
    if (!StartsWithFold(text, texts::kCallableOpener) &&
        !StartsWithFold(text, texts::kCallableOpener2))
      return Type();
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return Type();
    const int64_t close = MatchParen(text, open);
    if (close < 0) return Type();
    const std::string_view after = TrimSpace(text.substr(close + 1));
    if (!after.empty() && after[0] != ':') return Type();

    std::vector<Type> params;
    const std::string_view inner = TrimSpace(text.substr(open + 1, close - open - 1));
    if (!inner.empty()) {
      auto pieces = SplitTopLevel(inner, ',');
      if (pieces.empty()) pieces.push_back(inner);
      for (std::string_view p : pieces) {
        p = TrimSpace(p);
        if (!p.empty() && p.back() == '=') p = TrimSpace(p.substr(0, p.size() - 1));
        if (p.ends_with(texts::kMoreMarker))
          p = TrimSpace(p.substr(0, p.size() - texts::kMoreMarker.size()));
        params.push_back(Parse(p, depth));
      }
    }
    Type ret;
    if (!after.empty()) ret = Parse(after.substr(1), depth);
    return MakeCallableType(std::move(params), std::move(ret));
  }

  Type ReadShape(std::string_view body, int depth) {
    body = TrimSpace(body);
    std::vector<ShapeField> fields;
    bool unsealed = false;
    if (!body.empty()) {
      auto pieces = SplitTopLevel(body, ',');
      if (pieces.empty()) pieces.push_back(body);
      for (std::string_view p : pieces) {
        p = TrimSpace(p);
        if (p.empty()) continue;
        if (p == texts::kMoreMarker) {
          unsealed = true;
          continue;
        }
        ShapeField f;
        const int64_t colon = IndexTopLevel(p, ':');
        if (colon < 0) {
          f.key = std::to_string(fields.size());
          f.type = Parse(p, depth);
        } else {
          std::string_view key = TrimSpace(p.substr(0, colon));
          if (!key.empty() && key.back() == '?') {
            f.optional = true;
            key.remove_suffix(1);
          }
          const size_t first = key.find_first_not_of(texts::kKeyQuotes);
          key = first == std::string_view::npos
                    ? std::string_view()
                    : key.substr(first, key.find_last_not_of(texts::kKeyQuotes) - first + 1);
          f.key = std::string(key);
          f.type = Parse(p.substr(colon + 1), depth);
        }
        fields.push_back(std::move(f));
      }
    }
    return MakeShapeType(std::move(fields), unsealed);
  }

  Type ReadGeneric(std::string_view text, int depth) {
    const size_t lt = text.find('<');
    if (lt == std::string_view::npos || lt < 1 || text.back() != '>') return Type();
    const std::string_view inner = text.substr(lt + 1, text.size() - lt - 2);
    auto pieces = SplitTopLevel(inner, ',');
    if (pieces.empty()) pieces.push_back(inner);
    // "list <int>" names the same base as "list<int>", which is how it prints.
    const std::string_view base_text = TrimSpace(text.substr(0, lt));
    const std::string_view lower = InternLower(base_text, true);
    if (lower == texts::kUntypedArray) {
      if (pieces.size() != 2) return MakeArrayType(Parse(pieces.back(), depth));
      return MakeGenericType(Parse(base_text, depth),
                             {Parse(pieces[0], depth), Parse(pieces[1], depth)});
    }
    if (lower == texts::kListBase1 || lower == texts::kListBase2)
      return MakeArrayType(Parse(pieces.front(), depth));
    std::vector<Type> args;
    args.reserve(pieces.size());
    for (std::string_view p : pieces) args.push_back(Parse(p, depth));
    return MakeGenericType(Parse(base_text, depth), std::move(args));
  }

  static Type ReadKeyword(std::string_view text) {
    const std::string_view k = InternLower(text, true);
    if (k == "int" || k == "integer") return IntType();
    if (k == "bool" || k == "boolean") return BoolType();
    if (k == "float" || k == "double" || k == "real") return FloatType();
    if (k == "string") return StringType();
    if (k == "true") return TrueType();
    if (k == "false") return FalseType();
    if (k == "null") return NullType();
    if (k == "void") return VoidType();
    if (k == "never") return NeverType();
    if (k == "mixed") return MixedType();
    if (k == "iterable") return IterableType();
    if (k == "array") return UntypedArray();
    if (k == "object") return MakeClassType("object");
    if (k == "callable") return MakeCallableType({}, Type());
    if (k == "closure") {
      if (text[0] >= 'A' && text[0] <= 'Z') return MakeClassType(std::string(text));
      return MakeCallableType({}, Type());
    }
    if (k == "unknown") return UnknownValue();
    return MakeClassType(std::string(text));
  }

  bool truncated_ = false;
};

}  // namespace

Type ParseTypeText(std::string_view text) {
  Reader reader;
  return reader.Parse(text, 0);
}

std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  Depths d;
  char quote = 0;
  size_t start = 0;
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == separator && d.AtTop()) {
      pieces.push_back(TrimSpace(text.substr(start, i - start)));
      start = i + 1;
      found = true;
      continue;
    }
    d.See(c);
  }
  if (!found) return {};
  pieces.push_back(TrimSpace(text.substr(start)));
  return pieces;
}

int64_t IndexTopLevel(std::string_view text, char c) {
  Depths d;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c && d.AtTop()) return static_cast<int64_t>(i);
    d.See(text[i]);
  }
  return -1;
}

int64_t MatchParen(std::string_view text, size_t start) {
  int depth = 0;
  char quote = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 1) return static_cast<int64_t>(i);
      if (depth > 0) --depth;
    }
  }
  return -1;
}

bool IsQuotedLiteral(std::string_view text) {
  if (text.size() < 2) return false;
  const char q = text.front();
  if ((q != '\'' && q != '"') || text.back() != q) return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == q) {
      return false;
    }
  }
  return true;
}

}  // namespace phpq::types
