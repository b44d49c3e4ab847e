/*
 * Decodes, encodes, folds and measures UTF-8 text, with DecodeRune as the base of the scanning
 * functions. Malformed input is never fatal: a bad byte decodes as kReplacementChar with length 1,
 * so a scan moves on by one byte and cannot stall. The loops over text handle ASCII bytes directly
 * and decode only from 0x80 up. Case mapping beyond ASCII comes from utf8proc, one code point to
 * one code point.
 */
#include "base/utf8.h"

#include <utf8proc.h>

namespace phpq::base {

// The text must not be empty, as the first byte is read unchecked. *length stays 1 on each failure
// path and becomes the sequence length only after all checks pass.
char32_t DecodeRune(std::string_view text, size_t* length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  *length = 1;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return b0;
  size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // min catches overlong forms: E0 80 AF gives cp 0x2F, which is below 0x800, so it is rejected.
    need = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacementChar;
  }
  if (n < need) return kReplacementChar;
  for (size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacementChar;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacementChar;
  *length = need;
  return cp;
}

void AppendRune(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC splits into 2, 0x02 and 0x2C, giving the bytes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t LowerRune(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

char32_t UpperRune(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

char32_t FoldRune(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  utf8proc_int32_t out[4];
  int boundclass = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), out, 4,
                                                     UTF8PROC_CASEFOLD, &boundclass);
  // A single result is the simple folding. U+1E9E expands to two letters, so it falls through to
  // its lower-case form, U+00DF.
  if (n == 1) return static_cast<char32_t>(out[0]);
  // Only the full folding expands to several code points; the simple folding
  // of those characters is their lower-case form, except for the dotted
  // capital I, which has no simple folding at all.
  if (cp == 0x0130) return cp;
  return LowerRune(cp);
}

bool IsSpaceRune(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Length of the last code point of a non-empty text, decoded the same way as
// forwards (an invalid tail byte is a sequence of its own).
size_t LastRuneStart(std::string_view text) {
  const size_t n = text.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char b = static_cast<unsigned char>(text[n - back]);
    // Walks back over continuation bytes to a possible lead byte, at most four bytes from the end.
    if ((b & 0xC0) != 0x80 || back == 4) {
      size_t len;
      DecodeRune(text.substr(n - back), &len);
      // The candidate counts only if decoding it reaches exactly the end. For the tail E2 82 the
      // lead lacks a byte and decodes with length 1, not 2, so the last byte stands alone.
      return len == back ? n - back : n - 1;
    }
  }
  return n - 1;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    const unsigned char b = static_cast<unsigned char>(text.front());
    if (b < 0x80) {
      if (!IsSpaceRune(b)) break;
      text.remove_prefix(1);
      continue;
    }
    size_t len;
    if (!IsSpaceRune(DecodeRune(text, &len))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    const unsigned char b = static_cast<unsigned char>(text.back());
    if (b < 0x80) {
      if (!IsSpaceRune(b)) break;
      text.remove_suffix(1);
      continue;
    }
    const size_t start = LastRuneStart(text);
    size_t len;
    // A malformed tail byte decodes to kReplacementChar, which is not a space, so trimming stops
    // there and keeps it.
    if (!IsSpaceRune(DecodeRune(text.substr(start), &len))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

int32_t Utf16Length(std::string_view text) {
  int32_t units = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++units, ++i;
      continue;
    }
    size_t len;
    const char32_t cp = DecodeRune(text.substr(i), &len);
    // Code points from U+10000 take a surrogate pair. The letter a, U+20AC and U+1F600 count 1 + 1
    // + 2 = 4 units for 8 bytes; a malformed byte counts as one.
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

size_t ValidRuneLength(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  size_t len;
  const char32_t cp = DecodeRune(text.substr(i), &len);
  // The length tells a decoding failure from a replacement character really present in the text,
  // which takes more than one byte.
  if (cp == kReplacementChar && len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return 0;
  return len;
}

void AppendQuotedText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Valid multi-byte sequences are copied unchanged. A length of 0 means a malformed byte,
      // which falls through to the hex escape below: FF becomes \xff.
      if (const size_t n = ValidRuneLength(text, i)) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string QuotedText(std::string_view text) {
  std::string out;
  AppendQuotedText(out, text);
  return out;
}

// Sizes are not compared first because equal texts may differ in bytes: the one-byte k matches the
// three-byte Kelvin sign U+212A. That is also why each side has its own index.
bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (FoldRune(ca) != FoldRune(cb)) return false;
      ++i, ++j;
      continue;
    }
    size_t la, lb;
    if (FoldRune(DecodeRune(a.substr(i), &la)) != FoldRune(DecodeRune(b.substr(j), &lb))) {
      return false;
    }
    i += la, j += lb;
  }
  // Both must be used up, or a text would equal its own prefix.
  return i == a.size() && j == b.size();
}

}  // namespace phpq::base
