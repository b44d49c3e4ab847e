// The CSS formatter over WordPress: every style sheet, and the style
// elements of its PHP files with their PHP islands as segments. The result
// never ends with a line feed, every line carries the base indentation, a
// second run changes nothing, and a plain CSS tokenizer of its own finds the
// same tokens as in the input but for white space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/css/css_format.h"
#include "format/css/css_islands.h"
#include "lexer/lexer.h"
#include "php_corpus.h"

namespace phpq::format {
namespace {

namespace fs = std::filesystem;

// Where this directory holds no samples, the corpus tests are skipped.
constexpr const char* kRoot = "/usr/share/wordpress";
// Run formats at depth 1, so this unit is also the base indentation that each line with text must
// carry.
constexpr std::string_view kUnit = "  ";

// --- A plain CSS tokenizer after the CSS syntax rules, kept apart from the
// formatter's own: white space dropped, comments without their blanks.

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, which keeps UTF-8 names whole. The cast is needed because
// char may be signed.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsName(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }

struct StdToken {
  char kind;  // c comment, s string, n number, i ident, f function, u url, h hash, a at, d delim
  std::string text;
  bool operator==(const StdToken&) const = default;
};

// Returns the index after the name, or i itself if none starts there. A backslash takes the next
// character with it, whatever it is, but before a line feed or at the end of the text it ends the
// name.
size_t ConsumeName(std::string_view s, size_t i) {
  while (i < s.size()) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n') {
      i += 2;
    } else if (IsName(s[i])) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// A hyphen alone is not enough: "-moz" and "--x" start a name, "-1" does not. That keeps signed
// numbers apart from names and stops a number from taking a following "-2" as its unit.
bool StartsIdent(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  if (IsNameStart(s[i])) return true;
  if (s[i] == '\\') return i + 1 < s.size() && s[i + 1] != '\n';
  if (s[i] == '-')
    return i + 1 < s.size() && (IsNameStart(s[i + 1]) || s[i + 1] == '-' || s[i + 1] == '\\');
  return false;
}

// Never fails: broken input still gives tokens, and each round moves at least one character on, so
// the loop ends. The order of the tests matters: comments come before the single "/", and numbers
// before names, with the lone character as the last resort.
std::vector<StdToken> StdTokens(std::string_view s) {
  std::vector<StdToken> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const size_t start = i;
    if (IsWhite(c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      std::string text;
      // All blanks inside a comment are dropped, so a comment that was only indented anew compares
      // equal.
      for (char b : s.substr(start, i - start)) {
        if (!IsWhite(b)) text.push_back(b);
      }
      out.push_back({'c', text});
      continue;
    }
    if (c == '"' || c == '\'') {
      // A backslash skips the character after it, so an escaped quote does not close the string
      // and an escaped line feed does not break it. A bare line feed ends the string and is left
      // for the next round.
      for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
      }
      if (i < s.size() && s[i] == c) ++i;
      out.push_back({'s', std::string(s.substr(start, i - start))});
      continue;
    }
    // A sign belongs to the number when a digit, or a dot and a digit, follows: "1-2" gives "1"
    // and "-2".
    if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1])) ||
        ((c == '+' || c == '-') && i + 1 < s.size() &&
         (IsDigit(s[i + 1]) || (s[i + 1] == '.' && i + 2 < s.size() && IsDigit(s[i + 2]))))) {
      if (c == '+' || c == '-') ++i;
      while (i < s.size() && IsDigit(s[i])) ++i;
      // The dot is taken only with a digit after it, so "1." gives the number "1" and a dot of its
      // own.
      if (i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1])) {
        for (++i; i < s.size() && IsDigit(s[i]);) ++i;
      }
      // The unit is part of the number token, so a blank put between "10" and "px" would show as a
      // difference. An exponent such as in "1e3" is taken here too, as if it were a unit.
      if (StartsIdent(s, i)) {
        i = ConsumeName(s, i);
      } else if (i < s.size() && s[i] == '%') {
        ++i;
      }
      out.push_back({'n', std::string(s.substr(start, i - start))});
      continue;
    }
    if (StartsIdent(s, i)) {
      i = ConsumeName(s, i);
      std::string name(s.substr(start, i - start));
      if (i < s.size() && s[i] == '(') {
        ++i;
        // Only the comparison with "url" ignores case. A function token keeps its own spelling, so
        // a change of case in the output is noticed.
        std::string lower = name;
        for (char& b : lower) b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        size_t j = i;
        while (j < s.size() && IsWhite(s[j])) ++j;
        // A quoted URL is left as a function token followed by a string token. Only the unquoted
        // form is read up to the next ")", which then belongs to the token.
        if (lower == "url" && j < s.size() && s[j] != '"' && s[j] != '\'') {
          // An unquoted URL: its blanks inside count for nothing.
          size_t close = s.find(')', j);
          close = close == std::string_view::npos ? s.size() : close;
          std::string_view body = s.substr(j, close - j);
          while (!body.empty() && IsWhite(body.back())) body.remove_suffix(1);
          // For an unclosed URL close is already the text's size, so the step past the ")" must be
          // limited.
          i = std::min(close + 1, s.size());
          out.push_back({'u', std::string(body)});
          continue;
        }
        out.push_back({'f', name});
        continue;
      }
      out.push_back({'i', name});
      continue;
    }
    if ((c == '#' || c == '@') && i + 1 < s.size() && (IsName(s[i + 1]) || s[i + 1] == '\\')) {
      i = ConsumeName(s, i + 1);
      out.push_back({c == '#' ? 'h' : 'a', std::string(s.substr(start, i - start))});
      continue;
    }
    ++i;
    out.push_back({'d', std::string(1, c)});
  }
  return out;
}

TEST(CssStdTokensTest, OwnTokenizer) {
  // Fourteen tokens: the URL swallows its closing parenthesis, and the comment loses its inner
  // blanks.
  const auto t = StdTokens("a:hover{margin:-1.5em 10%;background:url( x.png )}/* a  b */");
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(t[0], (StdToken{'i', "a"}));
  EXPECT_EQ(t[1], (StdToken{'d', ":"}));
  EXPECT_EQ(t[6], (StdToken{'n', "-1.5em"}));
  EXPECT_EQ(t[7], (StdToken{'n', "10%"}));
  EXPECT_EQ(t[11], (StdToken{'u', "x.png"}));
  EXPECT_EQ(t[13], (StdToken{'c', "/*ab*/"}));
}

// --- Inputs

struct Sample {
  std::string name;
  std::string text;
  bool islands = false;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inline HTML ranges of a PHP file, from its tokens.
std::vector<std::pair<size_t, size_t>> HtmlRanges(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> ranges;
  lexer::Lexer lx;
  // Errors are ignored on purpose by the empty handler: only the positions of the inline HTML are
  // wanted.
  lx.Reset(text, 0, false, false, [](const lexer::ParseError&) {});
  for (;;) {
    const lexer::Token* t = lx.Lex();
    if (t->ID == 0) break;
    if (t->ID == lexer::T_INLINE_HTML) {
      // The offset is a difference of pointers, which holds only because the token's value points
      // into text itself. The ranges are half open.
      const auto start = static_cast<size_t>(t->Value.data() - text.data());
      ranges.emplace_back(start, start + t->Value.size());
    }
  }
  return ranges;
}

// Ignores case in text only; lower must already be in small letters. A start beyond the end gives
// npos.
size_t FindFold(std::string_view text, std::string_view lower, size_t from) {
  for (size_t i = from; i + lower.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < lower.size() && same; ++k) {
      same = std::tolower(static_cast<unsigned char>(text[i + k])) == lower[k];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

// The content of every style element that stands in the file's HTML.
void AddStyleElements(const std::string& path, const std::string& text,
                      std::vector<Sample>* samples) {
  // A file without the tag is passed over before the costlier lexing.
  if (FindFold(text, "<style", 0) == std::string::npos) return;
  const auto ranges = HtmlRanges(text);
  // A tag inside PHP code, such as in a string or a comment, must not count as an element of the
  // page.
  auto in_html = [&](size_t at) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto& r) { return at >= r.first && at < r.second; });
  };
  for (size_t at = FindFold(text, "<style", 0); at != std::string::npos;
       at = FindFold(text, "<style", at + 1)) {
    if (!in_html(at)) continue;
    // The start tag ends at a ">" of its own, not one of an island in it.
    size_t open_end = text.find('>', at);
    while (open_end != std::string::npos && !in_html(open_end))
      open_end = text.find('>', open_end + 1);
    if (open_end == std::string::npos) break;
    // The closing tag too must stand in HTML. The PHP between the two tags stays in the sample as
    // it is, to be cut into islands later.
    size_t close = FindFold(text, "</style", open_end);
    while (close != std::string::npos && !in_html(close))
      close = FindFold(text, "</style", close + 1);
    if (close == std::string::npos) break;
    // The name gives the path and the byte offset of the start tag, which tells several elements
    // of one file apart.
    samples->push_back(
        {path + "@" + std::to_string(at), text.substr(open_end + 1, close - open_end - 1), true});
    at = close;
  }
}

std::vector<Sample> WordPressSamples() {
  std::vector<Sample> samples;
  std::vector<std::string> sheets;
  std::error_code ec;
  // An error ends the walk instead of throwing, so an absent directory simply gives no sheets.
  for (fs::recursive_directory_iterator it(kRoot, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".css") {
      sheets.push_back(it->path().string());
    }
  }
  // Directory order is unspecified; sorting makes the reports the same from run to run.
  std::sort(sheets.begin(), sheets.end());
  for (const std::string& path : sheets) samples.push_back({path, ReadFile(path), false});
  test::ForEachPhpFile(kRoot, [&](const fs::path& path, const std::string& text) {
    AddStyleElements(path.string(), text, &samples);
  });
  return samples;
}

std::string Run(const std::string& text, bool islands, const FormatSettings& settings) {
  css::CssIslands cut;
  // Plain sheets go in whole with empty segments and positions; only text from PHP files is cut.
  if (islands) {
    cut = css::CutPhpIslands(text, kUnit.size());
  } else {
    cut.css = text;
  }
  return FormatCss(cut.css, 1, kUnit, settings, cut.segments, cut.positions).first;
}

// The first line without the base indentation, or "".
std::string UnindentedLine(std::string_view out) {
  size_t start = 0;
  while (start <= out.size()) {
    size_t nl = out.find('\n', start);
    if (nl == std::string_view::npos) nl = out.size();
    const std::string_view line = out.substr(start, nl - start);
    // Empty lines are exempt. A line that is returned has text, so "" can only mean that none was
    // found.
    if (!line.empty() && !line.starts_with(kUnit)) return std::string(line);
    start = nl + 1;
  }
  return "";
}

// Runs four checks on each sample and goes on to the next one after a failure, so that one run
// shows several problems.
void CheckSamples(const std::vector<Sample>& samples, const FormatSettings& settings) {
  size_t islands = 0, failures = 0;
  for (const Sample& s : samples) {
    if (s.islands) ++islands;
    const std::string out = Run(s.text, s.islands, settings);
    bool ok = true;
    if (!out.empty() && out.back() == '\n') {
      ADD_FAILURE() << s.name << ": ends with a line feed";
      ok = false;
    }
    if (const std::string line = UnindentedLine(out); !line.empty()) {
      ADD_FAILURE() << s.name << ": line without the base indentation: " << line;
      ok = false;
    }
    // The output, with its base indentation, is fed back under the same settings and must come out
    // byte for byte the same.
    const std::string again = Run(out, s.islands, settings);
    if (again != out) {
      size_t at = 0;
      while (at < out.size() && at < again.size() && out[at] == again[at]) ++at;
      ADD_FAILURE() << s.name << ": second run differs at " << at << ": "
                    << out.substr(at > 40 ? at - 40 : 0, 80) << "\n---\n"
                    << again.substr(at > 40 ? at - 40 : 0, 80);
      ok = false;
    }
    // Both sides are read with the PHP code still in them, as if it were CSS, so an island that
    // was lost or altered shows up as well.
    const auto want = StdTokens(s.text);
    const auto got = StdTokens(out);
    if (want != got) {
      size_t at = 0;
      while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
      ADD_FAILURE() << s.name << ": tokens differ at token " << at << ": "
                    << (at < want.size() ? want[at].text : "<end>") << " vs "
                    << (at < got.size() ? got[at].text : "<end>");
      ok = false;
    }
    // Counts samples, not single complaints, and stops at the twentieth to keep the log readable.
    if (!ok && ++failures >= 20) break;
  }
  // Guards against a pass on too little input: the collecting must find more than 500 samples, and
  // at least one from a PHP file must be checked.
  EXPECT_GT(samples.size(), 500u);
  EXPECT_GT(islands, 0u);
  std::printf("css corpus: %zu sheets and style elements, %zu of them from PHP files\n",
              samples.size(), islands);
}

TEST(CssCorpusTest, WordPressDefaults) {
  const std::vector<Sample> samples = WordPressSamples();
  if (samples.empty()) GTEST_SKIP() << kRoot << " is not installed";
  auto settings = AcquireFormatOptions();
  CheckSamples(samples, *settings);
}

TEST(CssCorpusTest, WordPressOtherOptions) {
  const std::vector<Sample> samples = WordPressSamples();
  if (samples.empty()) GTEST_SKIP() << kRoot << " is not installed";
  auto settings = AcquireFormatOptions();
  // These options affect brace placement, line breaks and blanks, so the token comparison and the
  // other checks must hold unchanged.
  settings->CssBraceStyle = "expand";
  settings->CssPreserveNewLines = false;
  settings->CssNewlineBetweenSelectors = false;
  settings->CssSpaceAroundSelectorSeparator = true;
  CheckSamples(samples, *settings);
}

}  // namespace
}  // namespace phpq::format
