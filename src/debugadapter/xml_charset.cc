/*
 * Brings XML of a declared encoding to UTF-8 in three steps that the caller chains.
 * DeclaredEncoding cuts the label out of the prolog as it is written, EncodingForLabel turns that
 * label into one canonical lower-case name, and ConvertToUtf8 takes only such a name, because it
 * compares it exactly. UTF-8 and windows-1252 are handled here; the other encodings go through
 * iconv, with kIconvNames translating the names that differ. The tables are constant, and the
 * label map is built once on first use.
 */
#include "debugadapter/xml_charset.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <map>

#include "base/text.h"

namespace phpq::debugadapter {

namespace {

// The labels of the WHATWG Encoding Standard, by encoding.
constexpr std::pair<const char*, const char*> kLabels[] = {
    {"utf-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"ibm866", "866 cp866 csibm866 ibm866"},
    {"iso-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 "
     "iso_8859-2:1987 l2 latin2"},
    {"iso-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 "
     "iso_8859-3:1988 l3 latin3"},
    {"iso-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 "
     "iso_8859-4:1988 l4 latin4"},
    {"iso-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 "
     "iso_8859-5 iso_8859-5:1988"},
    {"iso-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 "
     "iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 "
     "iso_8859-6 iso_8859-6:1987"},
    {"iso-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 "
     "iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"iso-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 "
     "iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"iso-8859-8-i", "csiso88598i iso-8859-8-i logical"},
    {"iso-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"iso-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"iso-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"iso-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"iso-8859-16", "iso-8859-16"},
    {"koi8-r", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"koi8-u", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 "
     "iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 "
     "us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 "
     "iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"gbk", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"euc-jp", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"iso-2022-jp", "csiso2022jp iso-2022-jp"},
    {"shift_jis", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"euc-kr",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 "
     "ksc5601 ksc_5601 windows-949"},
    {"utf-16be", "unicodefffe utf-16be"},
    {"utf-16le", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
};

// iconv's names where they differ from the standard's.
constexpr std::pair<const char*, const char*> kIconvNames[] = {
    {"iso-8859-8-i", "ISO-8859-8"},
    {"windows-874", "CP874"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"gbk", "GBK"},
    {"macintosh", "MACINTOSH"},
    {"euc-kr", "CP949"},
    {"shift_jis", "CP932"},
};

// windows-1252's bytes 0x80 to 0x9F; the rest are Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, which is enough up to U+FFFF; the callers' largest value is U+2122.
// The euro sign U+20AC becomes E2 82 AC. A code point above U+FFFF would need a fourth byte that
// this does not produce.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::string> EncodingForLabel(std::string_view label) {
  // An encoding label's white space: no vertical tab.
  label = base::TrimBytes(label, " \t\n\r\f");
  // Built on the first call and only read afterwards; the language makes that initialisation
  // thread-safe. Each label string in kLabels is split at single spaces, so a doubled space there
  // would add an empty label.
  static const std::map<std::string, std::string, std::less<>> kByLabel = [] {
    std::map<std::string, std::string, std::less<>> m;
    for (auto [encoding, labels] : kLabels) {
      std::string_view rest(labels);
      while (!rest.empty()) {
        size_t sp = rest.find(' ');
        // At the last label `sp` is npos, and substr then takes all that is left. If a label stood
        // under two encodings, emplace would keep the first.
        m.emplace(std::string(rest.substr(0, sp)), encoding);
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
      }
    }
    return m;
  }();
  // The table holds lower-case labels only, so the input is lowered to match: " Latin1 " finds
  // "latin1" and gives "windows-1252". A new label has to be added in lower case.
  auto it = kByLabel.find(base::AsciiLowerText(label));
  if (it == kByLabel.end()) return std::nullopt;
  return it->second;
}

std::string DeclaredEncoding(std::string_view document) {
  // A byte order mark may precede the prolog. Anything else before "<?xml", even a space, means
  // that no declaration is found.
  if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
  if (document.substr(0, 5) != "<?xml") return "";
  size_t end = document.find("?>");
  // The search stays within the prolog, so the word "encoding" in the document's body is not
  // mistaken for a declaration.
  std::string_view prolog = document.substr(0, end);
  size_t at = prolog.find("encoding");
  if (at == std::string_view::npos) return "";
  // 8 is the length of "encoding". The loop behind it passes over the equals sign with blanks or
  // tabs on either side.
  size_t i = at + 8;
  while (i < prolog.size() && (prolog[i] == ' ' || prolog[i] == '=' || prolog[i] == '\t')) ++i;
  if (i >= prolog.size() || (prolog[i] != '"' && prolog[i] != '\'')) return "";
  char quote = prolog[i];
  // The value ends at the same kind of quote that opened it. Without one the declaration counts as
  // absent.
  size_t close = prolog.find(quote, i + 1);
  if (close == std::string_view::npos) return "";
  return std::string(prolog.substr(i + 1, close - i - 1));
}

// Fails as a whole: when iconv reports an error, no partly converted text is returned.
base::Result<std::string> ConvertToUtf8(std::string_view bytes, std::string_view encoding) {
  // UTF-8 input is copied without a check that it is well formed.
  if (encoding == "utf-8") return std::string(bytes);
  if (encoding == "windows-1252") {
    std::string out;
    // Two bytes per input byte is an estimate, not a limit: a byte such as 0x80 takes three, and
    // the string then grows.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
      // 0x80 is index 0 of the table and gives U+20AC; 0xE9 lies outside the range and stands for
      // U+00E9 itself. Every byte has a character, so this branch cannot fail.
      AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c);
    }
    return out;
  }
  std::string name(encoding);
  // A name that is not in the table goes to iconv as it is.
  for (auto [ours, theirs] : kIconvNames) {
    if (encoding == ours) name = theirs;
  }
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return base::Fail("no converter from " + std::string(encoding), base::ErrorKind::kInvalidInput);
  }
  // A UTF-8 character takes at most four bytes, hence four per input byte and some spare room: 10
  // bytes of input get a buffer of 56.
  std::string out(bytes.size() * 4 + 16, '\0');
  // iconv takes a pointer to non-const text but does not write to the input.
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* dst = out.data();
  size_t out_left = out.size();
  size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  // Closed before the result is examined, so that the failing path releases the converter too.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    return base::Fail("bytes not valid in " + std::string(encoding),
                      base::ErrorKind::kInvalidInput);
  }
  // iconv has lowered out_left by what it wrote: with 56 bytes of room and 44 left, 12 are kept.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace phpq::debugadapter
