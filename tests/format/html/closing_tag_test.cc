// The end tag of raw content: plain for most elements, a JavaScript-aware
// scan for scripts.
#include <gtest/gtest.h>

#include <string>

#include "alloc_count.h"
#include "annotations.h"
#include "format/html/tags.h"

namespace phpq::format::html {
namespace {

using test::Annotations;

// ^ marks the expected end tag; no mark: none is found.
void ExpectClosing(const char* marked, std::string_view name) {
  const Annotations a(marked);
  const int64_t want = a.points().empty() ? -1 : a.point().offset;
  EXPECT_EQ(FindClosingTag(a.text(), 0, name), want) << name << ": " << marked;
}

TEST(FindScriptClosingTag, EdgeCases) {
  const char* cases[] = {
      "var s = \"</script>\"; ^</script>",
      "var s = '</script>'; ^</script>",
      "// </script>\n^</script>",
      "// </script>",
      "/* </script> */ ^</script>",
      "/* </script> */",
      "x = /<\\/script>/; ^</script>",
      "x = /[/]<\\/script>/g; ^</script>",
      "return /<\\/script>/.test(a); ^</script>",
      "a = b / c; ^</script>",
      "a = b / c; d = e / f; ^</script>",
      "n = 10 / 2; ^</script>",
      "this /x/; ^</script>",
      "x = `</script>`; ^</script>",
      "x = \"a\\\"</script>\"; ^</script>",
      "i++ / 2; s = 'x/y'; ^</script>",
      "f() / 2; s = 'x/y'; ^</script>",
      "a[0] / 2; s = 'x/y'; ^</script>",
      "{} /x/; ^</script>",
      "x = a\n/ b; ^</script>",
      "x = /unclosed\n; ^</script>",
      "^</SCRIPT >",
      "^</Script>",
      "</scripts>",
      "x = 1 < 2; ^</script>",
      "^</script",  // a name at the very end counts here
      "var s = \"unclosed </script>",
      // A number is a value: "/" after it divides, so the quote in the
      // later string does not open one that swallows the end tag.
      "x = 1 / 2; s = 'a/b'; ^</script>",
      "x = 0x1F / 2.5e3 / 1_000; s = 'a/b'; ^</script>",
  };
  for (const char* c : cases) ExpectClosing(c, "script");
}

TEST(FindClosingTag, PlainSearch) {
  const char* cases[] = {
      "a { content: \"^</style>\" }",
      "^</STYLE>",
      "</styles> ^</style\n>",
      "</style",  // a name at the very end does not count here
      "</sty",
      "no end",
  };
  for (const char* c : cases) ExpectClosing(c, "style");
  ExpectClosing("<b>x</b> ^</pre>", "pre");
  ExpectClosing("^</textarea\t>", "textarea");
  EXPECT_EQ(FindClosingTag("</pre></pre>", 1, "pre"), 6);
  EXPECT_EQ(FindClosingTag("</pre>", -3, "pre"), 0);
}

TEST(FindScriptClosingTag, FromOffset) {
  const std::string text = "<script>var a = '</script>';</script>";
  EXPECT_EQ(FindClosingTag(text, 8, "script"), static_cast<int64_t>(text.rfind("</script>")));
  EXPECT_EQ(FindClosingTag(text, 8, "SCRIPT"), static_cast<int64_t>(text.rfind("</script>")));
}

TEST(FindScriptClosingTag, AllocatesNothing) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "if (a / 2 > b++) { s = 'x</script>' + `y` + /re/g; } // c\n";
  text += "</script>";
  const long before = test::AllocationCount();
  const int64_t at = FindClosingTag(text, 0, "script");
  EXPECT_EQ(test::AllocationCount(), before);
  EXPECT_EQ(at, static_cast<int64_t>(text.size() - 9));
}

TEST(IsScriptKeyword, Table) {
  for (const char* w :
       {"if",      "do",      "in",       "of",       "for",      "new",       "try",
        "var",     "else",    "case",     "void",     "this",     "while",     "catch",
        "throw",   "class",   "break",    "const",    "yield",    "super",     "switch",
        "return",  "typeof",  "delete",   "import",   "export",   "static",    "default",
        "finally", "extends", "continue", "function", "debugger", "instanceof"}) {
    EXPECT_TRUE(IsScriptKeyword(w)) << w;
  }
  for (const char* w : {"If", "let", "async", "await", "x", "", "instanceofx"}) {
    EXPECT_FALSE(IsScriptKeyword(w)) << w;
  }
}

}  // namespace
}  // namespace phpq::format::html
