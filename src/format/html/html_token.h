#pragma once

// One token of the HTML tokenizer. Texts are views into the document being
// tokenized, so a token lives no longer than that text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phpq::format::html {

enum class HtmlTokenKind : int8_t {
  kText = 0,
  kStartTag = 1,
  kEndTag = 2,
  kComment = 3,  // a comment or any other "<!" declaration
  kDoctype = 4,
};

// One attribute token of a start tag, cut whole: a name, a name=value, a lone
// "=", a quoted value or a piece of embedded code.
struct HtmlAttr {
  // Filled by the passes that take a token apart; empty as cut.
  std::string_view Name;
  std::string_view Value;
  std::string_view Raw;  // exactly as written, quotes included
  bool IsPhp = false;    // begins with a PHP open tag
  bool IsDynamic = false;
  int64_t Line = 0;  // the line the token starts on
};

struct HtmlToken {
  HtmlTokenKind Kind = HtmlTokenKind::kText;
  std::string Name;  // element name of a start or end tag, lower case
  bool SelfClosing = false;
  std::string_view Raw;        // the token as written
  std::string_view AfterName;  // a start tag's text after its name
  std::vector<HtmlAttr> Attributes;
};

}  // namespace phpq::format::html
