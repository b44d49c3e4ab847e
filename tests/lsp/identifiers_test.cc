#include "lsp/identifiers.h"

#include <gtest/gtest.h>

#include "annotations.h"

namespace phpq::lsp {
namespace {

using test::Annotations;

TEST(IdentifierAtTest, MarkedFixtures) {
  struct Case {
    const char* marked;
    const char* identifier;
  } cases[] = {
      {"<?php echo ^$count;", "count"},  // on the $ of a variable
      {"<?php new \\App\\Mo^del\\User();", "\\App\\Model\\User"},
      {"<?php foo^ (1);", "foo"},                // on a space right after a name
      {"<?php a  ^ b;", ""},                     // between two spaces
      {"<?php $x = ^$;", ""},                    // a $ with no name
      {"<?php caf\xC3\xA9^();", "caf\xC3\xA9"},  // bytes from 0x80 belong to names
      {"^(x)", ""},
  };
  for (const Case& c : cases) {
    Annotations a(c.marked);
    EXPECT_EQ(IdentifierAt(a.text(), a.point().offset), c.identifier) << c.marked;
  }
  // Inside a variable's name (no marks: "$name^" would be a named mark).
  const std::string var = "<?php echo $count;";
  EXPECT_EQ(IdentifierAt(var, static_cast<int64_t>(var.find("unt"))), "count");
  EXPECT_FALSE(IdentifierSpanAt("abc", 3).found);
  EXPECT_FALSE(IdentifierSpanAt("abc", -1).found);
}

TEST(IsCallAtTest, MarkedFixtures) {
  struct Case {
    const char* marked;
    bool call;
  } cases[] = {
      {"<?php str^len($a);", true},
      {"<?php \\Foo\\b^ar($a);", true},
      {"<?php strlen^ ($a);", false},  // white space before the parenthesis
      {"<?php $o->me^th();", false},   // member access
      {"<?php A::me^th();", false},
      {"<?php function fo^o() {}", false},
      {"<?php $f = fn\n  ^x() => 1;", false},
      {"<?php new Fo^o();", false},
      {"<?php NEW Fo^o();", false},
      {"<?php return fo^o();", true},
      {"<?php fo^o", false},
  };
  for (const Case& c : cases) {
    Annotations a(c.marked);
    EXPECT_EQ(IsCallAt(a.text(), a.point().offset), c.call) << c.marked;
  }
  const std::string var = "<?php $fn();";
  EXPECT_FALSE(IsCallAt(var, static_cast<int64_t>(var.find("n("))));
}

TEST(KeywordBeforeTest, Table) {
  EXPECT_EQ(KeywordBefore("new  \t\n Foo", 8), "new");
  EXPECT_EQ(KeywordBefore("Function x", 9), "function");
  EXPECT_EQ(KeywordBefore("   x", 3), "");
  EXPECT_EQ(KeywordBefore("(x", 1), "");
  EXPECT_EQ(KeywordBefore("", 0), "");
}

TEST(WordRangeAtTest, Table) {
  Annotations a("<?php\n  echo [[na^me]];");
  const Range r = WordRangeAt(a.text(), a.point().offset, 1);
  EXPECT_EQ(r, (Range{{1, a.range().start.utf16_column}, {1, a.range().end.utf16_column}}));
  // Multi-byte words measure in UTF-16 units.
  Annotations b("x = [[\xF0\x9F\x98\x80^ab]];");
  EXPECT_EQ(WordRangeAt(b.text(), b.point().offset, 0), (Range{{0, 4}, {0, 8}}));
  EXPECT_EQ(WordRangeAt("abc", 3, 7), (Range{{7, 0}, {7, 0}}));
}

}  // namespace
}  // namespace phpq::lsp
