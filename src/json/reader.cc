/*
 * Walks a JSON text held as a view, moving one cursor, pos_, forward over it. The typed reads look
 * at the next byte through Peek, then hand over to a Scan routine that checks the grammar and
 * leaves the cursor just past the token. A container is opened through Enter and stepped through
 * After, which deals with commas and the closing byte; the caller must consume exactly one value
 * between two steps. The first error is stored and makes Peek answer kInvalid, so a caller may run
 * on and test for it once at the end.
 */
#include "json/reader.h"

#include <charconv>
#include <string>

#include "json/utf8.h"

namespace phpq::json {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the low six bits for each continuation byte and puts the rest in the lead byte: U+20AC
// becomes E2 82 AC. Surrogates are not checked for here; ScanString has already joined or replaced
// them.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Bytes a string may hold unescaped without a closer look.
struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    // Control bytes, the quote, the backslash and all bytes from 0x80 up stay false, which is
    // where ScanString must stop its fast run.
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

}  // namespace

base::Error ReadError::ToError() const {
  return base::Error("invalid JSON at offset " + std::to_string(offset) + ": " + reason,
                     base::ErrorKind::kInvalidInput);
}

// `out` is written only on success. Leading zeros pass here ("007" gives 7), but text that comes
// from ScanNumber has none.
bool ParseIntLiteral(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j) {
    if (!IsDigit(text[j])) return false;
  }
  int64_t value = 0;
  // The digits are already checked, so what can still fail is the range: 9223372036854775807
  // passes, 9223372036854775808 sets ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

void Reader::FailAt(size_t at, std::string reason) {
  // Keeping the first error lets callers report a general one after a precise one: on "trux",
  // ReadBool's "boolean expected" does not replace "invalid literal".
  if (!error_) error_ = ReadError{at, std::move(reason)};
}

void Reader::SkipSpace() {
  while (pos_ < in_.size()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

size_t Reader::offset() {
  SkipSpace();
  return pos_;
}

Kind Reader::Peek() {
  if (error_) return Kind::kInvalid;
  SkipSpace();
  if (pos_ >= in_.size()) return Kind::kEnd;
  // One byte decides the kind and nothing is consumed but white space, so "trux" counts as kTrue
  // here and fails only in ScanLiteral.
  switch (in_[pos_]) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
      return Kind::kTrue;
    case 'f':
      return Kind::kFalse;
    case 'n':
      return Kind::kNull;
    case '-':
      return Kind::kNumber;
    default:
      return IsDigit(in_[pos_]) ? Kind::kNumber : Kind::kInvalid;
  }
}

bool Reader::ScanLiteral(std::string_view word) {
  // substr cuts off at the end of the input, so a truncated word compares unequal. What follows
  // the word is not looked at: in "nullx" the x is left for the next step to refuse.
  if (in_.substr(pos_, word.size()) != word) {
    FailAt(pos_, "invalid literal");
    return false;
  }
  pos_ += word.size();
  return true;
}

bool Reader::ScanNumber(std::string_view* out) {
  const size_t start = pos_;
  const size_t n = in_.size();
  if (pos_ < n && in_[pos_] == '-') ++pos_;
  if (pos_ >= n || !IsDigit(in_[pos_])) {
    FailAt(pos_, "invalid number");
    return false;
  }
  // A leading zero ends the integer part. For "01" the literal is "0", and the 1 is left over to
  // fail as a missing comma or as data after the value.
  if (in_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < n && IsDigit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n || !IsDigit(in_[pos_])) {
      FailAt(pos_, "invalid number: digit expected after the point");
      return false;
    }
    while (pos_ < n && IsDigit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !IsDigit(in_[pos_])) {
      FailAt(pos_, "invalid number: digit expected in the exponent");
      return false;
    }
    while (pos_ < n && IsDigit(in_[pos_])) ++pos_;
  }
  *out = in_.substr(start, pos_ - start);
  return true;
}

// At the opening quote; leaves pos_ after the closing one. `out` may be null
// (validation only).
bool Reader::ScanString(std::string* out) {
  const size_t n = in_.size();
  ++pos_;
  for (;;) {
    // Plain bytes are copied as one run, not one by one. The cast in the table lookup matters
    // because char may be signed, and a negative index would miss the table.
    size_t run = pos_;
    while (run < n && kPlain.plain[static_cast<unsigned char>(in_[run])]) ++run;
    if (out) out->append(in_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= n) {
      FailAt(pos_, "unterminated string");
      return false;
    }
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) {
      FailAt(pos_, "control character in string");
      return false;
    }
    if (c >= 0x80) {
      // The whole sequence is checked before it is copied, so the output never receives part of a
      // character.
      const size_t len = Utf8SequenceLength(in_, pos_);
      if (len == 0) {
        FailAt(pos_, "invalid UTF-8");
        return false;
      }
      if (out) out->append(in_.data() + pos_, len);
      pos_ += len;
      continue;
    }
    // A backslash.
    const size_t at = pos_;
    // Both the backslash and the byte after it must exist before the cursor moves by two. `at`
    // keeps the place of the backslash for the error texts.
    if (pos_ + 1 >= n) {
      FailAt(pos_, "unterminated string");
      return false;
    }
    const char e = in_[pos_ + 1];
    pos_ += 2;
    char plain = 0;
    switch (e) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        FailAt(at, "invalid escape");
        return false;
    }
    if (plain) {
      if (out) out->push_back(plain);
      continue;
    }
    // Reads four hex digits without moving the cursor, so the caller can try the second half of a
    // pair and leave it unread if it does not fit. `cp` is set only on success.
    const auto hex4 = [&](size_t from, uint32_t* cp) {
      if (from + 4 > n) return false;
      uint32_t v = 0;
      for (size_t i = from; i < from + 4; ++i) {
        const int h = HexValue(in_[i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<uint32_t>(h);
      }
      *cp = v;
      return true;
    };
    uint32_t cp = 0;
    if (!hex4(pos_, &cp)) {
      FailAt(at, "invalid \\u escape");
      return false;
    }
    pos_ += 4;
    // A lone surrogate is what JSON.stringify writes for half a pair in an
    // editor's string: it reads as U+FFFD, as the editors' own libraries do,
    // rather than refusing the whole message.
    constexpr uint32_t kReplacement = 0xFFFD;
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
    } else if (cp >= 0xD800 && cp <= 0xDBFF) {
      uint32_t low = 0;
      if (pos_ + 1 < n && in_[pos_] == '\\' && in_[pos_ + 1] == 'u' && hex4(pos_ + 2, &low) &&
          low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        cp = kReplacement;  // the escape after it, if any, is read on its own
      }
    }
    if (out) AppendUtf8(cp, out);
  }
}

bool Reader::ReadNull() {
  // False has two meanings: another kind comes next and is still unread, or the reader has failed,
  // as on "nul". In the second case the caller's next Peek gives kInvalid.
  if (Peek() != Kind::kNull) return false;
  return ScanLiteral("null");
}

bool Reader::ReadString(std::string* out) {
  if (Peek() != Kind::kString) {
    Fail("string expected");
    return false;
  }
  out->clear();
  return ScanString(out);
}

bool Reader::ReadBool(bool* out) {
  const Kind k = Peek();
  if (k == Kind::kTrue && ScanLiteral("true")) {
    *out = true;
    return true;
  }
  if (k == Kind::kFalse && ScanLiteral("false")) {
    *out = false;
    return true;
  }
  Fail("boolean expected");
  return false;
}

bool Reader::ReadNumberText(std::string_view* out) {
  if (Peek() != Kind::kNumber) {
    Fail("number expected");
    return false;
  }
  return ScanNumber(out);
}

bool Reader::ReadInt64(int64_t* out) {
  // Taken before the scan moves the cursor, so that a number such as 1.5 or 1e3, valid JSON but no
  // integer literal, is reported at its first byte.
  const size_t at = offset();
  std::string_view text;
  if (Peek() != Kind::kNumber) {
    Fail("integer expected");
    return false;
  }
  if (!ScanNumber(&text)) return false;
  if (!ParseIntLiteral(text, out)) {
    FailAt(at, "integer expected, got " + std::string(text));
    return false;
  }
  return true;
}

bool Reader::Enter() {
  // With a limit of 512 the 512th nested container still opens and the 513th fails. After lowers
  // the count again when a container closes.
  if (++depth_ > max_depth_) {
    FailAt(pos_, "nested too deeply");
    return false;
  }
  ++pos_;
  first_ = true;
  return true;
}

bool Reader::BeginObject() {
  if (Peek() != Kind::kObject) {
    Fail("object expected");
    return false;
  }
  return Enter();
}

bool Reader::BeginArray() {
  if (Peek() != Kind::kArray) {
    Fail("array expected");
    return false;
  }
  return Enter();
}

// Between members or elements: the closing byte ends the container (false),
// otherwise a comma must separate this entry from the one before.
bool Reader::After(char close) {
  if (error_) return false;
  SkipSpace();
  if (pos_ < in_.size() && in_[pos_] == close) {
    ++pos_;
    --depth_;
    // One flag serves all levels. The container just closed was itself an entry of the one around
    // it, so the outer level must now see a comma or its own end.
    first_ = false;
    return false;
  }
  if (!first_) {
    if (pos_ >= in_.size() || in_[pos_] != ',') {
      Fail(std::string("',' or '") + close + "' expected");
      return false;
    }
    // A closing byte right after the comma is not accepted as the end: [1,] returns true here and
    // fails when the caller reads the element, {"a":1,} fails in NextMember.
    ++pos_;
    SkipSpace();
  } else if (pos_ >= in_.size()) {
    Fail("unexpected end of input");
    return false;
  }
  first_ = false;
  return true;
}

bool Reader::NextMember(std::string* key) {
  if (!After('}')) return false;
  if (pos_ >= in_.size() || in_[pos_] != '"') {
    Fail("member name expected");
    return false;
  }
  key->clear();
  if (!ScanString(key)) return false;
  SkipSpace();
  if (pos_ >= in_.size() || in_[pos_] != ':') {
    Fail("':' expected");
    return false;
  }
  ++pos_;
  return true;
}

bool Reader::NextElement() { return After(']'); }

std::string_view Reader::RawValue() {
  if (error_) return {};
  SkipSpace();
  const size_t start = pos_;
  // Nesting is tracked in this string instead of by recursion, so deep input costs one byte a
  // level and no call stack.
  std::string open;  // the containers entered, innermost last
  const size_t n = in_.size();
  for (;;) {
    // A value starts here.
    SkipSpace();
    if (pos_ >= n) {
      Fail("unexpected end of input");
      return {};
    }
    const char c = in_[pos_];
    // Stays true for a scalar or an empty container. It turns false when a container with content
    // opens or a comma is passed, since a value must then follow.
    bool value_done = true;
    if (c == '{' || c == '[') {
      ++pos_;
      SkipSpace();
      const char close = c == '{' ? '}' : ']';
      if (pos_ < n && in_[pos_] == close) {
        ++pos_;
      } else {
        open.push_back(c);
        value_done = false;
      }
    } else if (c == '"') {
      if (!ScanString(nullptr)) return {};
    } else if (c == '-' || IsDigit(c)) {
      std::string_view ignored;
      if (!ScanNumber(&ignored)) return {};
    } else if (c == 't') {
      if (!ScanLiteral("true")) return {};
    } else if (c == 'f') {
      if (!ScanLiteral("false")) return {};
    } else if (c == 'n') {
      if (!ScanLiteral("null")) return {};
    } else {
      Fail("value expected");
      return {};
    }
    // After a value: close containers until another value is due.
    while (value_done && !open.empty()) {
      SkipSpace();
      const char close = open.back() == '{' ? '}' : ']';
      if (pos_ < n && in_[pos_] == close) {
        ++pos_;
        open.pop_back();
        continue;
      }
      if (pos_ >= n || in_[pos_] != ',') {
        Fail(std::string("',' or '") + close + "' expected");
        return {};
      }
      ++pos_;
      value_done = false;
    }
    if (value_done) break;
    // Reached both after an opening brace and after a comma inside an object. In [1,{"a":2}] the
    // name "a" is read here, then the loop starts again at the 2.
    if (open.back() == '{') {
      // A member name and its colon come before the value.
      SkipSpace();
      if (pos_ >= n || in_[pos_] != '"') {
        Fail("member name expected");
        return {};
      }
      if (!ScanString(nullptr)) return {};
      SkipSpace();
      if (pos_ >= n || in_[pos_] != ':') {
        Fail("':' expected");
        return {};
      }
      ++pos_;
    }
  }
  first_ = false;
  // The result points into the input, so it is usable only as long as the caller's buffer lives.
  return in_.substr(start, pos_ - start);
}

bool Reader::ExpectEnd() {
  if (error_) return false;
  SkipSpace();
  if (pos_ != in_.size()) {
    Fail("unexpected data after the value");
    return false;
  }
  return true;
}

std::optional<ReadError> Validate(std::string_view text) {
  Reader r(text);
  // An empty text already fails here, at offset 0. ExpectEnd then does nothing, and the first
  // error is the one returned.
  r.SkipValue();
  r.ExpectEnd();
  return r.error();
}

}  // namespace phpq::json
