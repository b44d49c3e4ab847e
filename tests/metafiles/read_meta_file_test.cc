/*
 * Parses small PHP sources and checks the rules that ExtractMetaRules draws from their
 * PHPSTORM_META namespace. Calls to override become type maps or Tessary records,
 * expectedArguments becomes literal rules, and registerArgumentsSet fills the sets those rules can
 * refer to. A call it cannot use yields no rule but still a record, while a source without the
 * namespace yields a null pointer. The last test goes through ReadMetaFile and a real file instead
 * of a string.
 */
#include "metafiles/read_meta_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "parsecache/parse_text.h"

namespace phpq::metafiles {
namespace {

// Wraps the body in a braced namespace block, so tests write just the calls. The result is null
// when ns is not the meta namespace, so callers check it before use.
MetaRulesPtr Extract(const std::string& body, const std::string& ns = "PHPSTORM_META") {
  auto parsed = parsecache::ParseText("<?php\nnamespace " + ns + " {\n" + body + "\n}\n", {});
  return ExtractMetaRules(parsed->root, parsed->errors);
}

// Flattens a rule's map to text such as "a=A;b=B|null;", so one comparison covers keys, types and
// their order.
std::string Types(const OverrideRule& rule) {
  std::string out;
  for (const auto& [key, type] : rule.map) out += key + "=" + type.TypeString() + ";";
  return out;
}

TEST(ExtractMetaRulesTest, Overrides) {
  struct Case {
    const char* what;
    std::string body;
    std::string target;
    int64_t index;
    std::string types;
  } cases[] = {
      {"static call with index 0",
       "override(\\Foo::make(0), map(['a' => \\A::class, 'b' => 'B|null']));", "foo::make", 0,
       "a=A;b=B|null;"},
      {"static call without arguments", "override(\\Foo::make(), map(['' => \\A::class]));",
       "foo::make", -1, "=A;"},
      {"function with index 1", "override(\\make(1), map([\"k\" => Name\\Cls::class]));", "make", 1,
       "k=Name\\Cls;"},
      {"class constant target", "override(\\Foo\\Bar::class, map(['x' => 'int']));", "foo\\bar", -1,
       "x=int;"},
      {"later key wins", "OVERRIDE(\\f(0), MAP(['k' => 'int', 'k' => 'string']));", "f", 0,
       "k=string;"},
  };
  for (const Case& c : cases) {
    MetaRulesPtr rules = Extract(c.body);
    ASSERT_TRUE(rules) << c.what;
    ASSERT_EQ(rules->overrides.size(), 1u) << c.what;
    // The target loses its leading backslash and is lower-cased, so \Foo::make becomes
    // "foo::make"; the types in the map keep their case.
    EXPECT_EQ(rules->overrides[0].target, c.target) << c.what;
    // An index of -1 means that the target named no argument, either through empty parentheses or
    // because it is a class constant.
    EXPECT_EQ(rules->overrides[0].arg_index, c.index) << c.what;
    EXPECT_EQ(Types(rules->overrides[0]), c.types) << c.what;
  }
  // Nothing usable: no rule.
  for (const char* body : {
           "override(\\f(0), map([]));",
           "override(\\f(0), map([1 => 2]));",
           "override(\\f(0), ['a' => 'int']);",
           "override(\\f(0));",
           "override(\\f(0x1), map(['a' => 'int']));",
           "override(\\f(0b1), map(['a' => 'int']));",
           "override(\\f(1_0), map(['a' => 'int']));",
       }) {
    // A rule needs map(...) with at least one string key that has a usable type, and an index in
    // plain decimal digits. Hexadecimal, binary and underscored numbers are valid PHP, yet they
    // give no rule here.
    MetaRulesPtr rules = Extract(body);
    ASSERT_TRUE(rules) << body;
    EXPECT_TRUE(rules->overrides.empty()) << body;
  }
}

TEST(ExtractMetaRulesTest, ExpectedArgumentsAndSets) {
  // Runs with the set registered before and after its use; both orders must give the same rule, so
  // a single pass that resolves sets as it meets them would fail.
  for (bool set_first : {true, false}) {
    const std::string set = "registerArgumentsSet('s', 'y', 'z');";
    const std::string expected = "expectedArguments(\\f(), 1, 'x', argumentsSet('s'));";
    MetaRulesPtr rules = Extract(set_first ? set + expected : expected + set);
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->literal_rules.size(), 1u);
    // The values keep the order of the arguments, with the set's members put in where it is named:
    // 'x', then 'y' and 'z'.
    EXPECT_EQ(rules->literal_rules[0], (LiteralRule{"f", 1, {"x", "y", "z"}}));
    EXPECT_EQ(rules->arguments_sets, (std::vector<ArgumentSet>{{"s", {"y", "z"}}}));
  }
  // A set made only of a reference to another set comes to nothing and is left out, even though
  // 'a' is registered in the same block.
  MetaRulesPtr chained =
      Extract("registerArgumentsSet('b', argumentsSet('a')); registerArgumentsSet('a', 'v');");
  EXPECT_EQ(chained->arguments_sets, (std::vector<ArgumentSet>{{"a", {"v"}}}));

  struct Case {
    const char* body;
    std::vector<LiteralRule> want;
  } cases[] = {
      {"expectedArguments(\\f(), 0, 1, 2);", {}},
      {"expectedArguments(\\Obj::setFlags(), 0, FLAG_A | FLAG_B);",
       {{"obj::setflags", 0, {"FLAG_A", "FLAG_B"}}}},
      {"expectedArguments(\\f(), 0, TRUE, \\K::ONE, literal('a', 'b'));",
       {{"f", 0, {"TRUE", "K::ONE", "a", "b"}}}},
      {"expectedArguments(\\f(), -1, 'a');", {}},
      {"expectedArguments(\\f(), 0x1, 'a');", {}},
      {"expectedArguments(\\f(), 'one', 'a');", {}},
      {"expectedArguments(\\f(), 2);", {}},
      {"expectedReturnValues(\\f(), 'a'); exitPoint(\\g());", {}},
  };
  // Constants and class constants count as values under their written names, without the leading
  // backslash; FLAG_A | FLAG_B splits in two and literal(...) is unpacked. Plain numbers give no
  // value, and a call left without values, or with a negative, hexadecimal or non-numeric index,
  // gives no rule.
  for (const Case& c : cases) {
    MetaRulesPtr rules = Extract(c.body);
    ASSERT_TRUE(rules) << c.body;
    EXPECT_EQ(rules->literal_rules, c.want) << c.body;
  }
}

TEST(ExtractMetaRulesTest, TessaryMaps) {
  // The php delimiter is needed because the text contains a closing parenthesis followed by a
  // double quote, in "pad('a')", which would end a plain raw string.
  MetaRulesPtr rules = Extract(R"php(
    override(\Tessary::filter(), map(['upper' => 'string']));
    override(\Tessary::FUNCTION(), map([
      'pad' => ['return' => 'string', 'params' => [['str'], ['n', '1'], 'flag',
                ['default' => 'd', 'name' => 'm']], 'variadic' => TRUE,
                'description' => 'Pads.', 'example' => "pad('a')"],
      'one' => ['variadic' => 1],
    ]));
    override(\Tessary::directive(), map([
      'if' => ['syntax' => '{% if x %}', 'closer' => 'endif', 'has_branch' => true,
               'branch' => 'else'],
    ]));
  )php");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->tessary_filters.size(), 1u);
  EXPECT_EQ(rules->tessary_filters[0].name, "upper");
  // A plain string in place of the array is the short form: it sets the return type and leaves the
  // parameters empty.
  EXPECT_EQ(rules->tessary_filters[0].return_type, "string");
  EXPECT_TRUE(rules->tessary_filters[0].params.empty());
  ASSERT_EQ(rules->tessary_functions.size(), 2u);
  const TessaryFunction* pad = &rules->tessary_functions[0];
  const TessaryFunction* one = &rules->tessary_functions[1];
  // The test does not rely on the order of the functions; the size check above makes both pointers
  // valid.
  if (pad->name != "pad") std::swap(pad, one);
  EXPECT_EQ(pad->return_type, "string");
  // A parameter may be a list of name and optional default, a bare name, or an array with keys in
  // any order; without a default the field stays empty.
  EXPECT_EQ(pad->params,
            (std::vector<TessaryParam>{{"str", ""}, {"n", "1"}, {"flag", ""}, {"m", "d"}}));
  EXPECT_TRUE(pad->variadic);
  EXPECT_EQ(pad->description, "Pads.");
  EXPECT_EQ(pad->example, "pad('a')");
  EXPECT_EQ(one->name, "one");
  // The integer 1 does not count as true here, whereas the constant TRUE does in upper case.
  EXPECT_FALSE(one->variadic);
  ASSERT_EQ(rules->tessary_directives.size(), 1u);
  EXPECT_EQ(rules->tessary_directives[0],
            (TessaryDirective{"if", "{% if x %}", "endif", true, "else", "", ""}));
}

TEST(ExtractMetaRulesTest, OnlyTheFirstMetaNamespaceCounts) {
  EXPECT_FALSE(Extract("override(\\f(0), map(['a' => 'int']));", "Other"));
  auto parsed = parsecache::ParseText(
      "<?php\nnamespace phpstorm_meta { override(\\f(0), map(['a' => 'int'])); }\n"
      "namespace PHPSTORM_META { override(\\g(0), map(['a' => 'int'])); }\n",
      {});
  // The namespace name is matched without regard to case, so the lower-case block is the first one
  // and the rule for g in the second is ignored.
  MetaRulesPtr rules = ExtractMetaRules(parsed->root, parsed->errors);
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->overrides.size(), 1u);
  EXPECT_EQ(rules->overrides[0].target, "f");
  // An empty block still gives a record; a broken file is still walked.
  MetaRulesPtr empty = Extract("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->overrides.empty());
  MetaRulesPtr broken = Extract("override(\\f(0), map(['a' => 'int'])); override(");
  ASSERT_TRUE(broken);
}

TEST(ReadMetaFileTest, ReadsAFileAndFailsOnlyWhenUnreadable) {
  const auto dir = std::filesystem::temp_directory_path() / "phpq_metafiles_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / ".phpstorm.meta.php";
  std::ofstream(path) << "<?php namespace PHPSTORM_META { override(\\f(0), map(['a' => 'int'])); }";
  auto rules = ReadMetaFile(path.string());
  ASSERT_TRUE(rules);
  // Two checks, because a file that was read may still hold no meta namespace: the result tells
  // whether reading worked, the pointer inside whether there are rules.
  ASSERT_TRUE(*rules);
  EXPECT_EQ((*rules)->overrides.size(), 1u);
  auto missing = ReadMetaFile((dir / "missing.php").string());
  ASSERT_FALSE(missing);
  // The error keeps its kind, so a caller can tell a missing file from other failures.
  EXPECT_TRUE(missing.error().IsNotFound());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::metafiles
