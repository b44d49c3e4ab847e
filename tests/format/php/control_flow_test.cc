// The control-flow and property printers through the whole formatter core:
// PHP in, text out, under the normalised defaults with a few options set.
#include "format/php/control_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "annotations.h"
#include "ast/nodes.h"
#include "core_format.h"
#include "format/php/format_state.h"
#include "format/php/loops.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

using Tweak = std::function<void(FormatOptions&)>;

// The tweak runs after normalising, so a value it clears or misspells reaches the printers that
// way. An empty tweak leaves the normalised defaults.
FormatOptions Options(const Tweak& tweak = nullptr) {
  FormatOptions o;
  NormalizeFormatOptions(o);
  if (tweak) tweak(o);
  return o;
}

// The tweak keeps the pointer, not a copy of the text, so value has to outlive it, as a string
// literal does.
Tweak AllSyntax(const char* value) {
  return [value](FormatOptions& o) {
    o.ifSyntax = o.foreachSyntax = o.forSyntax = o.whileSyntax = o.switchSyntax = value;
  };
}

// A parse failure is recorded without ending the test; the comparison in the caller still runs on
// whatever text came back.
std::string Format(const std::string& text, const FormatOptions& options) {
  const CoreFormatted out = CoreFormatWith(text, options, "    ");
  EXPECT_TRUE(out.parsed) << text;
  return out.text;
}

// The name becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores, and it must be unique within its table.
struct Case {
  const char* name;
  const char* code;  // after "<?php\n"
  const char* want;  // after "<?php\n"
  Tweak tweak = nullptr;
};

class ControlFlowTable : public ::testing::TestWithParam<Case> {};

TEST_P(ControlFlowTable, PrintsTheStatement) {
  const Case& c = GetParam();
  const FormatOptions options = Options(c.tweak);
  const std::string got = Format(std::string("<?php\n") + c.code, options);
  EXPECT_EQ(got, std::string("<?php\n") + c.want) << c.code;
  // The printed text must be a fixed point: formatting it again under the same options changes
  // nothing. A new row's want therefore has to be text the formatter would leave alone.
  EXPECT_EQ(Format(got, options), got) << "formats again differently: " << c.code;
}

// Works for the options held as strings, chosen by member pointer; options of other types get a
// lambda in their row.
Tweak Set(std::string FormatOptions::*field, const char* value) {
  return [field, value](FormatOptions& o) { o.*field = value; };
}

// A body without braces gains them, and "else if" becomes an else block with an if inside, one
// level deeper. After a "// done" comment the else has to start a new line, or it would become
// part of the comment. The syntax values match exactly: "Force-Braces" and "alternative" are not
// recognised, and the statement keeps the syntax it was written in.
const Case kBodies[] = {
    {"braced_body_kept", "if ($a)   {  foo();  }\n", "if ($a) {\n    foo();\n}\n"},
    {"one_line_body_on_header_line_gets_braces", "if ($a) foo();\n", "if ($a) {\n    foo();\n}\n"},
    {"one_line_body_on_next_line_gets_braces", "while ($a)\n    $a--;\n",
     "while ($a) {\n    $a--;\n}\n"},
    {"closure_body_counts_as_braced", "if ($a) f(function () {\n    g();\n});\n",
     "if ($a) {\n    f(function () {\n        g();\n    });\n}\n"},
    {"else_if_gets_new_braces", "if ($a) {\n    x();\n} else if ($b) {\n    y();\n}\n",
     "if ($a) {\n    x();\n} else {\n    if ($b) {\n        y();\n    }\n}\n"},
    {"else_on_new_line", "if ($a) {\n    x();\n} elseif ($b) {\n    y();\n} else {\n    z();\n}\n",
     "if ($a) {\n    x();\n}\nelseif ($b) {\n    y();\n}\nelse {\n    z();\n}\n",
     [](FormatOptions& o) { o.elseOnNewLine = true; }},
    {"comment_after_brace_moves_else_down", "if ($a) {\n    x();\n} // done\nelse {\n    y();\n}\n",
     "if ($a) {\n    x();\n} // done\nelse {\n    y();\n}\n"},
    {"first_block_comment_after_brace",
     "if ($a) {\n    x();\n} /* a */ /* b */ else {\n    y();\n}\n",
     "if ($a) {\n    x();\n} /* a */\nelse {\n    y();\n}\n"},
    // A comment on a line of its own before the clause keyword stays, at
    // the if's indentation, and the keyword starts the next line.
    {"own_line_comment_before_else",
     "if ($a) {\n    x();\n}\n  // other case\nelse {\n    y();\n}\n",
     "if ($a) {\n    x();\n}\n// other case\nelse {\n    y();\n}\n"},
    {"alternative_to_braces_two_statements", "if ($a):\n    x();\n    y();\nendif;\n",
     "if ($a) {\n    x();\n    y();\n}\n", Set(&FormatOptions::ifSyntax, "force-braces")},
    {"alternative_to_braces_keeps_comments", "if ($a): // why\n    x();\nendif;\n",
     "if ($a) {\n    // why\n    x();\n}\n", Set(&FormatOptions::ifSyntax, "force-braces")},
    {"braces_to_alternative",
     "if ($a) {\n    x();\n} elseif ($b) {\n    y();\n} else {\n    z();\n}\n",
     "if ($a):\n    x();\nelseif ($b):\n    y();\nelse:\n    z();\nendif;\n",
     Set(&FormatOptions::ifSyntax, "force-alternative")},
    {"option_in_other_case_preserves", "if ($a):\n    x();\nendif;\n",
     "if ($a):\n    x();\nendif;\n", Set(&FormatOptions::ifSyntax, "Force-Braces")},
    {"unknown_option_preserves", "if ($a) {\n    x();\n}\n", "if ($a) {\n    x();\n}\n",
     Set(&FormatOptions::ifSyntax, "alternative")},
    {"loop_after_open_tag_stays_on_its_line", "foreach ($a as $b) {\n    x();\n}\n",
     "foreach ($a as $b) {\n    x();\n}\n"},
};
INSTANTIATE_TEST_SUITE_P(Bodies, ControlFlowTable, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

// A condition that spans lines gets its parentheses on lines of their own, and a string with a
// line break in it is enough for that; the string's second line is not indented, since that would
// change its value. A comment inside the header makes the statement come out as written, which is
// why those rows keep a body indented by two blanks.
const Case kHeaders[] = {
    {"foreach_key_and_reference", "foreach ($list   as  $k=>&$v) { $v++; }\n",
     "foreach ($list as $k => &$v) {\n    $v++;\n}\n"},
    {"endless_for", "for ( ; ; ) { break; }\n", "for (;;) {\n    break;\n}\n"},
    {"for_lists", "for ($i=0,$j=1;$i<3;$i++,$j--) {}\n",
     "for ($i=0, $j=1; $i<3; $i++, $j--) {\n}\n"},
    {"multi_line_condition",
     "if ($aaaaaaaaaaaa && $bbbbbbbbbbbbbbbb\n    && $cccccccccccccccc) {\n    x();\n}\n",
     "if (\n    $aaaaaaaaaaaa && $bbbbbbbbbbbbbbbb\n    && $cccccccccccccccc\n) {\n    x();\n}\n"},
    {"multi_line_string_in_condition_keeps_its_bytes", "if ($a == 'one\n  two') {\n    x();\n}\n",
     "if (\n    $a == 'one\n  two'\n) {\n    x();\n}\n"},
    {"comment_in_foreach_header_copied", "foreach ($a as /* k */ $v) {\n  x();\n}\n",
     "foreach ($a as /* k */ $v) {\n  x();\n}\n"},
    {"comment_between_for_parts_copied", "for ($i = 0; /* none */; $i++) {\n  x();\n}\n",
     "for ($i = 0; /* none */; $i++) {\n  x();\n}\n"},
    {"comment_before_condition_copied", "while (/* c */ $a) {\n  x();\n}\n",
     "while (/* c */ $a) {\n  x();\n}\n"},
};
INSTANTIATE_TEST_SUITE_P(Headers, ControlFlowTable, ::testing::ValuesIn(kHeaders),
                         [](const auto& info) { return std::string(info.param.name); });

// Labels are indented both by default and when the option has no value; only false puts them level
// with the switch. Under "preserve" a switch brace on its own line moves up to the header, unlike
// the brace of an if in BracePositions. A comment on the brace's line keeps even the tabs and the
// blanks inside the parentheses, whereas one on a line of its own is indented with the labels.
const Case kSwitches[] = {
    {"labels_indented_by_default", "switch ($a) {\ncase 1:\nfoo();\nbreak;\ndefault:\nbar();\n}\n",
     "switch ($a) {\n    case 1:\n        foo();\n        break;\n    default:\n        "
     "bar();\n}\n"},
    {"labels_at_switch_indentation",
     "switch ($a) {\ncase 1:\nfoo();\nbreak;\ndefault:\nbar();\n}\n",
     "switch ($a) {\ncase 1:\n    foo();\n    break;\ndefault:\n    bar();\n}\n",
     [](FormatOptions& o) { o.indentSwitchCase = false; }},
    {"labels_indented_when_absent", "switch ($a) {\ncase 1:\nfoo();\n}\n",
     "switch ($a) {\n    case 1:\n        foo();\n}\n",
     [](FormatOptions& o) { o.indentSwitchCase.reset(); }},
    {"semicolon_label_gets_colon", "switch ($a) {\n    case 1;\n        foo();\n}\n",
     "switch ($a) {\n    case 1:\n        foo();\n}\n"},
    {"default_in_the_middle_keeps_its_own_stretch",
     "switch ($a) {\n    case 1:\n        x();\n\n        // one\n    default:\n        // d\n     "
     "   y();\n\n    case 2:\n        z();\n}\n",
     "switch ($a) {\n    case 1:\n        x();\n\n        // one\n    default:\n        // d\n     "
     "   y();\n\n    case 2:\n        z();\n}\n"},
    {"fall_through_comment_kept",
     "switch ($a) {\n    case 1: // falls\n    case 2:\n        x();\n}\n",
     "switch ($a) {\n    case 1: // falls\n    case 2:\n        x();\n}\n"},
    // An empty case: one blank line before an indented label carries over,
    // before a label at the start of its line none, two blank lines one.
    {"empty_case_blank_line_indented_label",
     "switch ($a) {\n    case 1:\n\n    case 2:\n        x();\n}\n",
     "switch ($a) {\n    case 1:\n\n    case 2:\n        x();\n}\n"},
    {"empty_case_blank_line_label_at_line_start",
     "switch ($a) {\n    case 1:\n\ncase 2:\n        x();\n}\n",
     "switch ($a) {\n    case 1:\n    case 2:\n        x();\n}\n"},
    {"empty_case_two_blank_lines", "switch ($a) {\n    case 1:\n\n\n    case 2:\n        x();\n}\n",
     "switch ($a) {\n    case 1:\n\n    case 2:\n        x();\n}\n"},
    {"preserve_keeps_switch_brace", "switch ($a)\n{\n    case 1:\n        x();\n}\n",
     "switch ($a) {\n    case 1:\n        x();\n}\n",
     Set(&FormatOptions::controlFlowBracePosition, "preserve")},
    {"new_line_moves_switch_brace", "switch ($a) {\n    case 1:\n        x();\n}\n",
     "switch ($a)\n{\n    case 1:\n        x();\n}\n",
     Set(&FormatOptions::controlFlowBracePosition, "new-line")},
    {"switch_to_alternative", "switch ($a) {\n    case 1:\n        x();\n}\n",
     "switch ($a):\n    case 1:\n        x();\nendswitch;\n",
     Set(&FormatOptions::switchSyntax, "force-alternative")},
    // Comments before the first label stand at the labels' indentation; one
    // on the brace's line keeps the statement as written.
    {"comment_before_first_label", "switch ( $a ) {\n\n\t/* lead */\n\tcase 1:\n\t\tx();\n}\n",
     "switch ($a) {\n\n    /* lead */\n    case 1:\n        x();\n}\n"},
    {"hash_comment_before_first_label_alternative",
     "switch ( $a ):\n# h\n// two\ncase 1:\nx();\nendswitch;\n",
     "switch ($a):\n    # h\n    // two\n    case 1:\n        x();\nendswitch;\n"},
    {"comment_on_the_brace_line_kept_as_written", "switch ( $a ) { // c\n\tcase 1:\n\t\tx();\n}\n",
     "switch ( $a ) { // c\n\tcase 1:\n\t\tx();\n}\n"},
};
INSTANTIATE_TEST_SUITE_P(Switches, ControlFlowTable, ::testing::ValuesIn(kSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

// Modifiers are put in order, with readonly behind the visibility, but keep their spelling, as
// READONLY shows. Hooks share one line if they have no bodies and the source had them on one line;
// a body or a line break in the source gives each hook its own line.
const Case kProperties[] = {
    {"two_entries_with_default", "class A {\n    public   ?int $a=1+2 ,   $b;\n}\n",
     "class A\n{\n    public ?int $a = 1 + 2, $b;\n}\n"},
    {"moved_modifier_after_the_others", "class A {\n    readonly public int $a;\n}\n",
     "class A\n{\n    public readonly int $a;\n}\n"},
    {"moved_modifier_in_other_case_after_set_visibility",
     "class A {\n    public private(set) READONLY int $a;\n}\n",
     "class A\n{\n    public private(set) READONLY int $a;\n}\n"},
    {"hooks_without_bodies_on_one_line", "class A {\n    public int $a {get;set;}\n}\n",
     "class A\n{\n    public int $a { get; set; }\n}\n"},
    {"hooks_with_bodies_one_per_line",
     "class A {\n    public int $a { get => $this->a*2; set { $this->a = $value; } }\n}\n",
     "class A\n{\n    public int $a {\n        get => $this->a * 2;\n        set {\n            "
     "$this->a = "
     "$value;\n        }\n    }\n}\n"},
    {"hooks_spread_over_lines", "class A {\n    public int $a {\n        get;\n    }\n}\n",
     "class A\n{\n    public int $a {\n        get;\n    }\n}\n"},
    {"comment_between_modifiers_copied", "class A {\n    public /* c */ int $a;\n}\n",
     "class A\n{\n    public /* c */ int $a;\n}\n"},
};
INSTANTIATE_TEST_SUITE_P(Properties, ControlFlowTable, ::testing::ValuesIn(kProperties),
                         [](const auto& info) { return std::string(info.param.name); });

// spaceBeforeCFParens x spacesInsideCFParens x the source's spacing.
TEST(ControlFlowTest, HeaderSpacingMatrix) {
  // The last three fields describe what the source has around its parentheses, which is needed to
  // work out the result for "preserve".
  struct Source {
    const char* code;
    const char* before;  // what "preserve" keeps before "("
    const char* left;    // and inside it
    const char* right;
  };
  // The second source has two blanks before "(" but lists one: "preserve" keeps whether there is a
  // blank, not how many.
  const Source sources[] = {{"if($a){x();}", "", "", ""},
                            {"if  ( $a) {x();}", " ", " ", ""},
                            {"if ($a ) {x();}", " ", "", " "}};
  // Three sources under three values for each of the two options make 27 combinations, each
  // formatted with fresh options.
  for (const Source& src : sources) {
    for (const char* before : {"never", "preserve", "always"}) {
      for (const char* inside : {"never", "preserve", "always"}) {
        const FormatOptions o = Options([&](FormatOptions& f) {
          f.spaceBeforeCFParens = before;
          f.spacesInsideCFParens = inside;
        });
        // The expected spacing is worked out apart from the formatter. For "if  ( $a) {x();}",
        // preserve in both places gives "if ( $a) {", while never before and always inside gives
        // "if( $a ) {".
        const std::string b = std::string(before) == "never"      ? ""
                              : std::string(before) == "preserve" ? src.before
                                                                  : " ";
        const std::string l = std::string(inside) == "always"     ? " "
                              : std::string(inside) == "preserve" ? src.left
                                                                  : "";
        const std::string r = std::string(inside) == "always"     ? " "
                              : std::string(inside) == "preserve" ? src.right
                                                                  : "";
        const std::string want = "<?php\nif" + b + "(" + l + "$a" + r + ") {\n    x();\n}\n";
        EXPECT_EQ(Format(std::string("<?php\n") + src.code + "\n", o), want)
            << src.code << " before=" << before << " inside=" << inside;
      }
    }
  }
}

TEST(ControlFlowTest, BracePositions) {
  // One brace stands on its own line and the other on its header's line, so "preserve" gives a
  // different result for each statement and cannot be confused with either fixed position.
  const std::string code = "<?php\nif ($a)\n{\n    x();\n}\nwhile ($b) {\n    y();\n}\n";
  struct Want {
    const char* value;
    const char* text;
  };
  // The empty value has to act like "same-line".
  for (const Want& w :
       {Want{"", "<?php\nif ($a) {\n    x();\n}\nwhile ($b) {\n    y();\n}\n"},
        Want{"same-line", "<?php\nif ($a) {\n    x();\n}\nwhile ($b) {\n    y();\n}\n"},
        Want{"preserve", "<?php\nif ($a)\n{\n    x();\n}\nwhile ($b) {\n    y();\n}\n"},
        Want{"new-line", "<?php\nif ($a)\n{\n    x();\n}\nwhile ($b)\n{\n    y();\n}\n"}}) {
    const FormatOptions o = Options(Set(&FormatOptions::controlFlowBracePosition, w.value));
    EXPECT_EQ(Format(code, o), w.text) << "'" << w.value << "'";
  }
}

// Brace syntax to the alternative one and back gives the source again, for
// each statement kind.
TEST(ControlFlowTest, RoundTripsKeepEveryStatement) {
  // The way back is compared byte for byte, so a source added here must already be laid out as the
  // formatter prints braces: four blanks per level, and the closing brace of an empty body on its
  // own line.
  const char* sources[] = {
      "<?php\nif ($a) {\n    x();\n} elseif ($b) {\n    y();\n    y2();\n} else {\n    z();\n}\n",
      "<?php\nforeach ($list as $key => &$value) {\n    $value = $key;\n}\n",
      "<?php\nforeach ($list as $value) {\n}\n",
      "<?php\nfor (;;) {\n    break;\n}\n",
      "<?php\nfor ($i = 0; $i < 3; $i++) {\n    echo $i;\n}\n",
      "<?php\nwhile ($a) {\n    $a--;\n}\n",
      "<?php\nswitch ($a) {\n    case 1:\n        x();\n        break;\n    default:\n        "
      "y();\n}\n",
      "<?php\nif ($a) {\n    foreach ($b as $c) {\n        while ($c) {\n            $c--;\n       "
      " }\n    "
      "}\n}\n",
  };
  const FormatOptions alternative = Options(AllSyntax("force-alternative"));
  const FormatOptions braces = Options(AllSyntax("force-braces"));
  for (const char* source : sources) {
    const std::string alt = Format(source, alternative);
    // No brace may be left anywhere in the output, so a source must not contain braces for other
    // reasons, such as a closure or a match.
    EXPECT_EQ(alt.find('{'), std::string::npos) << alt;
    EXPECT_EQ(Format(alt, alternative), alt);
    // The alternative text is the input here, not the source, so anything the first conversion
    // lost would be missing from the result.
    EXPECT_EQ(Format(alt, braces), source) << alt;
  }
}

TEST(ControlFlowTest, AlternativeForms) {
  // The inputs have their bodies on the header line, with or without braces; the result is the
  // same layout, with the body on a line of its own. In the nested case each if closes with its
  // own endif at its own level.
  const FormatOptions alternative = Options(AllSyntax("force-alternative"));
  EXPECT_EQ(Format("<?php\nforeach ($a as $k => $v) { x(); }\n", alternative),
            "<?php\nforeach ($a as $k => $v):\n    x();\nendforeach;\n");
  EXPECT_EQ(Format("<?php\nfor (;;) x();\n", alternative), "<?php\nfor (;;):\n    x();\nendfor;\n");
  EXPECT_EQ(Format("<?php\nwhile ($a) { x(); }\n", alternative),
            "<?php\nwhile ($a):\n    x();\nendwhile;\n");
  EXPECT_EQ(Format("<?php\nif ($a) {\n    if ($b) {\n        x();\n    }\n}\n", alternative),
            "<?php\nif ($a):\n    if ($b):\n        x();\n    endif;\nendif;\n");
}

// Templates: the markup stays byte for byte, each island keeps its clause,
// and the islands' indentation changes add up to nothing.
TEST(ControlFlowTest, TemplateIslandsConvertBothWays) {
  const std::string alt =
      "<div><?php if ($a): ?>\n  <p>A</p>\n<?php elseif ($b): ?>\n  <p>B</p>\n<?php else: ?>\n"
      "  <p>C</p>\n<?php endif; ?></div>\n";
  const std::string braces =
      "<div><?php if ($a) { ?>\n  <p>A</p>\n<?php } elseif ($b) { ?>\n  <p>B</p>\n<?php } else { "
      "?>\n  <p>C</p>\n<?php } ?></div>\n";
  // Without a forced syntax both spellings are left as they are. The next two calls turn each text
  // into exactly the other one.
  EXPECT_EQ(Format(alt, Options()), alt);
  EXPECT_EQ(Format(braces, Options()), braces);
  EXPECT_EQ(Format(alt, Options(AllSyntax("force-braces"))), braces);
  EXPECT_EQ(Format(braces, Options(AllSyntax("force-alternative"))), alt);

  // This part looks at the state before the final pass, where markup and code are still apart: the
  // host buffer holds the markup and Regions holds the islands.
  for (const std::string* text : {&alt, &braces}) {
    auto parsed = phpq::test::ParseForTest(*text);
    ASSERT_TRUE(parsed->errors.empty());
    // Each text is converted to the syntax it does not have, so the figures checked are those of
    // real conversions.
    const FormatOptions o = Options(AllSyntax(text == &alt ? "force-braces" : "force-alternative"));
    FormatState state = NewFormatState(*parsed->text, "    ", o);
    FormatRoot(state, *parsed->text, parsed->root);
    // Indentation that one island opens must be closed by a later one. With a sum other than 0,
    // whatever follows the last island would be shifted.
    int64_t sum = 0;
    for (const CodeRegion& r : state.Regions) sum += r.NetDelta;
    EXPECT_EQ(sum, 0);
    // One region per island: the if, the elseif, the else and the closing one.
    EXPECT_EQ(state.Regions.size(), 4u);
    // With the islands taken out, the line break before each and the one after it meet, which is
    // where the empty lines come from. Both syntaxes must leave the same markup.
    EXPECT_EQ(state.HostBuffer->String(),
              "<div>\n  <p>A</p>\n\n  <p>B</p>\n\n  <p>C</p>\n</div>\n");
  }
}

// An else line that follows other text on its source line joins the line
// before it; converted from braces, clause lines start their own.
TEST(ControlFlowTest, ClauseLinesJoinOnlyWhereTheSourceDid) {
  // The source has everything on one line, so both "else:" and "endif;" follow a statement and
  // stay behind it, while the bodies still start new lines.
  const std::string code = "<?php\nif ($a): x(); else: y(); endif;\n";
  EXPECT_EQ(Format(code, Options()), "<?php\nif ($a):\n    x(); else:\n    y(); endif;\n");
  EXPECT_EQ(Format("<?php\nif ($a) { x(); } else { y(); }\n",
                   Options(Set(&FormatOptions::ifSyntax, "force-alternative"))),
            "<?php\nif ($a):\n    x();\nelse:\n    y();\nendif;\n");
}

TEST(ControlFlowTest, OneLineBodiesInTemplates) {
  // Inside the markup of an HTML tag the body stays on the header line.
  const std::string tag = "<input <?php if ($a) echo 'checked'; ?>>\n";
  EXPECT_EQ(Format(tag, Options()), tag);
  // A one-line island whose body the closing tag ends on its line.
  const std::string island = "<p><?php if ($a) echo 'x'; ?></p>\n";
  EXPECT_EQ(Format(island, Options()), island);
  // The blank added after the comma shows that such a body is printed anew and not merely copied,
  // though it stays on the header's line.
  const std::string two = "<?php if ($a) echo $b, $c; ?>\n";
  EXPECT_EQ(Format("<?php if ($a) echo $b,$c; ?>\n", Options()), two);
}

TEST(ControlFlowTest, HeaderHelpers) {
  // A forced syntax wins over flags that point the other way. With "preserve" the flags decide,
  // and clearing the last one is enough for braces. "FORCE-BRACES" gives true here where
  // "force-braces" gives false, since values in other case are not recognised.
  EXPECT_FALSE(UseAlternativeSyntax("force-braces", true, true));
  EXPECT_TRUE(UseAlternativeSyntax("force-alternative", false, false));
  EXPECT_TRUE(UseAlternativeSyntax("preserve", true, true));
  EXPECT_FALSE(UseAlternativeSyntax("preserve", true, false));
  EXPECT_TRUE(UseAlternativeSyntax("FORCE-BRACES", true, true));

  // The double brackets mark a range and are not part of the parsed text; the range's start is
  // used below as the expected position of the brace. The if has a body without braces and the
  // elseif one with them, so one source covers both answers.
  const test::Annotations a("<?php if ($a) x(); elseif ($b) [[{]] y(); }");
  auto parsed = phpq::test::ParseForTest(a.text());
  const auto* root = ast::As<ast::Root>(parsed->root);
  ASSERT_NE(root, nullptr);
  const auto* s = ast::As<ast::StmtIf>(root->Statements[0]);
  ASSERT_NE(s, nullptr);
  // Both helpers look at the source between the closing parenthesis and the body: x() stands on
  // the header's line without a brace.
  EXPECT_FALSE(SourceHasBrace(a.text(), s->CloseParenToken, s->Stmt));
  EXPECT_TRUE(StartsOnHeaderLine(a.text(), s->CloseParenToken, s->Stmt));
  // Without a closing parenthesis there is no header line to compare with, and the answer is
  // false.
  EXPECT_FALSE(StartsOnHeaderLine(a.text(), nullptr, s->Stmt));
  const auto* e = ast::As<ast::StmtElseIf>(s->ElseIfs[0]);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(SourceHasBrace(a.text(), e->CloseParenToken, e->Stmt));
  // The position of a body in braces starts at the brace itself, not at the first statement
  // inside.
  EXPECT_EQ(a.range().start.offset, e->Stmt->GetPosition()->StartPos);
}

TEST(ControlFlowTest, EmptyClauseBlankLinesCountsBlankLinesBeforeAnIndentedLabel) {
  // The field lines is the number of line breaks the call must write, which is 0 or 1 however many
  // blank lines the gap has.
  struct Gap {
    const char* text;
    int lines;
  };
  // What follows the last line break decides: "\n\n    " ends in blanks, so its blank line counts,
  // while "\n\n" puts the label at the start of its line and gives none. "\n    " has no blank
  // line at all. In the last gap the middle line holds a single blank and still counts as blank.
  for (const Gap& g : {Gap{"\n\n    ", 1}, Gap{"\n\n", 0}, Gap{"\n\n\n    ", 1}, Gap{"\n    ", 0},
                       Gap{" \n \n  x", 1}}) {
    const std::string text = g.text;
    // A new state for each gap starts with an empty code buffer, so the buffer afterwards holds
    // the output of this one call.
    FormatState state = NewFormatState(text, "    ", Options());
    // The two offsets bound the gap within the source text; here the gap is the whole text.
    EmptyClauseBlankLines(state, text, 0, static_cast<int64_t>(text.size()));
    EXPECT_EQ(state.CodeBuffer->String(), std::string(static_cast<size_t>(g.lines), '\n'))
        << "'" << g.text << "'";
  }
}

}  // namespace
}  // namespace phpq::format::php
