// One doc-comment line as semantic tokens: the tag forms, and the lines
// that give fewer or longer tokens.

#include "lsp/assist/doc_line_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace phpq::lsp::assist {
namespace {

// These are literal numbers, so a change in the token numbering of the code under test fails here
// instead of passing along with it.
constexpr uint32_t kKeyword = 0, kType = 1, kVariable = 2, kOperator = 5, kTypeParameter = 7,
                   kString = 8;

using Piece = std::pair<std::string, uint32_t>;

std::vector<SemanticToken> Tokens(std::string_view line_text) {
  std::vector<SemanticToken> tokens;
  TokenizeDocLine(&tokens, 4, line_text);
  return tokens;
}

// Cuts each token's text back out of the line, taking start_char and length as byte offsets. A
// token that is off by one byte therefore fails as a wrong piece of text, which is easier to read
// than two numbers.
std::vector<Piece> Pieces(std::string_view line_text) {
  std::vector<Piece> out;
  for (const SemanticToken& t : Tokens(line_text)) {
    EXPECT_EQ(t.line, 4);
    out.emplace_back(std::string(line_text.substr(t.start_char, t.length)), t.token_type);
  }
  return out;
}

// One case of the table. content has no comment prefix, since the loop puts " * " before it, and
// after_tag leaves out the keyword token of the tag itself, which the loop checks on its own.
struct Row {
  std::string content;
  std::vector<Piece> after_tag;
};

TEST(TokenizeDocLineTest, TagForms) {
  // An empty after_tag means that only the tag is coloured: "@param int" has no variable and
  // "@property Foo" no name. A type stays one token even with blanks inside, so "array<int,
  // string> Some text" ends after the ">", whereas the right side of "@psalm-type" is split into
  // names and operators.
  const std::vector<Row> rows = {
      {"@param int", {}},
      {"@param $x", {{"$x", kVariable}}},
      {"@param int ...$rest", {{"int ...", kType}, {"$rest", kVariable}}},
      {"@var Foo", {{"Foo", kType}}},
      {"@var Foo $x", {{"Foo", kType}, {"$x", kVariable}}},
      {"@property Foo bar", {{"Foo", kType}, {"bar", kVariable}}},
      {"@property Foo", {}},
      {"@return int | string Some text", {{"int | string", kType}}},
      {"@return array<int, string> Some text", {{"array<int, string>", kType}}},
      {"@return callable(int): void Some text", {{"callable(int): void", kType}}},
      {"@see Foo::bar()", {{"Foo::bar()", kString}}},
      {"@psalm-type Pair = array{a: int, b: 'x'}",
       {{"Pair", kTypeParameter},
        {"=", kOperator},
        {"array", kType},
        {"{", kOperator},
        {"a", kType},
        {":", kOperator},
        {"int", kType},
        {",", kOperator},
        {"b", kType},
        {":", kOperator},
        {"'x'", kString},
        {"}", kOperator}}},
      {"@method int count()", {{"int count()", kType}}},
      {"@foo anything", {}},
      {"@template T of Countable",
       {{"T", kTypeParameter}, {"of", kOperator}, {"Countable", kType}}},
      {"@psalm-import-type Alias from Foo as NewName",
       {{"Alias", kTypeParameter},
        {"from", kOperator},
        {"Foo", kType},
        {"as", kOperator},
        {"NewName", kTypeParameter}}},
      {"@see {@link Foo} text", {{"{@link Foo}", kString}}},
      {"@link <https://example.org/a> text", {{"https://example.org/a", kString}}},
      {"@deprecated since 2.0", {}},
      // An escaped quote keeps the quoted part, and the blank and "$" in it,
      // inside the type.
      {"@var 'it\\'s $a' $v", {{"'it\\'s $a'", kType}, {"$v", kVariable}}},
  };
  for (const Row& row : rows) {
    const std::string line = " * " + row.content;
    const std::vector<Piece> pieces = Pieces(line);
    // front() and begin() + 1 below need at least one piece, so an empty result has to end the
    // test here.
    ASSERT_FALSE(pieces.empty()) << row.content;
    const std::string tag = row.content.substr(0, row.content.find(' '));
    EXPECT_EQ(pieces.front(), Piece(tag, kKeyword)) << row.content;
    EXPECT_EQ(std::vector<Piece>(pieces.begin() + 1, pieces.end()), row.after_tag) << row.content;
  }
}

// The last line holds "@var" too, but after code and "//", and that position does not make it a
// tag.
TEST(TokenizeDocLineTest, LinesWithoutATagGiveNothing) {
  for (std::string_view line : {" * Some description", " *", " */", "", "   ", "$x = 1; // @var"}) {
    EXPECT_TRUE(Tokens(line).empty()) << line;
  }
}

// In " * @" the sign is at byte 3, hence start 3 and length 1.
TEST(TokenizeDocLineTest, AtSignAloneIsAOneByteKeyword) {
  const std::vector<SemanticToken> tokens = Tokens(" * @");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0], (SemanticToken{4, 3, 1, kKeyword}));
}

// "@template" covers bytes 3 to 11 and a blank is at 12, so the missing name is marked at 13,
// where the "<" stands, with length 0. Code that reads these tokens has to cope with an empty one.
TEST(TokenizeDocLineTest, TemplateWithoutANameGivesAZeroLengthParameter) {
  const std::vector<SemanticToken> tokens = Tokens(" * @template <T>");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], (SemanticToken{4, 13, 0, kTypeParameter}));
}

// With the quote left open, blanks no longer end the type, so "x y z" stays in the same token.
// After "@psalm-type" the open quote becomes a string token instead.
TEST(TokenizeDocLineTest, UnterminatedQuoteRunsToTheEnd) {
  EXPECT_EQ(Pieces(" * @return array{a: 'x y z"),
            (std::vector<Piece>{{"@return", kKeyword}, {"array{a: 'x y z", kType}}));
  EXPECT_EQ(
      Pieces(" * @psalm-type A = 'open"),
      (std::vector<Piece>{
          {"@psalm-type", kKeyword}, {"A", kTypeParameter}, {"=", kOperator}, {"'open", kString}}));
}

TEST(TokenizeDocLineTest, OneLineCommentStopsBeforeItsClosingText) {
  EXPECT_EQ(Pieces("/** @var int $x */"),
            (std::vector<Piece>{{"@var", kKeyword}, {"int", kType}, {"$x", kVariable}}));
  EXPECT_EQ(Pieces("    /** @return Foo*/"),
            (std::vector<Piece>{{"@return", kKeyword}, {"Foo", kType}}));
}

}  // namespace
}  // namespace phpq::lsp::assist
