#pragma once

// One token of the HTML tokenizer. Texts are views into the document being
// tokenized (and islands views of its regions), so a token lives no longer
// than those.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/php/code_region.h"

namespace phpq::format::html {

enum class HtmlTokenKind : int8_t {
  kText = 0,
  kStartTag = 1,
  kEndTag = 2,
  kComment = 3,    // a comment or any other "<!" declaration
  kDoctype = 4,    // a declaration recognised by its keyword
  kPhpIsland = 5,  // a PHP island between other segments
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
  // Of a PHP island: Raw is the island's formatted code, and these are copied
  // from its region.
  std::string_view Language;
  int64_t HostOffset = 0;
  int64_t PreDelta = 0;
  int64_t NetDelta = 0;
  int64_t BaseLevel = 0;
  // Of a tag that held islands: those islands (zero width in Raw), in host
  // order, and the tag's offset in the host text.
  std::span<const php::CodeRegion> Islands;
  int64_t Offset = 0;
};

// The tokenizer's segments are the tag helpers' tokens: one record serves both.
using HtmlSegment = HtmlToken;
using SegmentKind = HtmlTokenKind;

}  // namespace phpq::format::html
