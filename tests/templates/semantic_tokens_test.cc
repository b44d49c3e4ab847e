/*
 * Checks the coloured spans computed for a template, as an editor would receive them. Render turns
 * spans back into readable lines by mapping each line and UTF-16 column to a byte offset, and the
 * fixtures' output is compared with one golden file. Other tests tie the legend to the one the
 * language server announces and run very long and very deeply nested input.
 */
#include "templates/semantic_tokens.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "golden.h"
#include "lsp/handlers.h"

namespace phpq::templates {
namespace {

// The byte offset of a zero-based line and UTF-16 column.
size_t OffsetOf(std::string_view text, int64_t line, int64_t character) {
  // The line must exist in the text: a failed find returns npos, and adding one would wrap around
  // to offset 0.
  size_t at = 0;
  for (int64_t l = 0; l < line; ++l) at = text.find('\n', at) + 1;
  int64_t units = 0;
  while (units < character && at < text.size()) {
    size_t len = 1;
    const char32_t cp = base::DecodeRune(text.substr(at), &len);
    // Code points from 0x10000 up take two UTF-16 units. In "é😀 {{ x }}" the x is at column 7 but
    // at byte 10, since é takes two bytes for one unit and the emoji four bytes for two.
    units += cp >= 0x10000 ? 2 : 1;
    at += len;
  }
  return at;
}

// One line per span: position, length, type and the text it covers.
std::string Render(std::string_view text) {
  std::string out;
  const auto legend = SemanticTokenLegend();
  for (const TemplateTokenSpan& s : TemplateSemanticTokens(text)) {
    const size_t from = OffsetOf(text, s.Line, s.Character);
    const size_t to = OffsetOf(text, s.Line, s.Character + s.Length);
    std::string covered(text.substr(from, to - from));
    for (char& c : covered) {
      // A span may cross a line end; replacing the break keeps it on one line of the golden text.
      if (c == '\n') c = '/';
    }
    out += std::to_string(s.Line) + ":" + std::to_string(s.Character) + "+" +
           std::to_string(s.Length) + " " + std::string(legend[s.Kind]) + " \u00ab" + covered +
           "\u00bb\n";
  }
  return out;
}

TEST(SemanticTokensTest, GoldenSpanLists) {
  const std::pair<std::string, std::string> fixtures[] = {
      {"empty", ""},
      {"plain markup and a last opener", "<p>plain</p>\n{"},
      {"print piped into a filter", "{{ name |> upper }}"},
      {"member path", "{{ user.profile->name }}"},
      {"reserved words, strings and numbers", "{% if not done and 'a' ~ \"b\" == 1.5 %}"},
      {"macro call", "{{ @card(x) }}"},
      {"logical or", "{{ a || b }}"},
      {"alias with two parameters", "{# @type Pair<K, V> = {key: K, value: list<V>} #}"},
      {"declaration of two names with Foo::class",
       "{# @var $first, second: {kind: Foo::class, 'n': int, t: 'lit' | 3} #}"},
      {"keyword alone at the end of its line", "{#\n  @var\n  user: {id: int}\n#}"},
      {"glued keyword", "{# @variable user: int #}"},
      {"keyword alone", "{# @var #}"},
      {"UTF-16 columns", "\xC3\xA9\xF0\x9F\x98\x80 {{ x }}\n\xF0\x9F\x98\x80{# @var y: int #}"},
      {"string over a line end", "{{ 'a\nb' }} {{ c }}"},
      {"unclosed tag ends the walk", "{{ a }}{% if b\n{{ c }}{# @var d: int #}"},
      {"comment inside a tag is not read", "{% '{# @var a: int #}' %}"},
      {"remark line ends the annotation", "{# @var a: int\n// Note: x\n#}"},
  };
  std::string got;
  // All fixtures go into a single text, so their names and order are part of the golden file as
  // well.
  for (const auto& [name, text] : fixtures) got += "## " + name + "\n" + Render(text);
  test::ExpectGolden(std::string(PHPQ_TEMPLATES_TESTDATA) + "/semantic_tokens.golden", got);
}

TEST(SemanticTokensTest, LegendIsTheOneInitializeAnnounces) {
  const boost::json::value caps = boost::json::parse(lsp::ServerCapabilitiesJson());
  const boost::json::array& types =
      caps.at("semanticTokensProvider").at("legend").at("tokenTypes").as_array();
  const auto legend = SemanticTokenLegend();
  ASSERT_EQ(types.size(), legend.size());
  // A span carries its type as an index into the legend, so the order must agree as well as the
  // names; a swap would recolour tokens without any error.
  for (size_t i = 0; i < legend.size(); ++i) EXPECT_EQ(types[i].as_string(), legend[i]) << i;
  EXPECT_EQ(legend[static_cast<size_t>(SemanticTokenType::kTypeParameter)], "typeParameter");
  EXPECT_EQ(legend[static_cast<size_t>(SemanticTokenType::kNumber)], "number");
}

// Spans are sorted, inside the text, of positive length; a large template is
// walked once (many spans on one long line).
TEST(SemanticTokensTest, ManySpansOnOneLine) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "\xC3\xA9{{ a |> b }}";
  const auto spans = TemplateSemanticTokens(text);
  // Each piece gives five spans: the opener, a, the pipe, b and the closer.
  ASSERT_EQ(spans.size(), 20000u * 5);
  for (size_t i = 1; i < spans.size(); ++i) {
    ASSERT_EQ(spans[i].Line, 0);
    // Strictly rising columns on a single line rule out duplicates as well as wrong order.
    ASSERT_GT(spans[i].Character, spans[i - 1].Character);
    ASSERT_GT(spans[i].Length, 0);
  }
  // One piece is 13 UTF-16 units long, though 14 bytes, and its closer starts at unit 11. The last
  // closer is therefore at 19999 * 13 + 11 = 259998.
  EXPECT_EQ(spans.back().Character, 19999 * 13 + 11);
}

TEST(SemanticTokensTest, DeepAnnotation) {
  std::string text = "{# @var a: ";
  // None of these braces is closed, so nesting reaches 100000 levels. Reading them with one
  // recursive call per level could exhaust the stack.
  text.append(100000, '{');
  text += " #}";
  const auto spans = TemplateSemanticTokens(text);
  EXPECT_EQ(spans.size(), 3u + 100000u);  // keyword, name, colon, every brace
}

}  // namespace
}  // namespace phpq::templates
