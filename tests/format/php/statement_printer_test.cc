// The statement and declaration printers through the whole formatter core:
// PHP in, text out, under the server's default layout with a few keys laid
// over it.
#include "format/php/statement_printer.h"

#include <gtest/gtest.h>

#include <string>

#include "core_format.h"
#include "expr_test_support.h"
#include "format/formatconfig/formatting_config.h"
#include "format/php/brace_writers.h"
#include "format/php/format_state.h"

namespace phpq::format::php {
namespace {

// The server defaults with `layout` (a JSON object's members) over them.
FormatOptions Layout(const char* layout) {
  FormatOptions o = ServerDefaultFormatOptions();
  // A null or empty layout keeps the server defaults and parses nothing.
  if (layout != nullptr && *layout != '\0') {
    auto config = ParseFormattingConfig(std::string("{\"layout\":{") + layout + "}}");
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // The test fails here but goes on, which is why the next line asks again whether there is a
    // config.
    EXPECT_TRUE(config.has_value()) << layout;
    // The options are replaced as a whole, not merged key by key: a key the case leaves out takes
    // the value the parsed layout holds for it, not one from the options set above.
    if (config.has_value() && config->layout) o = ToFormatterLayout(*config->layout);
  }
  // Runs on both paths, after the replacement, so defaults and parsed layouts are normalized
  // alike.
  NormalizeFormatOptions(o);
  return o;
}

std::string Format(const std::string& text, const FormatOptions& options,
                   std::string_view unit = "    ") {
  const CoreFormatted out = CoreFormatWith(text, options, unit);
  // A text that does not parse fails the calling test, with the input shown, but its output is
  // still returned and compared.
  EXPECT_TRUE(out.parsed) << text;
  return out.text;
}

// One row of either table. `layout` is the inside of a JSON object, without its braces, and null
// stands for the defaults. `name` becomes part of the test's name, so it has to be made of
// letters, digits and underscores and be unique within its table.
struct Case {
  const char* name;
  const char* code;  // after "<?php\n"
  const char* want;  // after "<?php\n"
  const char* layout = nullptr;
};

// Holds no state: it gives both tables the same test body, and each is instantiated under its own
// prefix.
class StatementTable : public ::testing::TestWithParam<Case> {};

// The opening tag and its line end are put before both code and want, so each statement starts on
// a line of its own. Cases for a statement on the tag's own line belong in
// StatementsAfterTheOpeningTagTakeNoIndentation.
TEST_P(StatementTable, PrintsTheStatement) {
  const Case& c = GetParam();
  const FormatOptions options = Layout(c.layout);
  const std::string got = Format(std::string("<?php\n") + c.code, options);
  EXPECT_EQ(got, std::string("<?php\n") + c.want) << c.code;
  // What the printers write prints the same again.
  EXPECT_EQ(Format(got, options), got) << c.code;
}

// The echo rows show the rule for lists: a line break between items is kept and the next item goes
// one level deeper than the statement, so inside a function `echo` stands at 4 and `$b` at 8. With
// a single item there is nothing to break and the line is joined. A comment between the parts, a
// `use` and a braced `declare` come out as they were written.
const Case kStatements[] = {
    {"return_alone", "return  ;\n", "return;\n"},
    {"return_value", "return   $x+1;\n", "return $x + 1;\n"},
    {"return_comment_kept", "return /* c */ $x;\n", "return /* c */ $x;\n"},
    {"echo_two_lines", "echo $a,\n$b;\n", "echo $a,\n    $b;\n"},
    {"echo_one_line", "echo $a ,   $b;\n", "echo $a, $b;\n"},
    {"echo_single_never_broken", "echo\n  $a;\n", "echo $a;\n"},
    {"echo_in_function_broken", "function f() {\necho $a,\n$b;\n}\n",
     "function f()\n{\n    echo $a,\n        $b;\n}\n"},
    {"static_items", "static $a=1,$b;\n", "static $a = 1, $b;\n"},
    {"unset_list", "unset( $a['x'] ,$b );\n", "unset($a['x'], $b);\n"},
    {"global_list", "global $a ,$b;\n", "global $a, $b;\n"},
    {"break_and_continue", "function f() {\nbreak   2;\ncontinue ;\n}\n",
     "function f()\n{\n    break 2;\n    continue;\n}\n"},
    {"throw_value", "throw   new E();\n", "throw new E();\n"},
    {"goto_and_label", "goto  end;\nend  :\n", "goto end;\nend:\n"},
    {"declare_gains_semicolon", "declare(strict_types=1) ?>\n", "declare(strict_types=1); ?>\n"},
    {"declare_block_kept", "declare(ticks=1) { f(); }\n", "declare(ticks=1) { f(); }\n"},
    {"const_items", "const A=1,B = 2;\n", "const A = 1, B = 2;\n"},
    {"class_constants", "class A {\nfinal public const int X=1, Y = 2;\n}\n",
     "class A\n{\n    final public const int X = 1, Y = 2;\n}\n"},
    {"block_indented", "function f() {\n{ $a; }\n}\n",
     "function f()\n{\n    {\n        $a;\n    }\n}\n"},
    {"do_block_same_line", "do { $i++; } while ($i<3);\n", "do {\n    $i++;\n} while ($i < 3);\n"},
    {"do_block_new_line", "do { $i++; } while ($i);\n", "do\n{\n    $i++;\n}\nwhile ($i);\n",
     "\"controlFlowBracePosition\":\"new-line\""},
    {"do_statement_same_line", "do $i++; while ($i);\n", "do\n    $i++;\nwhile ($i);\n"},
    {"do_statement_new_line", "do $i++; while ($i);\n", "do\n    $i++;\nwhile ($i);\n",
     "\"controlFlowBracePosition\":\"new-line\""},
    {"use_byte_for_byte", "use   A\\{B,   C as D};\n", "use   A\\{B,   C as D};\n"},
    {"comment_between_parts_kept", "global $a, /* b */ $b;\n", "global $a, /* b */ $b;\n"},
};
// Without this generator the cases would be numbered, and adding a row in the middle would rename
// those after it.
INSTANTIATE_TEST_SUITE_P(Cases, StatementTable, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return std::string(info.param.name); });

// Broken parameters win over the new-line default and keep `) {` together, while a class header
// over several lines still gets its brace on a new line. Empty try and catch bodies stay `{}`
// under the defaults, where an empty function body is opened over two lines. With
// tryCatchBracePosition at new-line, the `catch` keyword moves to its own line as well, though
// catchFinallyOnNewLine is not set. Under preserve, an empty body whose brace had its own line is
// still opened up: `{}` becomes a brace on each of two lines.
const Case kBraces[] = {
    // Class-likes follow classBracePosition alone, functions and methods
    // functionBracePosition alone.
    {"defaults", "class A { function f() { g(); } }\n",
     "class A\n{\n    function f()\n    {\n        g();\n    }\n}\n"},
    {"class_same_function_new", "class A { function f() { g(); } }\n",
     "class A {\n    function f()\n    {\n        g();\n    }\n}\n",
     "\"classBracePosition\":\"same-line\",\"functionBracePosition\":\"new-line\""},
    {"class_new_function_same", "class A { function f() { g(); } }\n",
     "class A\n{\n    function f() {\n        g();\n    }\n}\n",
     "\"classBracePosition\":\"new-line\",\"functionBracePosition\":\"same-line\""},
    {"preserve_both_ways", "class A\n{\n    function f() { g(); }\n}\n",
     "class A\n{\n    function f() {\n        g();\n    }\n}\n",
     "\"classBracePosition\":\"preserve\",\"functionBracePosition\":\"preserve\""},
    {"preserve_same_line_class", "class A {\n    function f()\n    {\n        g();\n    }\n}\n",
     "class A {\n    function f()\n    {\n        g();\n    }\n}\n",
     "\"classBracePosition\":\"preserve\",\"functionBracePosition\":\"preserve\""},
    {"broken_parameters_keep_brace", "function f(\n$a,\n$b\n) { g(); }\n",
     "function f(\n    $a,\n    $b\n) {\n    g();\n}\n"},
    {"multi_line_class_header", "final class A extends B implements\n    C,\n    D {\n}\n",
     "final class A extends B implements\n    C,\n    D\n{\n}\n"},
    {"interface_trait_enum", "interface I {}\ntrait T {}\nenum E: string { case A = 'a'; }\n",
     "interface I\n{\n}\ntrait T\n{\n}\nenum E: string\n{\n    case A = 'a';\n}\n"},
    {"abstract_method", "abstract class A {\nabstract protected function f( $a ) : int ;\n}\n",
     "abstract class A\n{\n    abstract protected function f($a): int;\n}\n"},
    {"namespace_braced_new_line", "namespace A { f(); }\n", "namespace A\n{\n    f();\n}\n"},
    {"namespace_braced_same_line", "namespace A { f(); }\n", "namespace A {\n    f();\n}\n",
     "\"namespaceBracePosition\":\"same-line\""},
    {"namespace_statement", "namespace   A\\B;\n", "namespace   A\\B;\n"},
    // Empty bodies follow emptyBodyPosition.
    {"empty_body_new_line", "function f() {}\n", "function f()\n{\n}\n"},
    {"empty_body_same_line", "function f() {}\n", "function f() {}\n",
     "\"emptyBodyPosition\":\"same-line\""},
    {"empty_body_preserve_same", "function f() {}\n", "function f() {}\n",
     "\"emptyBodyPosition\":\"preserve\""},
    {"empty_body_preserve_own_line", "function f()\n{}\n", "function f()\n{\n}\n",
     "\"emptyBodyPosition\":\"preserve\""},
    {"empty_method_indented", "class A { function f() {} }\n",
     "class A\n{\n    function f()\n    {\n    }\n}\n"},
    // try, catch and finally.
    {"try_empty_bodies", "try {} catch (A|B $e) {}\n", "try {} catch (A|B $e) {}\n"},
    {"try_comment_in_empty_body", "try { /* later */ } catch (A $e) {}\n",
     "try {\n    /* later */\n} catch (A $e) {}\n"},
    {"try_catch_finally", "try { f(); } catch (A $e) { g(); } finally { h(); }\n",
     "try {\n    f();\n} catch (A $e) {\n    g();\n} finally {\n    h();\n}\n"},
    {"catch_on_new_line", "try { f(); } catch (A $e) { g(); } finally { h(); }\n",
     "try {\n    f();\n}\ncatch (A $e) {\n    g();\n}\nfinally {\n    h();\n}\n",
     "\"catchFinallyOnNewLine\":true"},
    {"try_new_line", "try { f(); } catch (A) {}\n", "try\n{\n    f();\n}\ncatch (A)\n{}\n",
     "\"tryCatchBracePosition\":\"new-line\""},
    {"all_same_line", "class A { function f() {} }\ntry { f(); } catch (A $e) { }\n",
     "class A {\n    function f() {}\n}\ntry {\n    f();\n} catch (A $e) {}\n",
     "\"classBracePosition\":\"same-line\",\"functionBracePosition\":\"same-line\","
     "\"emptyBodyPosition\":\"same-line\",\"tryCatchBracePosition\":\"same-line\""},
    // Anonymous classes: one level deeper than the line `new class` is on.
    {"anonymous_class_in_indented_call",
     "function f() {\nreturn g(new class { function h() { return 1; } });\n}\n",
     "function f()\n{\n    return g(new class\n    {\n        function h()\n        {\n"
     "            return 1;\n        }\n    });\n}\n"},
    {"anonymous_class_same_line", "$o = new class($a) extends B { public $x; };\n",
     "$o = new class($a) extends B {\n    public $x;\n};\n",
     "\"classBracePosition\":\"same-line\""},
    // Nothing is lost where a comment stands between rebuilt parts.
    {"function_comment_before_brace", "function f() // c\n{ g(); }\n",
     "function f() // c\n{ g(); }\n"},
    {"catch_comment_before_keyword", "try { f(); }\n// c\ncatch (A $e) {}\n",
     "try { f(); }\n// c\ncatch (A $e) {}\n"},
};
// The prefix keeps these cases apart from the first table, so a name may occur in both.
INSTANTIATE_TEST_SUITE_P(Braces, StatementTable, ::testing::ValuesIn(kBraces),
                         [](const auto& info) { return std::string(info.param.name); });

// After an opening tag on the same line, the statement continues that line:
// break, continue and expression statements alike.
TEST(StatementPrinterTest, StatementsAfterTheOpeningTagTakeNoIndentation) {
  // At the top level the indentation is empty, so the three one-statement cases show that the line
  // goes on. The nested case shows the indentation: a flag still set inside the body would cost
  // `continue;` its four spaces.
  const FormatOptions o = Layout(nullptr);
  EXPECT_EQ(Format("<?php continue;\n", o), "<?php continue;\n");
  EXPECT_EQ(Format("<?php break;\n", o), "<?php break;\n");
  EXPECT_EQ(Format("<?php f();\n", o), "<?php f();\n");
  // The flag is used up: the statement after it is indented as usual.
  EXPECT_EQ(Format("<?php function f() { continue; g(); }\n", o),
            "<?php function f()\n{\n    continue;\n    g();\n}\n");
}

// The fallback keeps statements whole where the tree lacks what a printer
// needs; statements nested past the limit are copied as written.
TEST(StatementPrinterTest, AStatementWithoutAPositionWritesNothing) {
  const std::string source = "<?php\n";
  FormatState state(source, "    ", Layout(nullptr));
  // A null node stands in for the statement without a position. The call has to return with the
  // buffer untouched.
  PrintStatement(state, source, nullptr);
  EXPECT_EQ(state.CodeBuffer->Len(), 0u);
}

TEST(StatementPrinterTest, TabsIndentBodies) {
  // The unit is repeated once per level: the method's braces stand at one tab and `g();`, two
  // levels down, at two.
  EXPECT_EQ(Format("<?php\nclass A { function f() { g(); } }\n", Layout(nullptr), "\t"),
            "<?php\nclass A\n{\n\tfunction f()\n\t{\n\t\tg();\n\t}\n}\n");
}

// Each brace option × value × the source's brace on the header line or on
// its own: the brace starts its own line for "new-line", stays for
// "same-line", and follows the source for "preserve", each declaration by
// its own option alone.
TEST(StatementPrinterTest, BraceMatrix) {
  // Three values for four options and two sources make 162 documents, and each is formatted twice.
  const char* values[] = {"same-line", "new-line", "preserve"};
  // The flag moves four braces together: namespace, class, function and try. The catch brace stays
  // on its header line in both sources and is not checked. No line is indented, so the indentation
  // in the output comes from the printer.
  const auto source = [](bool own) {
    const std::string b = own ? "\n{" : " {";
    return "<?php\nnamespace N" + b + "\nclass A" + b + "\nfunction f()" + b + "\ng();\n}\n}\ntry" +
           b + "\ng();\n} catch (E $e) {\ng();\n}\n}\n";
  };
  // Whether the output puts the brace after `header` on a line of its own.
  const auto brace_own_line = [](const std::string& out, const std::string& header) {
    // Takes the first place the header occurs, so a header must not turn up earlier in the output
    // as part of something else.
    const size_t at = out.find(header);
    EXPECT_NE(at, std::string::npos) << header;
    const size_t eol = out.find('\n', at);
    const std::string line = out.substr(at, eol - at);
    if (line.size() >= 2 && line.substr(line.size() - 2) == " {") return false;
    // A header line without " {" at its end is not enough: the next line has to start with the
    // brace, so a brace that went elsewhere is reported here and not taken for a new line.
    const size_t next = out.find_first_not_of(" \t", eol + 1);
    EXPECT_EQ(out[next], '{') << header << " in\n" << out;
    return true;
  };
  for (bool own : {false, true}) {
    for (const char* cls : values) {
      for (const char* fn : values) {
        for (const char* ns : values) {
          for (const char* tr : values) {
            // The four fields are set after Layout has normalized the options, so they do not go
            // through that step.
            FormatOptions o = Layout(nullptr);
            o.classBracePosition = cls;
            o.functionBracePosition = fn;
            o.namespaceBracePosition = ns;
            o.tryCatchBracePosition = tr;
            const std::string out = Format(source(own), o);
            // Under preserve the answer is the source's own layout; otherwise the value alone
            // decides, and the source must make no difference.
            const auto want = [&](const char* value) {
              const std::string v = value;
              return v == "preserve" ? own : v == "new-line";
            };
            // The same checks run for each combination, so a failure has to say which one it was.
            const std::string where = std::string(cls) + "/" + fn + "/" + ns + "/" + tr +
                                      (own ? " own line" : " header line");
            EXPECT_EQ(brace_own_line(out, "namespace N"), want(ns)) << where;
            EXPECT_EQ(brace_own_line(out, "class A"), want(cls)) << where;
            EXPECT_EQ(brace_own_line(out, "function f()"), want(fn)) << where;
            EXPECT_EQ(brace_own_line(out, "try"), want(tr)) << where;
            // Under preserve the second pass reads its brace positions from the first output, so a
            // brace that was moved there would show up as a change here.
            EXPECT_EQ(Format(out, o), out) << where;
          }
        }
      }
    }
  }
}

// Statements nested past the limit are copied as written, not descended
// into: nothing is lost and nothing overflows.
TEST(StatementPrinterTest, DeepNestingIsCopied) {
  // The statements nest 5000 deep, and so does their tree. Code that walks it by recursion needs
  // stack to match, so the whole body runs inside the helper, parsing included.
  test::RunOnLargeStack([] {
    const int n = 5000;
    std::string text = "<?php\n";
    // Each `do` takes the next one as its body, and the `while` parts close them from the inside
    // out: for two levels the text is `do do f(); while ($a); while ($a);`.
    for (int i = 0; i < n; ++i) text += "do ";
    text += "f();";
    for (int i = 0; i < n; ++i) text += " while ($a);";
    text += "\n";
    const CoreFormatted out = CoreFormatWith(text, Layout(nullptr));
    // Legal here because the lambda returns nothing. It leaves the lambda at once, since the
    // counts below say nothing about a text that did not parse.
    ASSERT_TRUE(out.parsed);
    EXPECT_NE(out.text.find("f();"), std::string::npos);
    // Counts the loops instead of comparing the text, so the test does not depend on the depth at
    // which copying begins. One `while` per level shows that none was dropped or written twice.
    size_t whiles = 0;
    for (size_t at = out.text.find("while"); at != std::string::npos;
         at = out.text.find("while", at + 1)) {
      ++whiles;
    }
    EXPECT_EQ(whiles, static_cast<size_t>(n));
  });
}

TEST(BraceWritersTest, Table) {
  const std::string source = "f()\n  {} g() {}";
  struct Case {
    const char* value;
    int64_t brace;
    const char* break_text;
    const char* body;
  };
  // The option decides first, and the source is looked at for preserve alone: a line end stands
  // right before offset 6 and none before 14. A value that is not known, such as "other", acts
  // like new-line.
  for (const Case& c :
       {Case{"new-line", 6, "\n    ", "{\n    }"}, Case{"new-line", 14, "\n    ", "{\n    }"},
        Case{"same-line", 6, " ", "{}"}, Case{"preserve", 6, "\n    ", "{\n    }"},
        Case{"preserve", 14, " ", "{}"}, Case{"other", 14, "\n    ", "{\n    }"}}) {
    FormatOptions o = Layout(nullptr);
    o.emptyBodyPosition = c.value;
    FormatState state(source, "    ", o);
    // One level of four spaces, which shows in the break before the body and again before its
    // closing brace.
    state.IndentLevel = 1;
    WriteEmptyBodyBreak(state, c.brace);
    EXPECT_EQ(state.CodeBuffer->String(), c.break_text) << c.value << c.brace;
    // Empties the buffer so that the next check sees what WriteEmptyBody writes and not the break
    // before it. In a printer the two follow each other: new-line gives "\n    {\n    }" and
    // same-line gives " {}".
    state.CodeBuffer->Truncate(0);
    WriteEmptyBody(state, c.brace);
    EXPECT_EQ(state.CodeBuffer->String(), c.body) << c.value << c.brace;
  }
  // Returns the run of white space that ends right before the offset, here bytes 3 to 5. At the
  // start of the text, or past its end, the run is empty.
  EXPECT_EQ(WhiteSpaceBefore(source, 6), "\n  ");
  EXPECT_EQ(WhiteSpaceBefore(source, 0), "");
  EXPECT_EQ(WhiteSpaceBefore(source, 999), "");
  // The white space from the source matters for preserve alone, where "\r" counts as a line end
  // like "\n". An empty option value breaks the line as new-line does.
  for (const char* value : {"preserve", "same-line", "new-line", ""}) {
    for (const char* ws : {" ", "\n", "\r"}) {
      FormatState state(source, "    ", Layout(nullptr));
      // The indentation comes from the last argument and not from the state, whose level has not
      // been raised here: the break is followed by those two spaces.
      WriteBraceBreak(state, value, ws, "  ");
      const bool breaks = std::string(value) == "preserve" ? std::string(ws) != " "
                                                           : std::string(value) != "same-line";
      EXPECT_EQ(state.CodeBuffer->String(), breaks ? "\n  " : " ") << value << ws;
    }
  }
}

}  // namespace
}  // namespace phpq::format::php
