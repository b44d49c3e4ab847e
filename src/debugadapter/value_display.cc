/*
 * Turns a debugger property into the one-line text shown as its value. FormatValue decodes the raw
 * value with DecodeValue and then chooses the form by type. Strings go through QuoteText, which
 * asks Printable whether a character beyond ASCII may appear as it is; session_loop.cc also uses
 * it for log lines.
 */
#include "debugadapter/value_display.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "base/text.h"
#include "debugadapter/text.h"

namespace phpq::debugadapter {

namespace {

bool Printable(char32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      // `continue` here goes on with the outer loop. Characters without a short escape leave the
      // switch for the check below.
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
      }
      if (c < 0x20 || c == 0x7f) {
        out += fmt::format("\\x{:02x}", c);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    char32_t cp = 0;
    size_t n = Utf8SequenceAt(text.substr(i), &cp);
    // A malformed byte is escaped alone, as in \xff, and decoding resumes at the next byte.
    if (n == 0) {
      out += fmt::format("\\x{:02x}", c);
      ++i;
      continue;
    }
    if (Printable(cp)) {
      out.append(text.substr(i, n));
    } else if (cp < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<uint32_t>(cp));
    }
    i += n;
  }
  return out + "\"";
}

std::string DecodeValue(const DbgpProperty& property) {
  if (property.encoding == "base64") {
    // Trimmed first because Base64Decode refuses white space. If decoding fails, the raw value is
    // returned.
    if (auto bytes = Base64Decode(base::TrimJsonSpace(property.value))) return *bytes;
  }
  return property.value;
}

std::string FormatValue(const DbgpProperty& property) {
  std::string v = DecodeValue(property);
  const std::string& type = property.type;
  // Anything but "0" counts as true, an empty value included.
  if (type == "bool") return v == "0" ? "false" : "true";
  if (type == "null") return "null";
  // Uses the count the debugger reports, not the number of children in this reply.
  if (type == "array") return fmt::format("array({})", property.numchildren);
  if (type == "object") {
    return property.classname.empty() ? "object {\u2026}" : property.classname + " {\u2026}";
  }
  // The quotes tell the string "12" from the number 12, which falls through and is returned as it
  // came.
  if (type == "string") return QuoteText(v);
  return v;
}

}  // namespace phpq::debugadapter
