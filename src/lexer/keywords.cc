#include "lexer/keywords.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace phpq::lexer {
namespace {

struct Keyword {
  std::string_view text;
  ID kind;
};

// "lazy" is no keyword: PHP reads it as a name, and so does this scanner.
constexpr Keyword kKeywords[] = {
    {"abstract", T_ABSTRACT},
    {"and", T_LOGICAL_AND},
    {"array", T_ARRAY},
    {"as", T_AS},
    {"break", T_BREAK},
    {"callable", T_CALLABLE},
    {"case", T_CASE},
    {"catch", T_CATCH},
    {"class", T_CLASS},
    {"clone", T_CLONE},
    {"const", T_CONST},
    {"continue", T_CONTINUE},
    {"declare", T_DECLARE},
    {"default", T_DEFAULT},
    {"die", T_EXIT},
    {"do", T_DO},
    {"echo", T_ECHO},
    {"else", T_ELSE},
    {"elseif", T_ELSEIF},
    {"empty", T_EMPTY},
    {"enddeclare", T_ENDDECLARE},
    {"endfor", T_ENDFOR},
    {"endforeach", T_ENDFOREACH},
    {"endif", T_ENDIF},
    {"endswitch", T_ENDSWITCH},
    {"endwhile", T_ENDWHILE},
    {"enum", T_ENUM},
    {"eval", T_EVAL},
    {"exit", T_EXIT},
    {"extends", T_EXTENDS},
    {"final", T_FINAL},
    {"finally", T_FINALLY},
    {"fn", T_FN},
    {"for", T_FOR},
    {"foreach", T_FOREACH},
    {"function", T_FUNCTION},
    {"global", T_GLOBAL},
    {"goto", T_GOTO},
    {"if", T_IF},
    {"implements", T_IMPLEMENTS},
    {"include", T_INCLUDE},
    {"include_once", T_INCLUDE_ONCE},
    {"instanceof", T_INSTANCEOF},
    {"insteadof", T_INSTEADOF},
    {"interface", T_INTERFACE},
    {"isset", T_ISSET},
    {"list", T_LIST},
    {"match", T_MATCH},
    {"namespace", T_NAMESPACE},
    {"new", T_NEW},
    {"or", T_LOGICAL_OR},
    {"print", T_PRINT},
    {"private", T_PRIVATE},
    {"protected", T_PROTECTED},
    {"public", T_PUBLIC},
    {"require", T_REQUIRE},
    {"require_once", T_REQUIRE_ONCE},
    {"return", T_RETURN},
    {"static", T_STATIC},
    {"switch", T_SWITCH},
    {"throw", T_THROW},
    {"trait", T_TRAIT},
    {"try", T_TRY},
    {"unset", T_UNSET},
    {"use", T_USE},
    {"var", T_VAR},
    {"while", T_WHILE},
    {"xor", T_LOGICAL_XOR},
    {"yield", T_YIELD},
    {"__class__", T_CLASS_C},
    {"__dir__", T_DIR},
    {"__file__", T_FILE},
    {"__function__", T_FUNC_C},
    {"__line__", T_LINE},
    {"__method__", T_METHOD_C},
    {"__namespace__", T_NS_C},
    {"__trait__", T_TRAIT_C},
    {"__halt_compiler", T_HALT_COMPILER},
};

constexpr size_t kMaxKeywordLength = 15;

// Keywords indexed by length and first byte (either case: the low five bits
// of a letter are the same in both), so a name costs at most a few
// comparisons. Built at compile time.
struct Index {
  std::array<std::array<uint8_t, 8>, (kMaxKeywordLength + 1) * 32> slots{};
  std::array<uint8_t, (kMaxKeywordLength + 1) * 32> count{};
};

constexpr size_t Slot(size_t len, uint8_t first) { return len * 32 + (first & 31); }

constexpr Index kIndex = [] {
  Index ix;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    const auto& k = kKeywords[i];
    size_t s = Slot(k.text.size(), static_cast<uint8_t>(k.text[0]));
    ix.slots[s][ix.count[s]++] = static_cast<uint8_t>(i);
  }
  return ix;
}();

// Bytes `at` to `at + n` (2 <= n <= 16) as two words, the first and the last
// bytes of the stretch, overlapping when n is below 16: two loads in place of
// a byte loop.
struct Words {
  uint64_t head;
  uint64_t tail;
};

Words LoadWords(const char* at, size_t n) {
  Words w{0, 0};
  if (n >= 8) {
    std::memcpy(&w.head, at, 8);
    std::memcpy(&w.tail, at + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(&w.head, at, 4);
    std::memcpy(&w.tail, at + n - 4, 4);
  } else {
    std::memcpy(&w.head, at, 2);
    std::memcpy(&w.tail, at + n - 2, 2);
  }
  return w;
}

// Setting bit 5 of every byte folds letter case. On name bytes it does
// nothing else: '_' meets only DEL, which is no name byte, and bytes from
// 128 up never meet the ASCII of a keyword.
constexpr uint64_t kFoldCase = 0x2020202020202020ULL;

}  // namespace

// `name` holds name bytes only (letters, digits, '_', bytes from 128 up).
ID KeywordKind(std::string_view name) {
  size_t n = name.size();
  if (n < 2 || n > kMaxKeywordLength) return T_STRING;
  size_t s = Slot(n, static_cast<uint8_t>(name[0]));
  if (kIndex.count[s] == 0) return T_STRING;
  Words w = LoadWords(name.data(), n);
  w.head |= kFoldCase;
  w.tail |= kFoldCase;
  for (uint8_t i = 0; i < kIndex.count[s]; ++i) {
    const auto& k = kKeywords[kIndex.slots[s][i]];
    Words kw = LoadWords(k.text.data(), n);
    if ((kw.head | kFoldCase) == w.head && (kw.tail | kFoldCase) == w.tail) return k.kind;
  }
  return T_STRING;
}

}  // namespace phpq::lexer
