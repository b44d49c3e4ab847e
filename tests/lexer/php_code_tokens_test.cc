// Golden token tables for PHP code: tags, casts, numbers, keywords, names,
// comments and the version-dependent refinements.
#include <gtest/gtest.h>

#include "lex_helpers.h"
#include "lexer/keywords.h"

namespace phpq::lexer {
namespace {

using testing::Kinds;
using testing::KindsAndValues;

// One row of a golden table. Version 0 gives the newest syntax used here: the first row of
// VersionTable gets T_READONLY, T_FN and T_ATTRIBUTE with it.
struct Case {
  const char* text;
  const char* want;  // KIND(value) list
  int version = 0;
};

// Compares the whole joined string, so a surplus or missing token fails a row as well as a wrong
// one. A mismatch does not stop the loop, and each row is lexed by a Lexer of its own, so no state
// carries over between rows. Opening tags and comments do not show up in the string because they
// sit in FreeFloating.
void RunTable(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(KindsAndValues(c.text, c.version), c.want)
        << "text: " << c.text << " version: " << c.version;
  }
}

// A closing tag comes out as kind ';' and its value takes in one directly following line ending,
// "\r\n" counting as one; in "?>\n\nx" the second newline therefore belongs to the HTML. When "<?"
// opens no PHP code it is cut as an HTML token by itself, and the text behind it becomes the next
// one.
TEST(PhpCodeTokensTest, OpenAndCloseTags) {
  const Case cases[] = {
      {"<?php echo 1;", "T_ECHO(echo) T_LNUMBER(1) ;(;)"},
      {"<?PHP\necho 1;", "T_ECHO(echo) T_LNUMBER(1) ;(;)"},
      {"<?= $a ?>x", "T_ECHO(<?=) T_VARIABLE($a) ;(?>) T_INLINE_HTML(x)"},
      {"<?php $a ?>\r\nx", "T_VARIABLE($a) ;(?>\r\n) T_INLINE_HTML(x)"},
      {"<?php $a ?>\n\nx", "T_VARIABLE($a) ;(?>\n) T_INLINE_HTML(\nx)"},
      {"<?xml version=1.0?>", "T_INLINE_HTML(<?) T_INLINE_HTML(xml version=1.0?>)"},
      {"<?phpx", "T_INLINE_HTML(<?) T_INLINE_HTML(phpx)"},
      // "<?php" at the very end of the text opens PHP code.
      {"a<?php", "T_INLINE_HTML(a)"},
      {"<?php", ""},
      {"<?php ?>", ";(?>)"},
      {"#!/usr/bin/env php\n<?php echo 1;", "T_ECHO(echo) T_LNUMBER(1) ;(;)"},
      {"x <? echo 1;", "T_INLINE_HTML(x ) T_INLINE_HTML(<?) T_INLINE_HTML( echo 1;)"},
  };
  RunTable(cases, std::size(cases));

  Lexer lx;
  auto tokens = testing::LexAll(lx, "#!/usr/bin/env php\r\n<?php echo 1;");
  ASSERT_EQ(tokens[0]->FreeFloating.size(), 2u);
  EXPECT_EQ(tokens[0]->FreeFloating[0]->ID, T_COMMENT);
  EXPECT_EQ(tokens[0]->FreeFloating[0]->Value, "#!/usr/bin/env php\r\n");
  EXPECT_EQ(tokens[0]->FreeFloating[1]->ID, T_OPEN_TAG);
  EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, "<?php");
  EXPECT_EQ(tokens[0]->Pos.StartLine, 2);

  // The table can only show that no token follows the HTML. Here the tag is found on the
  // end-of-input token, which proves that it was taken as a tag and not dropped.
  tokens = testing::LexAll(lx, "a<?php");
  ASSERT_EQ(tokens.size(), 2u);
  ASSERT_EQ(tokens[1]->FreeFloating.size(), 1u);
  EXPECT_EQ(tokens[1]->FreeFloating[0]->ID, T_OPEN_TAG);
}

// With short tags on, "<?" alone is the opening tag, so in "<?xml version ?>" the words xml and
// version are lexed as two plain names. The last two expectations differ only in the flag.
TEST(PhpCodeTokensTest, ShortOpenTags) {
  EXPECT_EQ(Kinds("<?xml version ?>", 0, true), "T_STRING T_STRING ;");
  EXPECT_EQ(Kinds("<? echo 1;", 0, true), "T_ECHO T_LNUMBER ;");
  EXPECT_EQ(Kinds("<? echo 1;", 0, false), "T_INLINE_HTML T_INLINE_HTML");
}

// Blanks and tabs may stand inside the parentheses of a cast, a newline may not. Anything that
// fails to match as a whole falls apart into '(', a name and, if present, ')'. In the expected
// strings "((()" reads as kind '(' followed by its value '(' in parentheses.
TEST(PhpCodeTokensTest, Casts) {
  const Case cases[] = {
      {"<?php ( int )$a", "T_INT_CAST(( int )) T_VARIABLE($a)"},
      {"<?php (INTEGER)", "T_INT_CAST((INTEGER))"},
      {"<?php (float)(double)(bool)(boolean)",
       "T_DOUBLE_CAST((float)) T_DOUBLE_CAST((double)) T_BOOL_CAST((bool)) T_BOOL_CAST((boolean))"},
      {"<?php (string)(binary)(array)(object)(unset)",
       "T_STRING_CAST((string)) T_STRING_CAST((binary)) T_ARRAY_CAST((array)) "
       "T_OBJECT_CAST((object)) T_UNSET_CAST((unset))"},
      {"<?php (\tint\t)", "T_INT_CAST((\tint\t))"},
      {"<?php (real)", "((() T_STRING(real) )())"},
      {"<?php (int", "((() T_STRING(int)"},
      {"<?php (\nint)", "((() T_STRING(int) )())"},
      {"<?php (integers)", "((() T_STRING(integers) )())"},
  };
  RunTable(cases, std::size(cases));
}

// The lexer takes the longest valid number and starts afresh behind it: "1__0" gives 1 and the
// name __0, "0x" gives 0 and x, and "1..2" gives "1." and ".2". A leading zero with a digit that
// is not octal makes 09 a T_DNUMBER, while 0777 stays T_LNUMBER. Size plays no part in the kind:
// 12345678901234567890 exceeds a signed 64-bit integer and is still T_LNUMBER.
TEST(PhpCodeTokensTest, Numbers) {
  const Case cases[] = {
      {"<?php 0x1F 0X1F 0b101 0B101 0o17 0O17 1_000",
       "T_LNUMBER(0x1F) T_LNUMBER(0X1F) T_LNUMBER(0b101) T_LNUMBER(0B101) T_LNUMBER(0o17) "
       "T_LNUMBER(0O17) T_LNUMBER(1_000)"},
      {"<?php 1__0", "T_LNUMBER(1) T_STRING(__0)"},
      {"<?php 1_", "T_LNUMBER(1) T_STRING(_)"},
      {"<?php 09 0777 0 123", "T_DNUMBER(09) T_LNUMBER(0777) T_LNUMBER(0) T_LNUMBER(123)"},
      {"<?php 1.5 .5 1. 1e3 1E-3 1e+3 1.5e3",
       "T_DNUMBER(1.5) T_DNUMBER(.5) T_DNUMBER(1.) T_DNUMBER(1e3) T_DNUMBER(1E-3) T_DNUMBER(1e+3) "
       "T_DNUMBER(1.5e3)"},
      {"<?php 12345678901234567890", "T_LNUMBER(12345678901234567890)"},
      {"<?php 0x", "T_LNUMBER(0) T_STRING(x)"},
      {"<?php 1e", "T_LNUMBER(1) T_STRING(e)"},
      {"<?php 1.e3", "T_DNUMBER(1.e3)"},
      {"<?php 0x1_F", "T_LNUMBER(0x1_F)"},
      {"<?php 1_000.5_0", "T_DNUMBER(1_000.5_0)"},
      {"<?php 1..2", "T_DNUMBER(1.) T_DNUMBER(.2)"},
  };
  RunTable(cases, std::size(cases));
}

// Keywords are compared a word at a time over overlapping stretches: every
// length class, any letter case, and names one byte off (first, middle,
// last, '_' against a letter) or one byte longer.
TEST(PhpCodeTokensTest, KeywordLookupByLengthAndCase) {
  // These rows call KeywordKind directly, without a lexer around it; T_STRING as the wanted kind
  // means that the name is no keyword.
  struct KeywordCase {
    const char* name;
    ID want;
  };
  // "_Halt_compiler_" has the same 15 bytes in length as "__halt_compiler", so length alone cannot
  // reject it. The literal of the UTF-8 row is split in two because "\xa9" directly followed by
  // "cho" would take the c as a further hex digit.
  const KeywordCase cases[] = {
      {"as", T_AS},
      {"AS", T_AS},
      {"at", T_STRING},
      {"use", T_USE},
      {"usE", T_USE},
      {"uses", T_STRING},
      {"echo", T_ECHO},
      {"ech0", T_STRING},
      {"elseif", T_ELSEIF},
      {"elsEif", T_ELSEIF},
      {"elseig", T_STRING},
      {"Abstract", T_ABSTRACT},
      {"abstracT", T_ABSTRACT},
      {"abstracts", T_STRING},
      {"Include_Once", T_INCLUDE_ONCE},
      {"include_oncE", T_INCLUDE_ONCE},
      {"includeXonce", T_STRING},
      {"__CLASS__", T_CLASS_C},
      {"__clasS_", T_STRING},
      {"__Halt_Compiler", T_HALT_COMPILER},
      {"__halt_compilers", T_STRING},
      {"_Halt_compiler_", T_STRING},
      {"namespace", T_NAMESPACE},
      {"namespacf", T_STRING},
      {"\xc3\xa9"
       "cho",
       T_STRING},
  };
  for (const auto& c : cases) EXPECT_EQ(KeywordKind(c.name), c.want) << c.name;
}

// Several kinds here depend on what follows the word. "yield from" becomes one token even across a
// newline, but only when from is a complete word, so "yield fromage" stays two tokens. The "(set)"
// forms allow blanks around set but no newline, and without the closing parenthesis the word is an
// ordinary public.
TEST(PhpCodeTokensTest, KeywordsAndNames) {
  const Case cases[] = {
      {"<?php ENUM Foo", "T_ENUM(ENUM) T_STRING(Foo)"},
      {"<?php enum Foo {}", "T_ENUM(enum) T_STRING(Foo) {({) }(})"},
      {"<?php enums", "T_STRING(enums)"},
      {"<?php Enum\\Foo", "T_NAME_QUALIFIED(Enum\\Foo)"},
      // enum is a keyword only before a name that is not extends/implements.
      {"<?php class Enum {}", "T_CLASS(class) T_STRING(Enum) {({) }(})"},
      {"<?php new Enum;", "T_NEW(new) T_STRING(Enum) ;(;)"},
      {"<?php Enum::from(1)",
       "T_STRING(Enum) T_PAAMAYIM_NEKUDOTAYIM(::) T_STRING(from) ((() "
       "T_LNUMBER(1) )())"},
      {"<?php enum extends", "T_STRING(enum) T_EXTENDS(extends)"},
      {"<?php enum implements", "T_STRING(enum) T_IMPLEMENTS(implements)"},
      // As in PHP the words are matched as a prefix, and only white space may
      // stand between.
      {"<?php enum extendsFoo", "T_STRING(enum) T_STRING(extendsFoo)"},
      {"<?php enum /* c */ Foo", "T_STRING(enum) T_STRING(Foo)"},
      {"<?php enum $x", "T_STRING(enum) T_VARIABLE($x)"},
      {"<?php enum\n  Suit", "T_ENUM(enum) T_STRING(Suit)"},
      // lazy is no keyword.
      {"<?php lazy LAZY lazyLoad", "T_STRING(lazy) T_STRING(LAZY) T_STRING(lazyLoad)"},
      {"<?php function lazy() {}", "T_FUNCTION(function) T_STRING(lazy) ((() )()) {({) }(})"},
      {"<?php f(lazy: 1)", "T_STRING(f) ((() T_STRING(lazy) :(:) T_LNUMBER(1) )())"},
      {"<?php die(1)", "T_EXIT(die) ((() T_LNUMBER(1) )())"},
      {"<?php yield from $g", "T_YIELD_FROM(yield from) T_VARIABLE($g)"},
      {"<?php yield\nfrom $g", "T_YIELD_FROM(yield\nfrom) T_VARIABLE($g)"},
      {"<?php yield fromage", "T_YIELD(yield) T_STRING(fromage)"},
      {"<?php yield", "T_YIELD(yield)"},
      {"<?php public(set) PUBLIC ( set )",
       "T_PUBLIC_SET(public(set)) T_PUBLIC_SET(PUBLIC ( set ))"},
      {"<?php private(set) protected(set)",
       "T_PRIVATE_SET(private(set)) T_PROTECTED_SET(protected(set))"},
      {"<?php public(get)", "T_PUBLIC(public) ((() T_STRING(get) )())"},
      {"<?php public(set", "T_PUBLIC(public) ((() T_STRING(set)"},
      {"<?php public(\nset)", "T_PUBLIC(public) ((() T_STRING(set) )())"},
      {"<?php classes class CLASS", "T_STRING(classes) T_CLASS(class) T_CLASS(CLASS)"},
      {"<?php __CLASS__ __dir__ __halt_compilerx",
       "T_CLASS_C(__CLASS__) T_DIR(__dir__) T_STRING(__halt_compilerx)"},
      {"<?php self parent true null from",
       "T_STRING(self) T_STRING(parent) T_STRING(true) T_STRING(null) T_STRING(from)"},
      {"<?php \\Foo\\Bar", "T_NAME_FULLY_QUALIFIED(\\Foo\\Bar)"},
      {"<?php \\ x", "T_NS_SEPARATOR(\\) T_STRING(x)"},
      {"<?php namespace\\Foo", "T_NAME_RELATIVE(namespace\\Foo)"},
      {"<?php NameSpace\\Foo\\Bar", "T_NAME_RELATIVE(NameSpace\\Foo\\Bar)"},
      {"<?php Foo\\ x", "T_STRING(Foo) T_NS_SEPARATOR(\\) T_STRING(x)"},
      {"<?php list\\x", "T_NAME_QUALIFIED(list\\x)"},
      {"<?php $ a $$a", "$($) T_STRING(a) $($) T_VARIABLE($a)"},
      {"<?php $\xc3\xa9t\xc3\xa9", "T_VARIABLE($\xc3\xa9t\xc3\xa9)"},
  };
  RunTable(cases, std::size(cases));
}

// Names are scanned sixteen bytes at a time where the text allows: long
// names, names that cross a block or end the text, and UTF-8 bytes in them.
TEST(PhpCodeTokensTest, LongAndUtf8Names) {
  // Forty bytes cover two full blocks and part of a third. In the other name fourteen letters
  // precede the two accented characters of two bytes each, which take offsets 14 to 17 and so lie
  // on both sides of offset 16.
  const std::string long_name(40, 'a');
  const std::string utf8 = "abcdefghijklmn\xc3\xa9\xc3\xa9xyz_09";
  const std::string texts[] = {
      "<?php " + long_name + " $" + long_name + ";",
      "<?php " + utf8 + "(" + utf8 + ")",
      "<?php " + long_name,  // runs to the end of the text
      "<?php $" + utf8,
  };
  EXPECT_EQ(KindsAndValues(texts[0]),
            "T_STRING(" + long_name + ") T_VARIABLE($" + long_name + ") ;(;)");
  EXPECT_EQ(KindsAndValues(texts[1]), "T_STRING(" + utf8 + ") ((() T_STRING(" + utf8 + ") )())");
  EXPECT_EQ(KindsAndValues(texts[2]), "T_STRING(" + long_name + ")");
  EXPECT_EQ(KindsAndValues(texts[3]), "T_VARIABLE($" + utf8 + ")");
  // Every byte that ends a name, right after sixteen name bytes.
  for (int b = 0; b < 128; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    // Bytes that belong to names would lengthen the name instead of ending it, so they are left
    // out.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      continue;
    }
    // The blanks leave sixteen more bytes after the ending byte, so the name does not stop near
    // the end of the text. For b = 0 the text holds a real NUL byte, which is kept because
    // std::string carries its length.
    std::string text = "<?php " + std::string(16, 'n') + static_cast<char>(c) + "                ";
    Lexer lx;
    auto tokens = testing::LexAll(lx, text);
    // Two tokens are the least there can be, the name and the end of input, as when the ending
    // byte is white space.
    ASSERT_GE(tokens.size(), 2u) << b;
    EXPECT_EQ(tokens[0]->Value, std::string(16, 'n')) << b;
  }
}

// The longest operator wins: "<<=" is one token, not "<<" and "=". The escape in "?\?=" changes
// nothing in the text but keeps the source from containing the trigraph for '#'. After "->" or
// "?->" words such as class and list are plain names, and white space or a comment in between does
// not end that.
TEST(PhpCodeTokensTest, Operators) {
  const Case cases[] = {
      {"<?php !== != <> %= && &= **= ** *= ++ += -- -= ... .= /= ::",
       "T_IS_NOT_IDENTICAL(!==) T_IS_NOT_EQUAL(!=) T_IS_NOT_EQUAL(<>) T_MOD_EQUAL(%=) "
       "T_BOOLEAN_AND(&&) T_AND_EQUAL(&=) T_POW_EQUAL(**=) T_POW(**) T_MUL_EQUAL(*=) T_INC(++) "
       "T_PLUS_EQUAL(+=) T_DEC(--) T_MINUS_EQUAL(-=) T_ELLIPSIS(...) T_CONCAT_EQUAL(.=) "
       "T_DIV_EQUAL(/=) T_PAAMAYIM_NEKUDOTAYIM(::)"},
      {"<?php <<= << <=> <= === == => >= >>= >> ?\?= ?\? ^= |= ||",
       "T_SL_EQUAL(<<=) T_SL(<<) T_SPACESHIP(<=>) T_IS_SMALLER_OR_EQUAL(<=) T_IS_IDENTICAL(===) "
       "T_IS_EQUAL(==) T_DOUBLE_ARROW(=>) T_IS_GREATER_OR_EQUAL(>=) T_SR_EQUAL(>>=) T_SR(>>) "
       "T_COALESCE_EQUAL(?\?=) T_COALESCE(?\?) T_XOR_EQUAL(^=) T_OR_EQUAL(|=) T_BOOLEAN_OR(||)"},
      {"<?php ! % ( ) * + , - . / : ; < = > ? [ ] ^ { | } ~ @",
       "!(!) %(%) ((() )()) *(*) +(+) ,(,) -(-) .(.) /(/) :(:) ;(;) <(<) =(=) >(>) ?(?) [([) ](]) "
       "^(^) {({) |(|) }(}) ~(~) @(@)"},
      {"<?php $a->b->c",
       "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_STRING(b) T_OBJECT_OPERATOR(->) "
       "T_STRING(c)"},
      {"<?php $a->class $a?->list",
       "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_STRING(class) T_VARIABLE($a) "
       "T_NULLSAFE_OBJECT_OPERATOR(?->) T_STRING(list)"},
      {"<?php $a-> /*c*/ b", "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_STRING(b)"},
      {"<?php $a->\n  b", "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_STRING(b)"},
      {"<?php $a->$b", "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_VARIABLE($b)"},
      {"<?php $a |> f(...)", "T_VARIABLE($a) T_PIPE(|>) T_STRING(f) ((() T_ELLIPSIS(...) )())"},
      {"<?php $a | $b", "T_VARIABLE($a) |(|) T_VARIABLE($b)"},
  };
  RunTable(cases, std::size(cases));
}

TEST(PhpCodeTokensTest, Ampersand) {
  const Case cases[] = {
      {"<?php &$x", "&(&) T_VARIABLE($x)"},
      {"<?php & ...$args", "&(&) T_ELLIPSIS(...) T_VARIABLE($args)"},
      {"<?php A&B $x", "T_STRING(A) T_AMPERSAND_TYPE(&) T_STRING(B) T_VARIABLE($x)"},
      {"<?php &  ", "T_AMPERSAND_TYPE(&)"},
      {"<?php &..", "T_AMPERSAND_TYPE(&) .(.) .(.)"},
      {"<?php &\n\t$x", "&(&) T_VARIABLE($x)"},
      // Comments between '&' and the variable are skipped too.
      {"<?php f(& /*c*/ $x)", "T_STRING(f) ((() &(&) T_VARIABLE($x) )())"},
      {"<?php f(& /** d */ ...$x)", "T_STRING(f) ((() &(&) T_ELLIPSIS(...) T_VARIABLE($x) )())"},
      {"<?php &// c\n$x", "&(&) T_VARIABLE($x)"},
      {"<?php &# c\n$x", "&(&) T_VARIABLE($x)"},
      {"<?php & /* open $x", "T_AMPERSAND_TYPE(&) /(/) *(*) T_STRING(open) T_VARIABLE($x)"},
      {"<?php &#[A] $x", "T_AMPERSAND_TYPE(&) T_ATTRIBUTE(#[) T_STRING(A) ](]) T_VARIABLE($x)"},
  };
  RunTable(cases, std::size(cases));
}

TEST(PhpCodeTokensTest, CommentsAndDocComments) {
  const Case cases[] = {
      {"<?php # a ?>b", ";(?>) T_INLINE_HTML(b)"},
      {"<?php /* x", "/(/) *(*) T_STRING(x)"},
      {"<?php /**/ /** x */ /***/ $a", "T_VARIABLE($a)"},
  };
  RunTable(cases, std::size(cases));

  Lexer lx;
  auto tokens = testing::LexAll(lx, "<?php /**/ /** x */ /***/ # h\n// s\r\n$a");
  ASSERT_EQ(tokens.size(), 2u);
  const TokenList& ff = tokens[0]->FreeFloating;
  ASSERT_EQ(ff.size(), 6u);
  const struct {
    ID kind;
    const char* value;
  } want[] = {{T_OPEN_TAG, "<?php"},    {T_COMMENT, "/**/"},  {T_DOC_COMMENT, "/** x */"},
              {T_DOC_COMMENT, "/***/"}, {T_COMMENT, "# h\n"}, {T_COMMENT, "// s\r\n"}};
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(ff[i]->ID, want[i].kind) << i;
    EXPECT_EQ(ff[i]->Value, want[i].value) << i;
  }
  EXPECT_EQ(ff[2]->Pos, (Position{1, 1, 11, 19}));

  // A comment at the end of the text rides on the end-of-input token.
  tokens = testing::LexAll(lx, "<?php $a; // end");
  ASSERT_EQ(tokens.back()->ID, 0);
  ASSERT_EQ(tokens.back()->FreeFloating.size(), 1u);
  EXPECT_EQ(tokens.back()->FreeFloating[0]->Value, "// end");
}

// A double-quoted text is one constant token as long as nothing in it starts an interpolation;
// "\$", braces without '$' and a '$' that no name follows do not. The two quotes differ when left
// open: a single quote is dropped and the rest is lexed as code, while a double quote becomes a
// token of its own with the text behind it as string content.
TEST(PhpCodeTokensTest, QuotedStrings) {
  const Case cases[] = {
      {"<?php 'a\\'b' \"c\\\"d\"",
       "T_CONSTANT_ENCAPSED_STRING('a\\'b') "
       "T_CONSTANT_ENCAPSED_STRING(\"c\\\"d\")"},
      {"<?php \"a \\$b\" \"a {b}\" \"$\" \"{ $\"",
       "T_CONSTANT_ENCAPSED_STRING(\"a \\$b\") T_CONSTANT_ENCAPSED_STRING(\"a {b}\") "
       "T_CONSTANT_ENCAPSED_STRING(\"$\") T_CONSTANT_ENCAPSED_STRING(\"{ $\")"},
      {"<?php 'abc", "T_STRING(abc)"},
      {"<?php 'a' 'b", "T_CONSTANT_ENCAPSED_STRING('a') T_STRING(b)"},
      {"<?php \"abc", "\"(\") T_ENCAPSED_AND_WHITESPACE(abc)"},
      {"<?php `ls`", "`(`) T_ENCAPSED_AND_WHITESPACE(ls) `(`)"},
  };
  RunTable(cases, std::size(cases));
}

// Once the ';' after "__halt_compiler()" is out, nothing further is lexed. The remaining bytes,
// leading blank included, ride on the end-of-input token as one T_HALT_COMPILER entry.
TEST(PhpCodeTokensTest, HaltCompiler) {
  Lexer lx;
  auto tokens = testing::LexAll(lx, "<?php __halt_compiler(); anything");
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0]->ID, T_HALT_COMPILER);
  EXPECT_EQ(tokens[3]->ID, ';');
  ASSERT_EQ(tokens[4]->ID, 0);
  ASSERT_EQ(tokens[4]->FreeFloating.size(), 1u);
  EXPECT_EQ(tokens[4]->FreeFloating[0]->ID, T_HALT_COMPILER);
  EXPECT_EQ(tokens[4]->FreeFloating[0]->Value, " anything");

  EXPECT_EQ(KindsAndValues("<?php __HALT_COMPILER ( ) ;"),
            "T_HALT_COMPILER(__HALT_COMPILER) ((() )()) ;(;)");
  // Without the parentheses the closing tag does not stop the scan, and the HTML behind it is
  // still cut.
  EXPECT_EQ(KindsAndValues("<?php __halt_compiler ?>x"),
            "T_HALT_COMPILER(__halt_compiler) ;(?>) T_INLINE_HTML(x)");
  // Here the scan has stopped at ';', so the tags and $a are part of the remaining data and give
  // no tokens.
  EXPECT_EQ(KindsAndValues("<?php __halt_compiler(); ?> <?php $a"),
            "T_HALT_COMPILER(__halt_compiler) ((() )()) ;(;)");
}

// Versions are written as major times ten plus minor. Rows come in pairs around the change: fn at
// 73 and 74, match at 79 and 80, readonly at 80 and 81. For readonly the kind holds even after
// "->", where class and list are plain names. Below 80 "#[" starts a line comment, which like
// others leaves "?>" alone.
TEST(PhpCodeTokensTest, VersionTable) {
  const Case cases[] = {
      {"<?php readonly fn #[A]", "T_READONLY(readonly) T_FN(fn) T_ATTRIBUTE(#[) T_STRING(A) ](])",
       0},
      {"<?php readonly", "T_STRING(readonly)", 80},
      {"<?php readonly READONLY ReadOnly",
       "T_READONLY(readonly) T_READONLY(READONLY) T_READONLY(ReadOnly)", 81},
      {"<?php $a->readonly", "T_VARIABLE($a) T_OBJECT_OPERATOR(->) T_READONLY(readonly)", 81},
      {"<?php fn", "T_FN(fn)", 74},
      {"<?php fn", "T_STRING(fn)", 73},
      {"<?php match", "T_MATCH(match)", 80},
      {"<?php match", "T_STRING(match)", 79},
      {"<?php $a?->b", "T_VARIABLE($a) ?(?) T_OBJECT_OPERATOR(->) T_STRING(b)", 74},
      {"<?php $a?->b", "T_VARIABLE($a) T_NULLSAFE_OBJECT_OPERATOR(?->) T_STRING(b)", 80},
      {"<?php #[Attr]\n$x", "T_VARIABLE($x)", 74},
      {"<?php #[Attr] ?>x", ";(?>) T_INLINE_HTML(x)", 74},
  };
  RunTable(cases, std::size(cases));
}

// The three bytes of "?->" start at offset 8 and are shared out as 8 to 9 for '?' and 9 to 11 for
// "->". The second half must report its own position and carries no free-floating entries.
TEST(PhpCodeTokensTest, NullsafeSplitBelow80KeepsPositions) {
  Lexer lx;
  auto tokens = testing::LexAll(lx, "<?php $a?->b", 74);
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[1]->Pos, (Position{1, 1, 8, 9}));
  EXPECT_EQ(tokens[2]->Pos, (Position{1, 1, 9, 11}));
  EXPECT_EQ(tokens[2]->GetPosition(), &tokens[2]->Pos);
  EXPECT_TRUE(tokens[2]->FreeFloating.empty());
}

// Below 8.0 "#[" is a line comment. The comments before it and the comment
// itself move to the next token, so a doc comment above an attribute line
// is not lost.
TEST(PhpCodeTokensTest, AttributeLineBelow80KeepsItsComments) {
  Lexer lx;
  auto tokens = testing::LexAll(lx, "<?php\n/** doc */\n#[Attr]\nfunction f() {}", 74);
  ASSERT_GE(tokens.size(), 1u);
  const Token& fn = *tokens[0];
  EXPECT_EQ(fn.ID, T_FUNCTION);
  ASSERT_EQ(fn.FreeFloating.size(), 3u);
  EXPECT_EQ(fn.FreeFloating[0]->ID, T_OPEN_TAG);
  EXPECT_EQ(fn.FreeFloating[1]->ID, T_DOC_COMMENT);
  EXPECT_EQ(fn.FreeFloating[1]->Value, "/** doc */");
  EXPECT_EQ(fn.FreeFloating[2]->ID, T_COMMENT);
  EXPECT_EQ(fn.FreeFloating[2]->Value, "#[Attr]");
  // The tag line takes 6 bytes and the doc comment with its newline 11, so "#[Attr]" covers 17 to
  // 24. The newline is not part of it, unlike in "# h\n" above.
  EXPECT_EQ(fn.FreeFloating[2]->Pos, (Position{3, 3, 17, 24}));

  // Two attribute lines in a row keep both, in order.
  tokens = testing::LexAll(lx, "<?php #[A]\n#[B]\n$x", 74);
  ASSERT_EQ(tokens[0]->ID, T_VARIABLE);
  ASSERT_EQ(tokens[0]->FreeFloating.size(), 3u);
  EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, "#[A]");
  EXPECT_EQ(tokens[0]->FreeFloating[2]->Value, "#[B]");

  // An attribute line at the end of the text rides on the end-of-input token.
  tokens = testing::LexAll(lx, "<?php #[A]", 74);
  // The end-of-input token is the only one; its two entries are the opening tag and the attribute
  // line.
  ASSERT_EQ(tokens.size(), 1u);
  ASSERT_EQ(tokens[0]->ID, 0);
  ASSERT_EQ(tokens[0]->FreeFloating.size(), 2u);
  EXPECT_EQ(tokens[0]->FreeFloating[1]->Value, "#[A]");
}

TEST(PhpCodeTokensTest, BadBytesAreReportedAndSkipped) {
  Lexer lx;
  std::vector<ParseError> errors;
  auto tokens = testing::LexAll(lx, std::string_view("<?php \x01$a\r$b", 12), 0, false, &errors);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0]->ID, T_VARIABLE);
  EXPECT_EQ(tokens[1]->ID, T_VARIABLE);
  EXPECT_EQ(tokens[1]->Pos.StartLine, 2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Position, (Position{1, 1, 6, 7}));
  EXPECT_NE(errors[0].Message.find("(code: 1)"), std::string::npos);

  errors.clear();
  // An unclosed single quote is reported the same way: the error covers the quote alone, not the
  // text up to the end.
  tokens = testing::LexAll(lx, "<?php 'abc", 0, false, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Position, (Position{1, 1, 6, 7}));

  // Without a callback the errors are silent.
  std::string junk = "<?php ";
  // The range also contains tab, newline and carriage return. Finding $a right before the end of
  // input shows that the scan got through all of these bytes.
  for (int b = 1; b < 32; ++b) junk += static_cast<char>(b);
  junk += "\x7f$a";
  tokens = testing::LexAll(lx, junk);
  EXPECT_EQ(tokens.back()->ID, 0);
  EXPECT_EQ(tokens[tokens.size() - 2]->ID, T_VARIABLE);
}

}  // namespace
}  // namespace phpq::lexer
