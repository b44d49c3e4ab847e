/*
 * Cuts a script into tokens in one forward pass, with a cursor over the region list placing the
 * markers in between. Before each token the loop emits the markers that are due; Next then picks
 * the token by its first byte and returns where the following one starts. Tokens cut into pieces
 * by EmitCut move the same cursor, so the offsets must not decrease. The last significant token is
 * remembered, because only what precedes a slash tells a division from a regular expression.
 */
#include "format/js/js_tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "format/js/js_texts.h"

namespace phpq::format::js {

std::string_view JsTokenKindName(JsTokenKind kind) {
  // The enum value is the index, so the order must follow JsTokenKind, and KindOther must stay
  // last for the range check below to cover the table.
  static constexpr std::string_view kNames[] = {
      "KindOpenBrace",   "KindCloseBrace",   "KindOpenParen",    "KindCloseParen",
      "KindOpenBracket", "KindCloseBracket", "KindSemicolon",    "KindComma",
      "KindDot",         "KindColon",        "KindQuestion",     "KindIncDec",
      "KindArrow",       "KindOperator",     "KindString",       "KindTemplate",
      "KindRegExp",      "KindLineComment",  "KindBlockComment", "KindKeyword",
      "KindIdentifier",  "KindNewline",      "KindWhitespace",   "KindRegion",
      "KindOther"};
  if (kind < 0 || kind > KindOther) return "Kind?";
  return kNames[kind];
}

bool IsJsKeyword(std::string_view word) {
  // A cheap filter before the list is walked: two to ten bytes, first letter b to w. A word added
  // to kJsKeywords outside these bounds, such as "yield", would never match unless they are
  // widened too.
  if (word.size() < 2 || word.size() > 10 || word[0] < 'b' || word[0] > 'w') return false;
  for (std::string_view k : kJsKeywords) {
    if (k.size() == word.size() && k[0] == word[0] && k == word) return true;
  }
  return false;
}

namespace {

// Bytes from 0x80 up count as letters, so a name in UTF-8 stays one word. Digits do not start a
// word, so "42" comes out as two KindOther tokens.
bool IsWordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool IsWordByte(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsOperatorStart(char c) {
  switch (c) {
    case '+':
    case '-':
    case '*':
    case '%':
    case '=':
    case '<':
    case '>':
    case '!':
    case '&':
    case '|':
    case '~':
    case '^':
    case '@':
      return true;
    default:
      return false;
  }
}
// "+", "-" and "!" are no tails, so "=-1" gives "=" and "-" apart, while "===" and ">>=" stay
// whole.
bool IsOperatorTail(char c) {
  return c == '=' || c == '&' || c == '|' || c == '<' || c == '>' || c == '?';
}
bool IsRegExpFlag(char c) {
  return c == 'g' || c == 'i' || c == 'm' || c == 's' || c == 'u' || c == 'y' || c == 'd';
}

// A KindOther that ends an operand like a number does: a digit (or, for
// robustness, any identifier byte).
bool IsOperandOther(const JsToken& t) {
  if (t.Kind != KindOther || t.Text.empty()) return false;
  const unsigned char c = t.Text.back();
  return IsWordByte(c);
}

class Tokenizer {
 public:
  Tokenizer(std::string_view text, std::span<const php::CodeRegion> regions,
            std::span<const int64_t> offsets, std::vector<JsToken>& out)
      : text_(text),
        regions_(regions),
        offsets_(offsets),
        count_(std::min(regions.size(), offsets.size())),
        out_(out) {}

  void Run() {
    const size_t n = text_.size();
    size_t pos = 0;
    while (pos < n) {
      CatchUp(pos);
      pos = Next(pos);
    }
    while (next_region_ < count_ && offsets_[next_region_] <= static_cast<int64_t>(n)) {
      EmitRegion(next_region_++);
    }
  }

 private:
  // A region exactly at pos goes before the token that starts there. One that fell inside a token
  // that is not cut is picked up here as well: offset 1 in "=>" comes out after the arrow, at
  // position 2.
  void CatchUp(size_t pos) {
    while (next_region_ < count_ && offsets_[next_region_] <= static_cast<int64_t>(pos)) {
      EmitRegion(next_region_++);
    }
  }

  // Leaves last_ alone, so a slash behind an island is judged by the token in front of the island.
  void EmitRegion(size_t k) {
    JsToken t;
    t.Kind = KindRegion;
    // Points into the caller's list, whose elements must not move while the tokens are in use.
    t.Region = &regions_[k];
    out_.push_back(t);
  }

  void Emit(JsTokenKind kind, std::string_view text) {
    out_.push_back(JsToken{kind, text, nullptr});
    if (kind != KindWhitespace && kind != KindNewline && kind != KindLineComment &&
        kind != KindBlockComment) {
      last_ = out_.size() - 1;
      has_last_ = true;
    }
  }

  // Emits [start, end) as one kind, cut at every region that lies strictly
  // inside it, the markers of each cut between the pieces.
  void EmitCut(JsTokenKind kind, size_t start, size_t end) {
    // A string over [0, 10) with two regions at 4 gives [0, 4), both markers, then [4, 10): the
    // second region finds off equal to cur and adds no empty piece. A region at `end` itself is
    // left to CatchUp.
    size_t cur = start;
    while (next_region_ < count_ && offsets_[next_region_] < static_cast<int64_t>(end)) {
      const int64_t off = offsets_[next_region_];
      if (off > static_cast<int64_t>(cur)) {
        Emit(kind, text_.substr(cur, static_cast<size_t>(off) - cur));
        cur = static_cast<size_t>(off);
      }
      EmitRegion(next_region_++);
    }
    Emit(kind, text_.substr(cur, end - cur));
  }

  // Makes the token that starts at pos; returns where the next one starts.
  size_t Next(size_t pos) {
    const size_t n = text_.size();
    const char c = text_[pos];
    const char d = pos + 1 < n ? text_[pos + 1] : '\0';
    switch (c) {
      case ' ':
      case '\t':
      case '\r': {
        size_t end = pos + 1;
        while (end < n && (text_[end] == ' ' || text_[end] == '\t' || text_[end] == '\r')) ++end;
        // Only the first region inside the run cuts it; the main loop makes
        // a fresh run of the rest.
        if (next_region_ < count_ && offsets_[next_region_] > static_cast<int64_t>(pos) &&
            offsets_[next_region_] < static_cast<int64_t>(end)) {
          end = static_cast<size_t>(offsets_[next_region_]);
        }
        Emit(KindWhitespace, text_.substr(pos, end - pos));
        return end;
      }
      case '\n':
        Emit(KindNewline, text_.substr(pos, 1));
        return pos + 1;
      case '/': {
        if (d == '/') {
          size_t end = text_.find('\n', pos + 2);
          if (end == std::string_view::npos) end = n;
          EmitCut(KindLineComment, pos, end);
          return end;
        }
        if (d == '*') {
          size_t end = text_.find("*/", pos + 2);
          end = end == std::string_view::npos ? n : end + 2;
          EmitCut(KindBlockComment, pos, end);
          return end;
        }
        return Slash(pos);
      }
      case '\'':
      case '"': {
        size_t end = pos + 1;
        // Line feeds do not stop the scan, so an unclosed quote runs to the end of the script. The
        // jump over an escaped byte can land one past the end, hence the clamp after the loop.
        while (end < n) {
          if (text_[end] == '\\') {
            end += 2;
            continue;
          }
          if (text_[end] == c) {
            ++end;
            break;
          }
          ++end;
        }
        end = std::min(end, n);
        EmitCut(KindString, pos, end);
        return end;
      }
      case '`': {
        const size_t end = TemplateEnd(pos);
        EmitCut(KindTemplate, pos, end);
        return end;
      }
      case '(':
        Emit(KindOpenParen, text_.substr(pos, 1));
        return pos + 1;
      case ')':
        Emit(KindCloseParen, text_.substr(pos, 1));
        return pos + 1;
      case '{':
        Emit(KindOpenBrace, text_.substr(pos, 1));
        return pos + 1;
      case '}':
        Emit(KindCloseBrace, text_.substr(pos, 1));
        return pos + 1;
      case '[':
        Emit(KindOpenBracket, text_.substr(pos, 1));
        return pos + 1;
      case ']':
        Emit(KindCloseBracket, text_.substr(pos, 1));
        return pos + 1;
      case ';':
        Emit(KindSemicolon, text_.substr(pos, 1));
        return pos + 1;
      case ',':
        Emit(KindComma, text_.substr(pos, 1));
        return pos + 1;
      case '.':
        Emit(KindDot, text_.substr(pos, 1));
        return pos + 1;
      case ':':
        Emit(KindColon, text_.substr(pos, 1));
        return pos + 1;
      case '?':
        Emit(KindQuestion, text_.substr(pos, 1));
        return pos + 1;
      default:
        break;
    }
    // Tested before the operators: "+" and "-" are no operator tails, so "++" would otherwise fall
    // into two tokens.
    if ((c == '+' && d == '+') || (c == '-' && d == '-')) {
      Emit(KindIncDec, text_.substr(pos, 2));
      return pos + 2;
    }
    if (c == '=' && d == '>') {
      Emit(KindArrow, kArrowText);
      return pos + 2;
    }
    if (IsOperatorStart(c)) {
      size_t end = pos + 1;
      while (end < n && IsOperatorTail(text_[end])) ++end;
      EmitCut(KindOperator, pos, end);
      return end;
    }
    if (IsWordStart(static_cast<unsigned char>(c))) {
      size_t end = pos + 1;
      while (end < n && IsWordByte(static_cast<unsigned char>(text_[end]))) ++end;
      // An island inside a word ends it there: behind the word it would
      // build another name.
      if (next_region_ < count_ && offsets_[next_region_] > static_cast<int64_t>(pos) &&
          offsets_[next_region_] < static_cast<int64_t>(end)) {
        end = static_cast<size_t>(offsets_[next_region_]);
      }
      const std::string_view word = text_.substr(pos, end - pos);
      Emit(IsJsKeyword(word) ? KindKeyword : KindIdentifier, word);
      return end;
    }
    Emit(KindOther, text_.substr(pos, 1));
    return pos + 1;
  }

  // A "/" that opens no comment: a regular expression where one may stand
  // and its literal closes on the line, else a division.
  size_t Slash(size_t pos) {
    const size_t n = text_.size();
    bool possible = true;
    if (has_last_) {
      const JsToken& last = out_[last_];
      // After an operand a slash divides; a digit counts as one, so that
      // "10 / 2 / 1" holds no regular expression.
      possible = !(last.Kind == KindCloseParen || last.Kind == KindCloseBracket ||
                   last.Kind == KindCloseBrace || last.Kind == KindIncDec ||
                   last.Kind == KindIdentifier || IsOperandOther(last));
    }
    if (possible) {
      bool in_class = false;
      size_t end = pos + 1;
      bool closed = false, line_end = false;
      landed_.clear();
      while (end < n) {
        // Where a scan that found no literal passed in the same state, this
        // one finds none either: a long line of openers stays linear.
        const uint8_t state = in_class ? 2 : 1;
        // Bit 1 stands for outside a character class, bit 2 for inside. They are kept apart
        // because a "/" closes the literal only outside, as in "/[/]/", so a failure in one state
        // proves nothing for the other.
        if (!failed_.empty() && (failed_[end] & state) != 0) {
          line_end = true;
          break;
        }
        // Position and state packed into one number: byte 7 inside a class is 15. It is recorded
        // before the byte is examined, so the line feed that ends the scan gets marked too.
        landed_.push_back(end << 1 | (in_class ? 1 : 0));
        const char b = text_[end];
        if (b == '\n') {
          line_end = true;
          break;
        }
        if (b == '\\') {
          end += 2;
          continue;
        }
        if (b == '[') {
          in_class = true;
        } else if (b == ']') {
          in_class = false;
        } else if (b == '/' && !in_class) {
          closed = true;
          break;
        }
        ++end;
      }
      if (line_end) {
        // Allocated at the first failure, so a script without one pays nothing.
        if (failed_.empty()) failed_.assign(n, 0);
        for (size_t l : landed_) failed_[l >> 1] |= (l & 1) ? 2 : 1;
      }
      if (!line_end) {
        if (closed) {
          ++end;
          while (end < n && IsRegExpFlag(text_[end])) ++end;
        }
        end = std::min(end, n);
        EmitCut(KindRegExp, pos, end);
        return end;
      }
    }
    // Takes the slash alone, so "/=" comes out as "/" and "=". Whatever the scan looked at is
    // tokenized afresh from the next byte.
    Emit(KindOperator, text_.substr(pos, 1));
    return pos + 1;
  }

  // Depth counts the open braces of substitutions, so a backtick inside "${...}" does not end the
  // outer template. In "`a${ {b:1} }c`" it goes 1, 2, 1, 0 before the last backtick closes. Braces
  // at depth 0 are plain text, and an unclosed template ends with the script.
  size_t TemplateEnd(size_t pos) const {
    const size_t n = text_.size();
    int64_t depth = 0;
    size_t i = pos + 1;
    while (i < n) {
      const char b = text_[i];
      if (b == '\\') {
        i += 2;
        continue;
      }
      if (b == '`' && depth == 0) return i + 1;
      if (b == '$' && i + 1 < n && text_[i + 1] == '{') {
        ++depth;
        i += 2;
        continue;
      }
      if (b == '{' && depth >= 1) {
        ++depth;
      } else if (b == '}' && depth > 0) {
        --depth;
      }
      ++i;
    }
    return n;
  }

  std::string_view text_;
  std::span<const php::CodeRegion> regions_;
  std::span<const int64_t> offsets_;
  size_t count_;
  std::vector<JsToken>& out_;
  size_t next_region_ = 0;
  // Positions (and class state) that slash scans without a literal passed.
  std::vector<uint8_t> failed_;
  std::vector<size_t> landed_;
  // Index into out_, meaningful only once has_last_ is set; tokens the caller already had in the
  // list are not considered.
  size_t last_ = 0;
  bool has_last_ = false;
};

}  // namespace

std::vector<JsToken>& TokenizeJavaScript(std::string_view text,
                                         std::span<const php::CodeRegion> regions,
                                         std::span<const int64_t> offsets,
                                         std::vector<JsToken>& tokens) {
  Tokenizer(text, regions, offsets, tokens).Run();
  return tokens;
}

}  // namespace phpq::format::js
