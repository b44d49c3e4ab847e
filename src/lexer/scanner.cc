// The scanner state machine: one sub-scanner per lexical context, moving
// between them by plain state changes and by calls with a return stack.
#include <cstring>
#include <exception>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/internal_fault.h"
#include "base/text.h"
#include "lexer/char_class.h"
#include "lexer/keywords.h"
#include "lexer/lexer.h"

namespace phpq::lexer {
namespace {

bool StartsWithIgnoreCase(std::string_view text, size_t at, std::string_view lower) {
  return at <= text.size() && base::StartsWithAsciiFold(text.substr(at), lower);
}

ID CastKind(std::string_view word) {
  struct Cast {
    std::string_view word;
    ID kind;
  };
  static constexpr Cast kCasts[] = {
      {"array", T_ARRAY_CAST},   {"binary", T_STRING_CAST}, {"string", T_STRING_CAST},
      {"bool", T_BOOL_CAST},     {"boolean", T_BOOL_CAST},  {"double", T_DOUBLE_CAST},
      {"float", T_DOUBLE_CAST},  {"int", T_INT_CAST},       {"integer", T_INT_CAST},
      {"object", T_OBJECT_CAST}, {"unset", T_UNSET_CAST},
  };
  for (const auto& c : kCasts) {
    // The size test turns the prefix match into a whole-word match: "integer" passes over the
    // "int" row and is found at its own.
    if (StartsWithIgnoreCase(word, 0, c.word) && word.size() == c.word.size()) return c.kind;
  }
  return 0;
}

// Kind of a decimal integer literal: an octal-looking literal with 8 or 9 in
// it is no integer.
ID ClassifyDecimal(std::string_view text) {
  // A single "0" is not octal, hence the size test. "0778" gives T_DNUMBER because of the 8, while
  // "0777" and "1_000" give T_LNUMBER.
  bool octal = text.size() >= 2 && text[0] == '0';
  for (char c : text) {
    if (c == '_') continue;
    if (!IsDigit(c) || (octal && (c == '8' || c == '9'))) return T_DNUMBER;
  }
  return T_LNUMBER;
}

// The first offset from `q` on, below `end`, that holds one of the bytes
// in `stops` (up to four of them; repeat one to fill); `end` when none does.
// Sixteen bytes at a time: strings and comments run for dozens of bytes, and
// a byte loop pays a mispredicted exit at the end of each of them.
template <char A, char B, char C, char D>
int32_t FindFirstOf(const char* base, int32_t q, int32_t end) {
#ifdef __SSE2__
  const __m128i a = _mm_set1_epi8(A);
  const __m128i b = _mm_set1_epi8(B);
  const __m128i c = _mm_set1_epi8(C);
  const __m128i d = _mm_set1_epi8(D);
  while (end - q >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + q));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, c), _mm_cmpeq_epi8(x, d)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // Bit i of the mask stands for byte q + i, so the lowest set bit is the first hit: mask
    // 0b101000 gives q + 3.
    if (mask != 0) return q + __builtin_ctz(mask);
    q += 16;
  }
#endif
  while (q < end && base[q] != A && base[q] != B && base[q] != C && base[q] != D) ++q;
  // A caller that steps two bytes over a backslash at the very end passes q = end + 1; both loops
  // are then skipped and end comes back.
  return q < end ? q : end;
}

}  // namespace

// Completes a token and returns true, so that a scanner can end with it. Since it writes state_, a
// Call, a Return or another change of state has to come after it. The bounds are stored before
// SetTokenPosition, which is handed nothing but the record.
bool Lexer::Emit(Token* t, ID id, int32_t from, int32_t to, int next_state) {
  token_start_ = from;
  token_end_ = to;
  pos_ = to;
  t->ID = id;
  t->Value = Slice(from, to);
  SetTokenPosition(t);
  state_ = next_state;
  return true;
}

bool Lexer::EndOfInput(Token* t) {
  // No piece has set the record's position: the end of input has none.
  t->ID = 0;
  t->Value = {};
  t->Pos = {};
  return true;
}

// Takes a leading "#!" line as a comment, its line break included, and otherwise moves on to
// inline HTML. Neither path makes a token. After a "#!" line the state is unchanged, so the scan
// comes here again at the byte behind it.
bool Lexer::ScanStart(Token* t) {
  if (At(pos_) == '#' && At(pos_ + 1) == '!') {
    int32_t p = pos_ + 2;
    while (p < end_ && !IsLineBreak(At(p))) ++p;
    if (At(p) == '\r' && At(p + 1) == '\n') {
      p += 2;
    } else if (p < end_) {
      ++p;
    }
    AddFreeFloating(t, T_COMMENT, pos_, p);
    pos_ = p;
    return false;
  }
  state_ = kStateInlineHtml;
  return false;
}

bool Lexer::ScanInlineHtml(Token* t) {
  int32_t p = pos_;
  if (p >= end_) return EndOfInput(t);
  if (At(p) == '<' && At(p + 1) == '?') {
    if (At(p + 2) == '=') return Emit(t, T_ECHO, p, p + 3, kStatePhp);
    // The name must end after "php": "<?php" at the end of input or before a blank or line break
    // is a tag, "<?phpx" is not. The byte behind the tag is left for ScanPhp to skip as white
    // space.
    if (StartsWithIgnoreCase(data_.substr(0, end_), p + 2, "php") &&
        (p + 5 == end_ || At(p + 5) == ' ' || At(p + 5) == '\t' || IsLineBreak(At(p + 5)))) {
      AddFreeFloating(t, T_OPEN_TAG, p, p + 5);
      pos_ = p + 5;
      state_ = kStatePhp;
      return false;
    }
    if (short_open_tags_) {
      AddFreeFloating(t, T_OPEN_TAG, p, p + 2);
      pos_ = p + 2;
      state_ = kStatePhp;
      return false;
    }
    return Emit(t, T_INLINE_HTML, p, p + 2, kStateInlineHtml);
  }
  int32_t q = p + 1;
  for (;;) {
    const void* lt = std::memchr(data_.data() + q, '<', end_ - q);
    if (lt == nullptr) {
      q = end_;
      break;
    }
    q = static_cast<int32_t>(static_cast<const char*>(lt) - data_.data());
    if (At(q + 1) == '?') break;
    ++q;
  }
  return Emit(t, T_INLINE_HTML, p, q, kStateInlineHtml);
}

// Reads a "//" or '#' comment from its first byte. A line break ends it and is part of it, with
// "\r\n" taken as one. A "?>" ends it too but stays unread, so that ScanPhp leaves PHP code there:
// "// a ?>b" gives the comment "// a ".
void Lexer::ScanLineComment(Token* t, int32_t p) {
  int32_t q = p;
  for (;;) {
    q = FindFirstOf<'\n', '\r', '?', '?'>(data_.data(), q, end_);
    if (q >= end_) break;
    uint8_t c = At(q);
    if (c == '\n') {
      ++q;
      break;
    }
    if (c == '\r') {
      q += At(q + 1) == '\n' ? 2 : 1;
      break;
    }
    if (At(q + 1) == '>') break;
    ++q;
  }
  AddFreeFloating(t, T_COMMENT, p, q);
  pos_ = q;
}

int32_t Lexer::NameEnd(int32_t q) const {
  const char* base = data_.data();
#ifdef __SSE2__
  // Sixteen bytes at a time: names are the most frequent tokens, and a byte
  // loop pays a mispredicted exit on nearly every one of them.
  while (end_ - q >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + q));
    // Bytes from 128 up have the sign bit: movemask takes them directly.
    __m128i lower = _mm_or_si128(b, _mm_set1_epi8(0x20));
    // SSE2 compares bytes as signed, so a range is tested by moving it to the bottom of the signed
    // range. Adding 128 - 'a' puts 'a' to 'z' at -128 to -103, and one "less than -102" covers
    // both ends. The 0x20 above has folded capitals onto small letters.
    __m128i alpha = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                                   _mm_set1_epi8(static_cast<char>(-128 + 26)));
    __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(b, _mm_set1_epi8(static_cast<char>(128 - '0'))),
                                   _mm_set1_epi8(static_cast<char>(-128 + 10)));
    __m128i under = _mm_cmpeq_epi8(b, _mm_set1_epi8('_'));
    __m128i name = _mm_or_si128(_mm_or_si128(alpha, digit), _mm_or_si128(under, b));
    // Movemask fills the low sixteen bits and the inversion sets the ones above them. They are
    // masked off, or a block of sixteen name bytes would look like a stop at bit 16.
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
    if (other != 0) return q + __builtin_ctz(other);
    q += 16;
  }
#endif
  while (q < end_ && IsNameByte(static_cast<uint8_t>(base[q]))) ++q;
  return q;
}

// Inlined into ScanPhp, its one caller.
[[gnu::always_inline]] inline int32_t Lexer::SkipWhiteSpace(int32_t p) const {
  const char* base = data_.data();
  // Tokens often follow each other directly.
  if (p >= end_ || !IsWhiteSpace(static_cast<uint8_t>(base[p]))) return p;
  ++p;
#ifdef __SSE2__
  // Past the first byte, sixteen at a time: runs of indentation vary in
  // length, and a byte loop mispredicts the end of nearly every one. White
  // space is ' ' and the bytes 9 to 13 (\t \n \v \f \r).
  while (end_ - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p));
    const __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
    // The same range shift as in NameEnd: adding 119 puts 9 to 13 at -128 to -124, below the limit
    // of -123.
    const __m128i control =
        _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(128 - 9))),
                       _mm_set1_epi8(static_cast<char>(-128 + 5)));
    const unsigned other =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(space, control))) & 0xFFFFu;
    if (other != 0) return p + __builtin_ctz(other);
    p += 16;
  }
#endif
  while (p < end_ && IsWhiteSpace(static_cast<uint8_t>(base[p]))) ++p;
  return p;
}

// Inlined into Lex, its one caller (below).
[[gnu::always_inline]] inline bool Lexer::ScanPhp(Token* t) {
  for (;;) {
    int32_t p = SkipWhiteSpace(pos_);
    pos_ = p;
    if (p >= end_) return EndOfInput(t);
    uint8_t c = At(p);
    uint8_t c1 = At(p + 1);
    switch (c) {
      case '#':
        // The version plays no part here. When the refined token comes back as T_COMMENT, Lex
        // hands it on as a comment of the next token.
        if (c1 == '[') return Emit(t, T_ATTRIBUTE, p, p + 2, kStatePhp);
        ScanLineComment(t, p);
        continue;
      case '/':
        if (c1 == '/') {
          ScanLineComment(t, p);
          continue;
        }
        if (c1 == '*') {
          int32_t close = FindCommentClose(p + 2);
          if (close >= 0) {
            int32_t q = close + 2;
            bool doc = q - p > 4 && At(p + 2) == '*';
            AddFreeFloating(t, doc ? T_DOC_COMMENT : T_COMMENT, p, q);
            pos_ = q;
            continue;
          }
          return Emit(t, '/', p, p + 1, kStatePhp);
        }
        if (c1 == '=') return Emit(t, T_DIV_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '/', p, p + 1, kStatePhp);
      case '?':
        if (c1 == '>') {
          // The close tag ends a statement, so it becomes ';'. One line break right behind it goes
          // into the token: after "?>\n<b>" the HTML starts at "<b>".
          int32_t q = p + 2;
          if (At(q) == '\r' && At(q + 1) == '\n') {
            q += 2;
          } else if (IsLineBreak(At(q))) {
            ++q;
          }
          return Emit(t, ';', p, q, kStateInlineHtml);
        }
        if (c1 == '-' && At(p + 2) == '>') {
          return Emit(t, T_NULLSAFE_OBJECT_OPERATOR, p, p + 3, kStateProperty);
        }
        if (c1 == '?') {
          if (At(p + 2) == '=') return Emit(t, T_COALESCE_EQUAL, p, p + 3, kStatePhp);
          return Emit(t, T_COALESCE, p, p + 2, kStatePhp);
        }
        return Emit(t, '?', p, p + 1, kStatePhp);
      case '$':
        if (IsNameStart(c1)) {
          int32_t q = p + 2;
          q = NameEnd(q);
          return Emit(t, T_VARIABLE, p, q, kStatePhp);
        }
        return Emit(t, '$', p, p + 1, kStatePhp);
      case '\\':
        if (IsNameStart(c1)) return ScanName(t, p);
        return Emit(t, T_NS_SEPARATOR, p, p + 1, kStatePhp);
      case '.':
        if (IsDigit(c1)) return ScanNumber(t, p);
        if (c1 == '.' && At(p + 2) == '.') return Emit(t, T_ELLIPSIS, p, p + 3, kStatePhp);
        if (c1 == '=') return Emit(t, T_CONCAT_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '.', p, p + 1, kStatePhp);
      case '\'': {
        // Once a quote is found unterminated, every later quote is too: the
        // failed walk stepped over each of them as escaped.
        int32_t q = p + 1;
        if (p > unterminated_quote_at_) {
          const char* base = data_.data();
          for (;;) {
            q = FindFirstOf<'\'', '\\', '\\', '\\'>(base, q, end_);
            if (q >= end_ || base[q] == '\'') break;
            q += 2;  // a backslash and the byte it escapes
          }
          if (q < end_) return Emit(t, T_CONSTANT_ENCAPSED_STRING, p, q + 1, kStatePhp);
          unterminated_quote_at_ = p;
        }
        // ReportBadByte is given the byte but no offset, so the token bounds are set first. The
        // quote is then skipped and the text behind it is read as code.
        token_start_ = p;
        token_end_ = p + 1;
        ReportBadByte(c);
        pos_ = p + 1;
        continue;
      }
      case '"': {
        // Tries to take the whole string as one token, which works when the closing quote comes
        // before any interpolation: "a\"b" and "cost $5" are one T_CONSTANT_ENCAPSED_STRING. For
        // "a $b", or with no closing quote, the '"' is emitted alone and the double-quote state
        // reads again from the byte behind it.
        int32_t q = p + 1;
        const char* base = data_.data();
        for (;;) {
          q = FindFirstOf<'"', '\\', '$', '{'>(base, q, end_);
          if (q >= end_) break;
          uint8_t d = At(q);
          if (d == '\\') {
            q += 2;
            continue;
          }
          if (d == '"') return Emit(t, T_CONSTANT_ENCAPSED_STRING, p, q + 1, kStatePhp);
          if (d == '$' && (IsNameStart(At(q + 1)) || At(q + 1) == '{') && q + 1 < end_) break;
          if (d == '{' && At(q + 1) == '$') break;
          ++q;
        }
        return Emit(t, '"', p, p + 1, kStateDoubleQuotes);
      }
      case '`':
        return Emit(t, '`', p, p + 1, kStateBackquote);
      case '<':
        // A label that is missing, lacks its matching quote or is not followed by a line break
        // makes this no heredoc. Nothing has been consumed by then, and the tests below read "<<"
        // instead.
        if (c1 == '<' && At(p + 2) == '<') {
          // Heredoc or nowdoc start: label, optionally quoted, then a line break.
          int32_t q = p + 3;
          while (At(q) == ' ' || At(q) == '\t') ++q;
          uint8_t quote = At(q);
          if (quote == '"' || quote == '\'') {
            ++q;
          } else {
            quote = 0;
          }
          int32_t label = q;
          if (IsNameStart(At(q)) && q < end_) {
            q = NameEnd(q);
            int32_t label_end = q;
            bool ok = true;
            if (quote != 0) ok = At(q++) == quote;
            if (ok && IsLineBreak(At(q)) && q < end_) {
              q += (At(q) == '\r' && At(q + 1) == '\n') ? 2 : 1;
              heredoc_label_ = data_.substr(label, label_end - label);
              Emit(t, T_START_HEREDOC, p, q, kStateHeredoc);
              int32_t label_at = 0;
              // When the closing label stands on the very next line the body is empty. The scan
              // then jumps to the label, past its indentation, and no text token is made. Both
              // branches overwrite the state passed to Emit.
              if (HeredocEndAt(q, &label_at)) {
                pos_ = label_at;
                state_ = kStateHeredocEnd;
              } else {
                state_ = quote == '\'' ? kStateNowdoc : kStateHeredoc;
              }
              return true;
            }
          }
        }
        if (c1 == '<') {
          if (At(p + 2) == '=') return Emit(t, T_SL_EQUAL, p, p + 3, kStatePhp);
          return Emit(t, T_SL, p, p + 2, kStatePhp);
        }
        if (c1 == '=') {
          if (At(p + 2) == '>') return Emit(t, T_SPACESHIP, p, p + 3, kStatePhp);
          return Emit(t, T_IS_SMALLER_OR_EQUAL, p, p + 2, kStatePhp);
        }
        if (c1 == '>') return Emit(t, T_IS_NOT_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '<', p, p + 1, kStatePhp);
      case '(': {
        // Looks ahead for a cast: blanks, one ASCII word, blanks, ')'. "( int )" is a single
        // T_INT_CAST, while "(foo)" fails in CastKind and yields '(' alone, with the scan going on
        // at p + 1.
        int32_t q = p + 1;
        while (IsBlank(At(q))) ++q;
        int32_t word = q;
        while ((IsNameStart(At(q)) && At(q) < 0x80) && q < end_) ++q;
        int32_t word_end = q;
        while (IsBlank(At(q))) ++q;
        if (At(q) == ')' && q < end_ && word_end > word) {
          ID cast = CastKind(data_.substr(word, word_end - word));
          if (cast != 0) return Emit(t, cast, p, q + 1, kStatePhp);
        }
        return Emit(t, '(', p, p + 1, kStatePhp);
      }
      case '-':
        if (c1 == '>') return Emit(t, T_OBJECT_OPERATOR, p, p + 2, kStateProperty);
        if (c1 == '-') return Emit(t, T_DEC, p, p + 2, kStatePhp);
        if (c1 == '=') return Emit(t, T_MINUS_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '-', p, p + 1, kStatePhp);
      case '!':
        if (c1 == '=') {
          if (At(p + 2) == '=') return Emit(t, T_IS_NOT_IDENTICAL, p, p + 3, kStatePhp);
          return Emit(t, T_IS_NOT_EQUAL, p, p + 2, kStatePhp);
        }
        return Emit(t, '!', p, p + 1, kStatePhp);
      case '%':
        if (c1 == '=') return Emit(t, T_MOD_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '%', p, p + 1, kStatePhp);
      case '&':
        if (c1 == '&') return Emit(t, T_BOOLEAN_AND, p, p + 2, kStatePhp);
        if (c1 == '=') return Emit(t, T_AND_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '&', p, p + 1, kStatePhp);
      case '*':
        if (c1 == '*') {
          if (At(p + 2) == '=') return Emit(t, T_POW_EQUAL, p, p + 3, kStatePhp);
          return Emit(t, T_POW, p, p + 2, kStatePhp);
        }
        if (c1 == '=') return Emit(t, T_MUL_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '*', p, p + 1, kStatePhp);
      case '+':
        if (c1 == '+') return Emit(t, T_INC, p, p + 2, kStatePhp);
        if (c1 == '=') return Emit(t, T_PLUS_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '+', p, p + 1, kStatePhp);
      case ':':
        if (c1 == ':') return Emit(t, T_PAAMAYIM_NEKUDOTAYIM, p, p + 2, kStatePhp);
        return Emit(t, ':', p, p + 1, kStatePhp);
      case '=':
        if (c1 == '=') {
          if (At(p + 2) == '=') return Emit(t, T_IS_IDENTICAL, p, p + 3, kStatePhp);
          return Emit(t, T_IS_EQUAL, p, p + 2, kStatePhp);
        }
        if (c1 == '>') return Emit(t, T_DOUBLE_ARROW, p, p + 2, kStatePhp);
        return Emit(t, '=', p, p + 1, kStatePhp);
      case '>':
        if (c1 == '=') return Emit(t, T_IS_GREATER_OR_EQUAL, p, p + 2, kStatePhp);
        if (c1 == '>') {
          if (At(p + 2) == '=') return Emit(t, T_SR_EQUAL, p, p + 3, kStatePhp);
          return Emit(t, T_SR, p, p + 2, kStatePhp);
        }
        return Emit(t, '>', p, p + 1, kStatePhp);
      case '^':
        if (c1 == '=') return Emit(t, T_XOR_EQUAL, p, p + 2, kStatePhp);
        return Emit(t, '^', p, p + 1, kStatePhp);
      case '|':
        if (c1 == '=') return Emit(t, T_OR_EQUAL, p, p + 2, kStatePhp);
        if (c1 == '|') return Emit(t, T_BOOLEAN_OR, p, p + 2, kStatePhp);
        return Emit(t, '|', p, p + 1, kStatePhp);
      case '{':
        // Emit sets the state, so Call has to follow it. A '{' in code makes a Call and a '}' a
        // Return, which keeps nested pairs apart from the '}' that ends a "{$a}" in a string and
        // leads back to that string.
        Emit(t, '{', p, p + 1, kStatePhp);
        Call(kStatePhp, kStatePhp);
        return true;
      case '}':
        Emit(t, '}', p, p + 1, kStatePhp);
        Return(1);
        return true;
      case ',':
      case ';':
      case '[':
      case ']':
      case ')':
      case '~':
      case '@':
        return Emit(t, c, p, p + 1, kStatePhp);
      default:
        break;
    }
    if (IsDigit(c)) return ScanNumber(t, p);
    if (IsNameStart(c)) return ScanName(t, p);
    // Only the unexpected control bytes are left.
    token_start_ = p;
    token_end_ = p + 1;
    ReportBadByte(c);
    pos_ = p + 1;
  }
}

// Here, beside its one caller and beside ScanPhp, so that both are inlined
// into Lex: one call per token instead of three.
[[gnu::always_inline]] inline Token* Lexer::ScanNext() {
  // A fresh-mode record holds whatever its block held: every field is
  // written here or by the piece that fills it.
  Token* t = Tokens().Get();
  // Comments that Lex carried over from a dropped token come first in this record's list; carry_
  // is then emptied so that they are attached once.
  t->FreeFloating = carry_;
  carry_ = {};
  // A scanner that returns false has changed state or position but made no token. The same record
  // goes into the next round, so what was attached to it is kept.
  for (;;) {
    // PHP code gives nearly all tokens: test it first rather than through
    // the switch's search over the sparse state numbers.
    if (state_ == kStatePhp ? ScanPhp(t) : ScanInState(t)) return t;
  }
}

Token* Lexer::Lex() {
  if (pending_ != nullptr) {
    Token* t = pending_;
    pending_ = nullptr;
    return t;
  }
  try {
    for (;;) {
      int32_t pos = pos_;
      int state = state_;
      in_string_ = false;
      Token* t = ScanNext();
      if (MayNeedRefining(t)) RefineToken(t);
      if (t->ID == 0) return t;
      if (!Progressed(pos, state)) {
        // Without progress the next call would do the same again. One byte is therefore forced out
        // as inline HTML and pos_ moves past it; with no bytes left the token becomes the end of
        // input.
        if (pos_ < end_) {
          t->ID = T_INLINE_HTML;
          t->Value = data_.substr(pos_, 1);
          t->FreeFloating = {};
          t->Pos.StartLine = t->Pos.EndLine = LineOf(pos_);
          t->Pos.StartPos = pos_;
          t->Pos.EndPos = pos_ + 1;
          ++pos_;
        } else {
          t->ID = 0;
          t->FreeFloating = {};
          SetTokenPosition(t);
        }
        return t;
      }
      if (t->ID == T_COMMENT) {
        // "#[" read as a line comment on old versions: the token is dropped,
        // but the comments before it and the comment itself move on to the
        // next token, so a doc comment above an attribute line is kept.
        for (Token* ff : t->FreeFloating) carry_ = list_alloc_.Append(carry_, ff);
        t->FreeFloating = {};
        // The dropped token goes behind its own comments, which keeps the list in source order.
        // Its own list was emptied above so that the comments are not held twice.
        carry_ = list_alloc_.Append(carry_, t);
        continue;
      }
      return t;
    }
  } catch (const base::InternalFault&) {
    // A fault of the program, not of the text: the policy's, never an end
    // of input.
    throw;
  } catch (const std::exception&) {
    state_ = kStateFailed;
    pending_ = nullptr;
    // Getting a record can itself throw, for instance when memory has run out, so a member record
    // stands ready to be returned.
    Token* t = &failure_token_;
    try {
      t = Tokens().Get();
    } catch (const std::exception&) {
      failure_token_ = Token{};
    }
    t->ID = 0;
    t->Value = {};
    t->FreeFloating = {};
    SetTokenPosition(t);
    return t;
  }
}

bool Lexer::ScanName(Token* t, int32_t p) {
  int32_t q = p;
  if (At(q) != '\\') {
    q = NameEnd(q);
  }
  int32_t first_end = q;
  bool qualified = false;
  // A backslash joins the name only when another part follows: in "A\{B, C}" the name is A, and
  // the backslash is left for ScanPhp. For a name with a leading backslash this loop reads all of
  // it.
  while (At(q) == '\\' && IsNameStart(At(q + 1)) && q + 1 < end_) {
    q += 2;
    q = NameEnd(q);
    qualified = true;
  }
  if (At(p) == '\\') return Emit(t, T_NAME_FULLY_QUALIFIED, p, q, kStatePhp);
  std::string_view first = Slice(p, first_end);
  if (qualified) {
    bool relative = first.size() == 9 && KeywordKind(first) == T_NAMESPACE;
    return Emit(t, relative ? T_NAME_RELATIVE : T_NAME_QUALIFIED, p, q, kStatePhp);
  }
  ID kind = KeywordKind(first);
  switch (kind) {
    case T_YIELD: {
      // r looks ahead while q keeps the end of the word, so a failed lookahead consumes the word
      // alone. "yield from" becomes one token with the white space inside it; "yield fromage"
      // stays a yield.
      int32_t r = q;
      while (IsWhiteSpace(At(r)) && r < end_) ++r;
      if (r > q && StartsWithIgnoreCase(data_.substr(0, end_), r, "from") &&
          !IsNameByte(At(r + 4))) {
        return Emit(t, T_YIELD_FROM, p, r + 4, kStatePhp);
      }
      break;
    }
    case T_PUBLIC:
    case T_PROTECTED:
    case T_PRIVATE: {
      // Looks for "(set)" behind the modifier, blanks allowed: "private( set )" is one
      // T_PRIVATE_SET, "private (int" stays T_PRIVATE.
      int32_t r = q;
      while (IsBlank(At(r))) ++r;
      if (At(r) == '(') {
        ++r;
        while (IsBlank(At(r))) ++r;
        if (StartsWithIgnoreCase(data_.substr(0, end_), r, "set")) {
          r += 3;
          while (IsBlank(At(r))) ++r;
          if (At(r) == ')' && r < end_) {
            ID set = kind == T_PUBLIC      ? T_PUBLIC_SET
                     : kind == T_PROTECTED ? T_PROTECTED_SET
                                           : T_PRIVATE_SET;
            return Emit(t, set, p, r + 1, kStatePhp);
          }
        }
      }
      break;
    }
    case T_ENUM: {
      // As in PHP: a keyword only before a name that is not extends or
      // implements, so "enum" stays usable as a class or function name.
      int32_t r = q;
      while (IsWhiteSpace(At(r)) && r < end_) ++r;
      std::string_view rest = data_.substr(0, end_);
      if (r == q || !IsNameStart(At(r)) || r >= end_ || StartsWithIgnoreCase(rest, r, "extends") ||
          StartsWithIgnoreCase(rest, r, "implements")) {
        kind = T_STRING;
      }
      break;
    }
    case T_HALT_COMPILER:
      return Emit(t, kind, p, q, kStateHaltCompiler);
    default:
      break;
  }
  return Emit(t, kind, p, q, kStatePhp);
}

bool Lexer::ScanNumber(Token* t, int32_t p) {
  // Digits with single '_' separators between two digits.
  auto digits = [this](int32_t q, bool (*ok)(uint8_t)) {
    // "1_000" is read whole; "1__0" and "1_" stop behind the 1, because a '_' is stepped over only
    // when a digit follows it directly.
    while (q < end_ && ok(At(q))) {
      ++q;
      if (At(q) == '_' && ok(At(q + 1)) && q + 1 < end_) ++q;
    }
    return q;
  };
  auto is_bin = [](uint8_t c) { return c == '0' || c == '1'; };
  auto is_oct = [](uint8_t c) { return c >= '0' && c <= '7'; };
  auto is_dec = [](uint8_t c) { return IsDigit(c); };
  if (At(p) == '0') {
    uint8_t x = base::AsciiLower(At(p + 1));
    bool (*ok)(uint8_t) = x == 'x' ? IsHexDigit : x == 'b' ? +is_bin : x == 'o' ? +is_oct : nullptr;
    // Without a digit behind the prefix this is no such literal: "0x" falls through and is read as
    // 0, followed by the name x.
    if (ok != nullptr && ok(At(p + 2)) && p + 2 < end_) {
      return Emit(t, T_LNUMBER, p, digits(p + 2, ok), kStatePhp);
    }
  }
  int32_t q = digits(p, is_dec);
  bool real = false;
  if (At(q) == '.' && q < end_) {
    // A dot makes the number real even with no digits behind it, so "1." is T_DNUMBER. For ".5"
    // the integer part was empty and q was still p.
    ++q;
    if (IsDigit(At(q)) && q < end_) q = digits(q, is_dec);
    real = true;
  }
  uint8_t e = At(q);
  if ((e == 'e' || e == 'E') && q < end_) {
    // The exponent counts only with a digit behind the optional sign; "1e+" gives the integer 1
    // and leaves "e+" unread.
    int32_t r = q + 1;
    if (At(r) == '+' || At(r) == '-') ++r;
    if (IsDigit(At(r)) && r < end_) {
      q = digits(r, is_dec);
      real = true;
    }
  }
  ID kind = real ? T_DNUMBER : ClassifyDecimal(data_.substr(p, q - p));
  return Emit(t, kind, p, q, kStatePhp);
}

// Runs behind "->" and "?->". A name is emitted as T_STRING with no keyword lookup, so "$a->class"
// gives no keyword. Apart from another arrow, anything else, such as the '{' or '$' of a dynamic
// property, is left for ScanPhp.
bool Lexer::ScanProperty(Token* t) {
  int32_t p = pos_;
  while (p < end_ && IsWhiteSpace(At(p))) ++p;
  pos_ = p;
  if (At(p) == '-' && At(p + 1) == '>') return Emit(t, T_OBJECT_OPERATOR, p, p + 2, kStateProperty);
  if (At(p) == '?' && At(p + 1) == '-' && At(p + 2) == '>') {
    return Emit(t, T_NULLSAFE_OBJECT_OPERATOR, p, p + 3, kStateProperty);
  }
  if (IsNameStart(At(p)) && p < end_) {
    int32_t q = p + 1;
    q = NameEnd(q);
    return Emit(t, T_STRING, p, q, kStatePhp);
  }
  state_ = kStatePhp;
  return false;
}

// Takes the one byte its caller expects next and moves to next_state. When some other byte stands
// there, nothing but white space is consumed and the scan goes on as PHP code.
bool Lexer::ScanHalt(Token* t, char want, int next_state) {
  int32_t p = pos_;
  while (p < end_ && IsWhiteSpace(At(p))) ++p;
  pos_ = p;
  if (p < end_ && At(p) == static_cast<uint8_t>(want)) return Emit(t, want, p, p + 1, next_state);
  state_ = kStatePhp;
  return false;
}

// The bytes behind the halt are not scanned: they go, as one free-floating piece, onto the end
// token, whose list EndOfInput leaves alone. pos_ is then at end_, so a second call adds nothing.
bool Lexer::ScanHaltRest(Token* t) {
  if (pos_ < end_) {
    AddFreeFloating(t, T_HALT_COMPILER, pos_, end_);
    pos_ = end_;
  }
  return EndOfInput(t);
}

// --- strings -------------------------------------------------------------

int32_t Lexer::FindCommentClose(int32_t from) {
  // A failed search fails from every later offset too, so it is not repeated.
  if (from >= no_comment_close_from_) return -1;
  // Look for the '/': doc comments hold a '*' on every line, but few slashes.
  const char* base = data_.data();
  for (int32_t p = from + 1; p < end_;) {
    const void* slash = std::memchr(base + p, '/', end_ - p);
    if (slash == nullptr) break;
    p = static_cast<int32_t>(static_cast<const char*>(slash) - base);
    if (base[p - 1] == '*') return p - 1;
    ++p;
  }
  no_comment_close_from_ = from;
  return -1;
}

// A byte is escaped when an odd number of backslashes stands right before it: in \$a the '$' is,
// in \\$a the two backslashes pair up and it is not.
bool Lexer::Escaped(int32_t at) const {
  int32_t n = 0;
  for (int32_t i = at - 1; i >= 0 && data_[i] == '\\'; --i) ++n;
  return (n & 1) != 0;
}

// Three openings count: '$' before a name, "${" and "{$". The two bytes have to be adjacent, so "{
// $a" has an ordinary '{'.
bool Lexer::InterpolationStartsAt(int32_t at) const {
  uint8_t c = At(at);
  if (at + 1 >= end_ || (c != '$' && c != '{')) return false;
  if (Escaped(at)) return false;
  uint8_t n = At(at + 1);
  return c == '$' ? (IsNameStart(n) || n == '{') : n == '$';
}

// Tells whether the line that starts at the given offset closes the heredoc, and writes label_at
// only on success. Below 7.3 the label must stand in the first column with nothing behind it on
// its line but an optional ';'. From 7.3 on it may be indented, and a byte that cannot continue a
// name may follow.
bool Lexer::HeredocEndAt(int32_t at, int32_t* label_at) const {
  if (at <= 0 || at > end_ || !IsLineBreak(At(at - 1))) return false;
  size_t n = heredoc_label_.size();
  if (n == 0) return false;
  if (php_version_ < 73) {
    if (static_cast<size_t>(end_ - at) < n || data_.compare(at, n, heredoc_label_) != 0) {
      return false;
    }
    int32_t after = at + static_cast<int32_t>(n);
    uint8_t c = At(after);
    bool ok = after >= end_ || IsLineBreak(c) ||
              (c == ';' && (after + 1 >= end_ || IsLineBreak(At(after + 1))));
    if (ok) *label_at = at;
    return ok;
  }
  if (at >= end_) return false;
  int32_t p = at;
  while (p < end_ && (At(p) == ' ' || At(p) == '\t')) ++p;
  if (static_cast<size_t>(end_ - p) < n || data_.compare(p, n, heredoc_label_) != 0) return false;
  int32_t after = p + static_cast<int32_t>(n);
  // For the label EOT, "  EOT)" matches with label_at two bytes in, while "EOTX" is text since the
  // name goes on.
  if (after < end_ && IsNameByte(At(after))) return false;
  *label_at = p;
  return true;
}

bool Lexer::ScanNowdoc(Token* t) {
  int32_t p = pos_;
  if (p >= end_) return EndOfInput(t);
  int32_t q = p;
  int32_t label_at = 0;
  for (;;) {
    const void* nl = nullptr;
    // Jump from line break to line break; a closing label can only follow one.
    for (int32_t i = q; i < end_; ++i) {
      if (IsLineBreak(At(i))) {
        nl = data_.data() + i;
        break;
      }
    }
    if (nl == nullptr) {
      return Emit(t, T_ENCAPSED_AND_WHITESPACE, p, end_, kStateNowdoc);
    }
    // For "\r\n" this lands on the '\n', where no label can start; the next round then goes past
    // it.
    q = static_cast<int32_t>(static_cast<const char*>(nl) - data_.data()) + 1;
    if (HeredocEndAt(q, &label_at)) {
      // The text runs up to the label, so it includes the last line break and the label's
      // indentation.
      Emit(t, T_ENCAPSED_AND_WHITESPACE, p, label_at, kStateHeredocEnd);
      return true;
    }
  }
}

bool Lexer::ScanHeredocEnd(Token* t) {
  int32_t p = pos_;
  if (IsNameStart(At(p)) && p < end_) {
    int32_t q = p + 1;
    q = NameEnd(q);
    int32_t n = static_cast<int32_t>(heredoc_label_.size());
    if (q - p > n) q = p + n;
    return Emit(t, T_END_HEREDOC, p, q, kStatePhp);
  }
  state_ = kStatePhp;
  return false;
}

// Reads one piece of a double-quoted, backquoted or heredoc body, with string_state as the state
// to come back to. Openings of interpolation are tested first, then the end of the string; what is
// left is text up to the next of these.
bool Lexer::ScanStringText(Token* t, int string_state) {
  int32_t p = pos_;
  if (p >= end_) return EndOfInput(t);
  uint8_t c = At(p);
  if (InterpolationStartsAt(p)) {
    if (c == '{') {
      Emit(t, T_CURLY_OPEN, p, p + 1, string_state);
      Call(string_state, kStatePhp);
      return true;
    }
    if (At(p + 1) == '{') {
      Emit(t, T_DOLLAR_OPEN_CURLY_BRACES, p, p + 2, string_state);
      Call(string_state, kStateVarname);
      return true;
    }
    // '$' and a name: the variable is scanned in its own state.
    if (static_cast<int>(call_stack_.size()) == call_depth_) call_stack_.push_back(0);
    // A pop lowers call_depth_ and leaves the vector as it is, so slots are reused. ScanStringVar
    // takes this entry off when the variable ends. No token exists yet, hence the false.
    call_stack_[call_depth_++] = string_state;
    state_ = kStateStringVar;
    return false;
  }
  uint8_t delimiter = string_state == kStateDoubleQuotes ? '"'
                      : string_state == kStateBackquote  ? '`'
                                                         : 0;
  if (delimiter != 0 && c == delimiter && !Escaped(p)) return Emit(t, c, p, p + 1, kStatePhp);
  int32_t label_at = 0;
  if (string_state == kStateHeredoc && HeredocEndAt(p, &label_at)) {
    // With the label right at p there is no text to emit; indentation before it is emitted as
    // text.
    if (label_at == p) {
      state_ = kStateHeredocEnd;
      return false;
    }
    return Emit(t, T_ENCAPSED_AND_WHITESPACE, p, label_at, kStateHeredocEnd);
  }
  int32_t q = p;
  for (;;) {
    // Stop bytes: '$', '{', the delimiter and line breaks (heredoc ends).
    while (q < end_) {
      uint8_t d = At(q);
      if (d == '$' || d == '{' || d == '\\' || d == delimiter || IsLineBreak(d)) break;
      ++q;
    }
    if (q >= end_) return Emit(t, T_ENCAPSED_AND_WHITESPACE, p, end_, string_state);
    uint8_t d = At(q);
    if (d == '\\') {
      q += 1;  // escapes are judged by counting backslashes at the stop byte
      continue;
    }
    if (IsLineBreak(d)) {
      // A heredoc can end at any line start, so a label test follows the break. The other strings
      // just go on.
      ++q;
      if (string_state == kStateHeredoc && HeredocEndAt(q, &label_at)) {
        return Emit(t, T_ENCAPSED_AND_WHITESPACE, p, label_at, kStateHeredocEnd);
      }
      continue;
    }
    // At q == p the same tests have been made above, so this text token is never empty. An escaped
    // delimiter or '$' stays in the text.
    if (q > p && ((d == delimiter && !Escaped(q)) || InterpolationStartsAt(q))) {
      return Emit(t, T_ENCAPSED_AND_WHITESPACE, p, q, string_state);
    }
    ++q;
  }
}

// Reads the pieces of a simple variable in a string, one for each call: "$a->b" gives T_VARIABLE,
// T_OBJECT_OPERATOR and T_STRING, and then the string goes on.
bool Lexer::ScanStringVar(Token* t) {
  in_string_ = true;
  int32_t p = pos_;
  uint8_t c = At(p);
  if (c == '$' && IsNameStart(At(p + 1)) && p + 1 < end_) {
    int32_t q = p + 2;
    q = NameEnd(q);
    return Emit(t, T_VARIABLE, p, q, kStateStringVar);
  }
  if (c == '-' && At(p + 1) == '>' && IsNameStart(At(p + 2)) && p + 2 < end_) {
    return Emit(t, T_OBJECT_OPERATOR, p, p + 2, kStateStringVar);
  }
  // Below 8.0 "?->" in a string is plain text, as PHP reads it there.
  if (php_version_ >= 80 && c == '?' && At(p + 1) == '-' && At(p + 2) == '>' &&
      IsNameStart(At(p + 3)) && p + 3 < end_) {
    return Emit(t, T_NULLSAFE_OBJECT_OPERATOR, p, p + 3, kStateStringVar);
  }
  if (IsNameStart(c) && p < end_) {
    // A property name ends the variable: PHP takes one property, and
    // "$a->b->c" is the property b followed by the text "->c".
    int32_t q = p + 1;
    q = NameEnd(q);
    Emit(t, T_STRING, p, q, kStateStringVar);
    // Undoes the push made by ScanStringText. It follows Emit, which has just set the state to
    // kStateStringVar.
    call_depth_ = std::max(0, call_depth_ - 1);
    state_ = call_stack_.empty() ? kStatePhp : call_stack_[call_depth_];
    return true;
  }
  if (c == '[' && p < end_) {
    Emit(t, '[', p, p + 1, kStateStringVar);
    Call(kStateStringVar, kStateStringOffset);
    return true;
  }
  // Nothing here continues the variable. The entry is taken off and false is returned, so the
  // string's scanner reads this same byte, for the same record.
  in_string_ = false;
  call_depth_ = std::max(0, call_depth_ - 1);
  state_ = call_stack_.empty() ? kStatePhp : call_stack_[call_depth_];
  return false;
}

// Reads the index in "$a[...]" token by token until a ']' or a byte that breaks it off. Numbers
// are T_NUM_STRING and names T_STRING here, without keyword lookup.
bool Lexer::ScanStringOffset(Token* t) {
  in_string_ = true;
  for (;;) {
    int32_t p = pos_;
    if (p >= end_) return EndOfInput(t);
    uint8_t c = At(p);
    if (c == '$') {
      if (IsNameStart(At(p + 1)) && p + 1 < end_) {
        int32_t q = p + 2;
        q = NameEnd(q);
        return Emit(t, T_VARIABLE, p, q, kStateStringOffset);
      }
      return Emit(t, '$', p, p + 1, kStateStringOffset);
    }
    if (IsDigit(c)) {
      int32_t q = p + 1;
      uint8_t x = base::AsciiLower(At(p + 1));
      if (c == '0' && x == 'x' && IsHexDigit(At(p + 2)) && p + 2 < end_) {
        q = p + 2;
        while (IsHexDigit(At(q)) && q < end_) ++q;
      } else if (c == '0' && x == 'b' && (At(p + 2) == '0' || At(p + 2) == '1') && p + 2 < end_) {
        q = p + 2;
        while ((At(q) == '0' || At(q) == '1') && q < end_) ++q;
      } else {
        // Starts again at p, so a "0x" without hex digits gives the number 0 and leaves the x to
        // the name branch.
        q = p;
        while (q < end_ && IsDigit(At(q))) {
          ++q;
          if (At(q) == '_' && IsDigit(At(q + 1)) && q + 1 < end_) ++q;
        }
      }
      return Emit(t, T_NUM_STRING, p, q, kStateStringOffset);
    }
    if (IsNameStart(c)) {
      int32_t q = p + 1;
      q = NameEnd(q);
      return Emit(t, T_STRING, p, q, kStateStringOffset);
    }
    if (c == ']') {
      Emit(t, ']', p, p + 1, kStateStringOffset);
      // Two entries were pushed on the way here, one by ScanStringText and one at the '[' in
      // ScanStringVar, so the count is 2, where the '}' in ScanPhp passes 1.
      Return(2);
      return true;
    }
    // These bytes break the index off and are emitted as text: in "$a[ 0]" the blank ends the
    // index, and "0]" belongs to the string again.
    if (IsWhiteSpace(c) || c == '#' || c == '\'' || c == '\\') {
      int32_t q = (c == '\r' && At(p + 1) == '\n') ? p + 2 : p + 1;
      Emit(t, T_ENCAPSED_AND_WHITESPACE, p, q, kStateStringOffset);
      Return(2);
      return true;
    }
    if (IsBadByte(c) || c == '"' || c == '`' || c == '{' || c == '}') {
      token_start_ = p;
      token_end_ = p + 1;
      ReportBadByte(c);
      pos_ = p + 1;
      continue;
    }
    return Emit(t, c, p, p + 1, kStateStringOffset);
  }
}

// Decides what "${" opens. A name directly before '[' or '}' is a variable name, as in "${a}" and
// "${a[0]}". Anything else, as in "${a . b}", is read from the same byte as an expression. Both
// ways go on in PHP code, whose '}' then returns to the string.
bool Lexer::ScanVarname(Token* t) {
  int32_t p = pos_;
  if (IsNameStart(At(p)) && p < end_) {
    int32_t q = p + 1;
    q = NameEnd(q);
    if (At(q) == '[' || At(q) == '}') {
      in_string_ = true;
      return Emit(t, T_STRING_VARNAME, p, q, kStatePhp);
    }
  }
  state_ = kStatePhp;
  return false;
}

}  // namespace phpq::lexer
