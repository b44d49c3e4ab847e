/*
 * Checks the formatter that evens out spaces inside one template tag, and the helper that splits a
 * tag into opener, inner text and closer. Table cases compare whole tags, and a last test runs the
 * formatter on its own output.
 */
#include "templates/spacing.h"

#include <gtest/gtest.h>

#include <string>

namespace phpq::templates {
namespace {

// Comments, unclosed tags and plain text come back unchanged, and a blank body shrinks to nothing.
// A parenthesis hugs a name, as in "foo(a, b)", but is set apart from a string.
TEST(TagSpacingTest, Cases) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"{{x|>upper}}", "{{ x |> upper }}"},
      {"{%if a==b%}", "{% if a == b %}"},
      {"{{ foo( a ,b ) }}", "{{ foo(a, b) }}"},
      {"{{ items[ 0 ] }}", "{{ items[0] }}"},
      {"{{-x-}}", "{{- x -}}"},
      {"{%- if x -%}", "{%- if x -%}"},
      {"{# comment #}", "{# comment #}"},
      {"{{ x", "{{ x"},
      {"{{ a & b }}", "{{ a & b }}"},
      {"{{}}", "{{}}"},
      {"{{    }}", "{{}}"},
      {"{{ 'a'(1) }}", "{{ 'a' (1) }}"},
      {"{{ a ? b : c }}", "{{ a ? b : c }}"},
      {"{{ a?b:c }}", "{{ a ? b : c }}"},
      {"{{ @card(x) }}", "{{ @card(x) }}"},
      {"{% set  x  =  [1,2] %}", "{% set x = [1, 2] %}"},
      {"{{ x }}tail", "{{ x }}tail"},
      {"x", "x"},
      {"", ""},
      {"{{ }", "{{ }"},
      {"{{ \xC3\xA9 }}", "{{ \xC3\xA9 }}"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeTagSpacing(c.in), c.out) << c.in;
}

TEST(TagSpacingTest, SplitTag) {
  SplitTagResult r = SplitTag("{{- x -}} after");
  ASSERT_TRUE(r.is_tag);
  EXPECT_EQ(r.opener, "{{-");
  EXPECT_EQ(r.inner, " x ");
  // Text behind the tag stays attached to the closer, so joining the three parts restores the
  // input.
  EXPECT_EQ(r.closer, "-}} after");
  EXPECT_FALSE(SplitTag("{# x #}").is_tag);
  EXPECT_FALSE(SplitTag("{{}").is_tag);
  EXPECT_FALSE(SplitTag("{{-}").is_tag);
  // The single dash can serve one side only: the opener takes it, leaving a plain closer.
  r = SplitTag("{{-}}");
  ASSERT_TRUE(r.is_tag);
  EXPECT_EQ(r.inner, "");
  EXPECT_EQ(r.closer, "}}");
}

// Formatting twice must equal formatting once, even where added spaces could change how the text
// is scanned, as in "1a" or a string holding "}}".
TEST(TagSpacingTest, Idempotent) {
  for (std::string_view tag :
       {"{{x|>upper}}", "{%if a==b%}", "{{ foo( a ,b ) }}", "{{ 'a  ", "{{ a->1 }}", "{{1a}}",
        "{{ x --}}", "{{ (a)b }}", "{{ a,b;c:d }}", "{{ '}}' }}", "{{ 'a }} b }}"}) {
    const std::string once = NormalizeTagSpacing(tag);
    EXPECT_EQ(NormalizeTagSpacing(once), once) << tag;
  }
}

}  // namespace
}  // namespace phpq::templates
