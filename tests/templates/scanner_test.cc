/*
 * Checks the scanner that cuts the inside of a template tag into tokens. A table pins down kind
 * and text for short expressions, and ExpectTiles then checks on random and realistic input that
 * the tokens cover the text without gaps or overlaps. Together they fix both what a token is
 * called and the promise that no byte gets lost, whatever the input.
 */
#include "templates/scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace phpq::templates {
namespace {

// "Kind:text" per token, End included.
std::vector<std::string> Scan(std::string_view text) {
  std::vector<std::string> out;
  for (const TemplateToken& t : ScanTemplateExpression(text)) {
    out.push_back(std::string(TemplateTokenKindName(t.Kind)) + ":" + std::string(t.Text));
  }
  return out;
}

using S = std::vector<std::string>;

// Names joined by "." or "->" form one Path when a name follows directly. In "a.1" a digit
// follows, so the dot becomes Other, and in "a.b ->c" the space ends the path and leaves the arrow
// an operator. Reserved words match by exact spelling: "not" and "TRUE" are reserved, "NOT" and
// "True" are plain identifiers.
TEST(ScannerTest, EdgeCases) {
  // An unclosed string runs to the end of the text, even when that ends in a backslash. Bytes that
  // fit no other kind become Other one at a time, so a two-byte character gives two tokens.
  struct Case {
    std::string text;
    S tokens;
  } cases[] = {
      {"", {"End:"}},
      {"user.name|>upper", {"Path:user.name", "Operator:|>", "Identifier:upper", "End:"}},
      {"a.b ->c", {"Path:a.b", "Space: ", "Operator:->", "Identifier:c", "End:"}},
      {"item->title", {"Path:item->title", "End:"}},
      {"a.1", {"Identifier:a", "Other:.", "Number:1", "End:"}},
      {"items[0]", {"Identifier:items", "Punctuation:[", "Number:0", "Punctuation:]", "End:"}},
      {"'it\\'s'", {"String:'it\\'s'", "End:"}},
      {"\"open", {"String:\"open", "End:"}},
      {"'a\\", {"String:'a\\", "End:"}},
      {"not x", {"ReservedWord:not", "Space: ", "Identifier:x", "End:"}},
      {"NOT x", {"Identifier:NOT", "Space: ", "Identifier:x", "End:"}},
      {"TRUE True", {"ReservedWord:TRUE", "Space: ", "Identifier:True", "End:"}},
      {"@card(title)",
       {"AtName:@card", "Punctuation:(", "Identifier:title", "Punctuation:)", "End:"}},
      {"@ ", {"Other:@", "Space: ", "End:"}},
      {"x==y", {"Identifier:x", "Operator:==", "Identifier:y", "End:"}},
      {"x=>1", {"Identifier:x", "Operator:=>", "Number:1", "End:"}},
      {"a..b", {"Identifier:a", "Operator:..", "Identifier:b", "End:"}},
      {"...a", {"Operator:...", "Identifier:a", "End:"}},
      {"1.2.3", {"Number:1.2", "Other:.", "Number:3", "End:"}},
      {"-1", {"Operator:-", "Number:1", "End:"}},
      {"{}&^", {"Other:{", "Other:}", "Other:&", "Other:^", "End:"}},
      {"\xC3\xA9", {"Other:\xC3", "Other:\xA9", "End:"}},
      {" \t\r\n x", {"Space: \t\r\n ", "Identifier:x", "End:"}},
      {"a ?? b ~ c",
       {"Identifier:a", "Space: ", "Operator:??", "Space: ", "Identifier:b",
        "Space: ", "Operator:~", "Space: ", "Identifier:c", "End:"}},
      {"(a,b);:",
       {"Punctuation:(", "Identifier:a", "Punctuation:,", "Identifier:b", "Punctuation:)",
        "Punctuation:;", "Punctuation::", "End:"}},
      {"A::b", {"Identifier:A", "Operator:::", "Identifier:b", "End:"}},
      {"_x9.y_", {"Path:_x9.y_", "End:"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(ScannerTest, EmptyInputGivesEndAtZero) {
  const auto tokens = ScanTemplateExpression("");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].Kind, TemplateTokenKind::kEnd);
  EXPECT_EQ(tokens[0].Start, 0);
  EXPECT_EQ(tokens[0].End, 0);
}

// Each token must start where the previous one ended, and the End token must sit at the size of
// the text. A failed ASSERT leaves just this helper, so callers go on to their next input.
void ExpectTiles(std::string_view text) {
  const auto tokens = ScanTemplateExpression(text);
  ASSERT_FALSE(tokens.empty());
  int64_t at = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TemplateToken& t = tokens[i];
    ASSERT_EQ(t.Start, at);
    ASSERT_GE(t.End, t.Start);
    ASSERT_EQ(t.Text.data(), text.data() + t.Start);  // a view, not a copy
    ASSERT_EQ(static_cast<int64_t>(t.Text.size()), t.End - t.Start);
    // Tokens before the last must be non-empty, which guarantees progress, and End may not appear
    // among them.
    if (i + 1 < tokens.size()) {
      ASSERT_GT(t.End, t.Start);
      ASSERT_NE(t.Kind, TemplateTokenKind::kEnd);
    }
    at = t.End;
  }
  EXPECT_EQ(tokens.back().Kind, TemplateTokenKind::kEnd);
  EXPECT_EQ(tokens.back().Start, static_cast<int64_t>(text.size()));
}

TEST(ScannerTest, TokensTileRandomBytes) {
  // The fixed seed makes a failing round come back on each run.
  std::mt19937 rng(20260102);
  const std::string alphabet = "ab_Z09 .-><=!|?:,;()[]{}@'\"\\\t\n%*+/~&\x80\xC3\xF0";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // Even rounds draw from all 256 byte values, NUL included. Odd rounds draw from characters
      // that matter to the scanner, so operators, quotes and escapes meet far more often. Lengths
      // run from 0 to 39.
      text.push_back(round % 2 == 0 ? static_cast<char>(rng() % 256)
                                    : alphabet[rng() % alphabet.size()]);
    }
    ExpectTiles(text);
  }
}

TEST(ScannerTest, TokensTileRealTagBodies) {
  for (std::string_view body :
       {" if user.isAdmin and not (a || b) ", " for key, value in items |> sort ",
        " set total = price * 2 ", " items |> map(u => u.name) |> join(', ') ",
        " @card(title, 'x', [1, 2.5]) ", " 'a' ~ \"b\" ?? c->d ", " macro @m(a = 1, $b) ",
        " dump(...args) ", " x != y >= z <= w %= 2 "}) {
    ExpectTiles(body);
  }
}

}  // namespace
}  // namespace phpq::templates
