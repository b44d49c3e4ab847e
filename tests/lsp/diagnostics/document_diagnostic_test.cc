// Syntax errors as diagnostics: lines from 0, UTF-16 characters, empty and
// inverted ranges widened to one character.
#include "lsp/diagnostics/document_diagnostic.h"

#include <gtest/gtest.h>

#include "tests/support/annotations.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

// Gives the error the parser's form of a position: lines from 1 and byte offsets, with no columns.
// The conversion has to work these out from the text.
lexer::ParseError ErrorOver(const test::Point& start, const test::Point& end) {
  lexer::ParseError error;
  error.Message = "syntax error";
  error.Position = base::Position{start.line, end.line, start.offset, end.offset};
  return error;
}

TEST(SyntaxErrorDiagnosticTest, RangesInUtf16Characters) {
  const struct {
    const char* marked;
    DocumentPosition start, end;
  } cases[] = {
      {"<?php\n$a = [[x]];", {1, 5}, {1, 6}},
      {"<?php\n$größe = [[💥]];", {1, 9}, {1, 11}},
      {"<?php\n$a = [[(\n]]1;", {1, 5}, {2, 0}},
      // Empty: one character from the start.
      {"<?php\n$ä = [[]];", {1, 5}, {1, 6}},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const test::Range r = a.range();
    const DocumentDiagnostic d = SyntaxErrorDiagnostic(ErrorOver(r.start, r.end), a.text());
    EXPECT_EQ(d.start, c.start) << c.marked;
    EXPECT_EQ(d.end, c.end) << c.marked;
    EXPECT_EQ(d.severity, 1);
    EXPECT_EQ(d.source, kDiagnosticSource);
    EXPECT_EQ(d.message, "syntax error");
    EXPECT_TRUE(d.code.empty());
  }
}

TEST(SyntaxErrorDiagnosticTest, InvertedLineZeroAndMissingPositions) {
  // The end mark is at character 5 and the start mark at 6. The start is kept and the end moves to
  // 7.
  const test::Annotations a("<?php\n$a = $end^1$start^;");
  DocumentDiagnostic d =
      SyntaxErrorDiagnostic(ErrorOver(a.point("start"), a.point("end")), a.text());
  EXPECT_EQ(d.start, (DocumentPosition{1, 6}));
  EXPECT_EQ(d.end, (DocumentPosition{1, 7}));
  // Line 0 (no line) stays at the first line; offsets past the text end
  // at its end.
  lexer::ParseError odd;
  odd.Message = "m";
  odd.Position = base::Position{0, 0, 3, 1000};
  d = SyntaxErrorDiagnostic(odd, a.text());
  EXPECT_EQ(d.start, (DocumentPosition{0, 3}));
  // The offset 1000 is cut to the text length 13. The character is counted from the start of the
  // line that holds that offset, 13 - 6 = 7, while the line number still comes from the error.
  EXPECT_EQ(d.end, (DocumentPosition{0, 7}));
  // An error without a position still gets a visible range, the first character of the document.
  lexer::ParseError none;
  none.Message = "m";
  d = SyntaxErrorDiagnostic(none, a.text());
  EXPECT_EQ(d.start, (DocumentPosition{0, 0}));
  EXPECT_EQ(d.end, (DocumentPosition{0, 1}));
}

TEST(SyntaxErrorDiagnosticTest, ParserErrorsInOrder) {
  const auto parsed = test::ParseForTest("<?php\n$a = ;\nfunction (\n");
  // The list must not be empty, since its first entry is read below.
  ASSERT_FALSE(parsed->errors.empty());
  const auto list = SyntaxErrorDiagnostics(parsed->errors, *parsed->text);
  ASSERT_EQ(list.size(), parsed->errors.size());
  EXPECT_EQ(list[0].start.line, parsed->errors[0].Position->StartLine - 1);
  EXPECT_EQ(list[0].message, parsed->errors[0].Message);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
