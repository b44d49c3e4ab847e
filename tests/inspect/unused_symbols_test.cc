// Private members and top-level symbols that the project's usage counters
// say nothing uses, placed on the declarations of the current tree.
#include "inspect/unused_symbols.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "inspect/run.h"
#include "inspect/suppression.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"

namespace phpq::inspect {
namespace {

constexpr const char* kPath = "/p/a.php";

// The initializer of file reads marked, and members are initialized in declaration order, so
// marked must stay declared before file. A parse error fails the test and prints the code but
// doesn't end it.
struct Parsed {
  test::Annotations marked;
  parsecache::ParsedFilePtr file;
  explicit Parsed(std::string_view code) : marked(code), file(test::ParseForTest(marked.text())) {
    EXPECT_EQ(test::ErrorText(*file), "") << code;
  }
};

// The empty last argument passes in no earlier records, so the result holds just what this pass
// finds and tests can check its exact size.
std::vector<DiagnosticRecord> Members(const Parsed& p, const test::FakeWorkspace& ws,
                                      const InspectionSettings* settings = nullptr) {
  return CheckUnusedPrivateMembers(p.file->root, kPath, settings, &ws, {});
}
std::vector<DiagnosticRecord> TopLevel(const Parsed& p, const test::FakeWorkspace& ws,
                                       const InspectionSettings* settings = nullptr) {
  return CheckUnusedTopLevelSymbols(p.file->root, kPath, settings, &ws, {});
}

// A record without a position yields {-1, -1}, which equals no marked range, so a missing position
// shows up as a failed comparison and not as a read of an empty optional.
test::ByteRange RangeOf(const DiagnosticRecord& r) {
  return r.Pos ? test::ByteRange{r.Pos->StartPos, r.Pos->EndPos} : test::ByteRange{-1, -1};
}

// The order is reads before writes, instance before static. Counters not named here keep their
// defaults.
UsageCounts Property(int64_t reads, int64_t writes, int64_t static_reads, int64_t static_writes) {
  UsageCounts c;
  c.property_reads = reads;
  c.property_writes = writes;
  c.static_property_reads = static_reads;
  c.static_property_writes = static_writes;
  return c;
}

// Instance and static counters are taken together: one read of either kind and one write of either
// kind are enough to silence the finding. So (1, 0, 0, 1), an instance read with a static write,
// gives nothing, while (0, 0, 0, 1) has a write but no read of either kind and gives "never read".
TEST(UnusedPrivateMembersTest, PropertyQualifiers) {
  struct Case {
    UsageCounts counts;
    const char* message;  // "" for no finding
  } cases[] = {
      {Property(0, 0, 0, 0), "Private property '$x' is never used"},
      {Property(0, 2, 0, 0), "Private property '$x' is never read"},
      {Property(0, 0, 0, 1), "Private property '$x' is never read"},
      {Property(3, 0, 0, 0), "Private property '$x' is never written"},
      {Property(0, 0, 1, 0), "Private property '$x' is never written"},
      {Property(1, 1, 0, 0), ""},
      {Property(1, 0, 0, 1), ""},
      {Property(0, 1, 1, 0), ""},
  };
  // One parse serves every case since only the counters vary. The mark takes in the dollar sign,
  // so the expected range does too.
  const Parsed p("<?php class A { private [[$x]]; }");
  for (const Case& c : cases) {
    // A new workspace for each case keeps the counts of one row from reaching the next.
    test::FakeWorkspace ws;
    ws.AddClass("A").File(kPath).Property("x").Private();
    ws.SetUsage("A::$x", c.counts);
    const std::vector<DiagnosticRecord> found = Members(p, ws);
    if (std::string(c.message).empty()) {
      // The streamed message is evaluated only when the expectation fails, that is when found has
      // a record, so front() is not called on an empty vector.
      EXPECT_TRUE(found.empty()) << found.front().Message;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.message;
    EXPECT_EQ(found[0].Message, c.message);
    EXPECT_EQ(found[0].Code, "UnusedPrivateMember");
    EXPECT_EQ(found[0].Severity, 3);
    EXPECT_EQ(found[0].Tags, std::vector<DiagTag>{1});
    EXPECT_EQ(RangeOf(found[0]), p.marked.range().bytes());
  }
}

// Zero counts alone don't make a finding: the file itself is also searched for the name. An
// instance call on any object keeps the method quiet, in any letter case and with ?-> too, and so
// does a string that is the name or ends in "::run". The static call A::run() does not, so with
// zero counts the method is still reported. Strings must match as a whole: 'running' contains
// "run" but doesn't count.
TEST(UnusedPrivateMembersTest, MethodUsesAndTheFileEscape) {
  struct Case {
    const char* name;
    int64_t static_calls;
    int64_t instance_calls;
    const char* call;  // another statement of the file
    bool reported;
  } cases[] = {
      {"no uses", 0, 0, "", true},
      {"counted instance call", 0, 1, "", false},
      {"counted static call", 1, 0, "", false},
      {"uncounted call on any object", 0, 0, "$o->RUN();", false},
      {"nullsafe call", 0, 0, "$o?->run();", false},
      {"other method", 0, 0, "$o->runs();", true},
      {"static call is not the escape", 0, 0, "A::run();", true},
      {"callable array", 0, 0, "usort($a, [__CLASS__, 'run']);", false},
      {"static callable string", 0, 0, "usort($a, 'A::run');", false},
      {"escaped class in the string", 0, 0, "usort($a, \"N\\\\A::run\");", false},
      {"a longer string", 0, 0, "echo 'running';", true},
  };
  for (const Case& c : cases) {
    // The extra statement goes after the class, on a line of its own, so it can't shift the marked
    // range.
    const Parsed p(std::string("<?php class A { private function [[run]]() {} }\n") + c.call);
    test::FakeWorkspace ws;
    ws.AddClass("A").File(kPath).Method("run").Private();
    UsageCounts counts;
    counts.static_calls = c.static_calls;
    counts.instance_calls = c.instance_calls;
    ws.SetUsage("A::run", counts);
    const std::vector<DiagnosticRecord> found = Members(p, ws);
    // This has to be an ASSERT: the lines below index found[0], which doesn't exist if the
    // expected finding is missing.
    ASSERT_EQ(found.size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      EXPECT_EQ(found[0].Message, "Private method 'run' is never used") << c.name;
      EXPECT_EQ(RangeOf(found[0]), p.marked.range().bytes()) << c.name;
    }
  }
}

TEST(UnusedPrivateMembersTest, PropertyNamedInAString) {
  const Parsed p("<?php class A { private $x; private $y; }\n$names = ['x', 'Y'];");
  test::FakeWorkspace ws;
  ws.AddClass("A").File(kPath).Property("x").Private().Property("y").Private();
  UsageCounts written;
  // With one write and no read, $x is partly used, so the string 'x' doesn't save it and it is
  // reported as never read. $y has no uses at all and could escape by name, but the file holds
  // only 'Y', which differs in case. Method names, by contrast, match without case.
  written.property_writes = 1;
  ws.SetUsage("A::$x", written);
  // Only a property nothing uses escapes by its name; names keep their case.
  std::vector<std::string> messages;
  for (const DiagnosticRecord& r : Members(p, ws)) messages.push_back(r.Message);
  EXPECT_EQ(messages, (std::vector<std::string>{"Private property '$x' is never read",
                                                "Private property '$y' is never used"}));
}

// No usage is set for these members, so the empty result must come from their name, kind or
// visibility: magic methods, constants, and members that aren't private.
TEST(UnusedPrivateMembersTest, WhatIsNeverChecked) {
  const Parsed p(
      "<?php class A {\n"
      "  private function __construct() {}\n"
      "  private function __CLONE() {}\n"
      "  private function __toString() {}\n"
      "  private const C = 1;\n"
      "  public function pub() {}\n"
      "  protected $prot;\n"
      "}");
  test::FakeWorkspace ws;
  ws.AddClass("A")
      .File(kPath)
      .Method("__construct")
      .Private()
      .Method("__CLONE")
      .Private()
      .Method("__toString")
      .Private()
      .Constant("C")
      .Private()
      .Method("pub")
      .Property("prot");
  EXPECT_TRUE(Members(p, ws).empty());
  // Case is ignored, as __SET_STATE shows, but two leading underscores are not enough: __foo below
  // is an ordinary name.
  for (const char* m : {"__get", "__callStatic", "__invoke", "__SET_STATE", "__debugInfo",
                        "__serialize", "__unserialize", "__sleep", "__wakeup", "__call"}) {
    EXPECT_TRUE(IsMagicMethodName(m)) << m;
  }
  EXPECT_FALSE(IsMagicMethodName("__foo"));
  EXPECT_FALSE(IsMagicMethodName("get"));
}

TEST(UnusedPrivateMembersTest, PositionsFromTheCurrentTree) {
  // The index is older than the text: its positions point elsewhere.
  const Parsed p(
      "<?php namespace N;\n"
      "class A {\n"
      "  public function f() { $c = new class { private function m() {} }; }\n"
      "  private function [[m]]() {}\n"
      "  public function __construct(private int [[$p]]) {}\n"
      "}\n"
      "trait T { private [[$t]]; }\n");
  // No marked declaration lies at this position, so a finding that took it from the index would
  // fail the range checks.
  const base::Position stale{1, 1, 0, 1};
  test::FakeWorkspace ws;
  ws.AddClass("N\\A").File(kPath).Method("m").Private().At(stale).Property("p").Private().At(stale);
  ws.AddTrait("N\\T").File(kPath).Property("t").Private().At(stale);
  // A member the tree no longer declares keeps the index's position.
  ws.AddClass("N\\Gone").File(kPath).Method("g").Private().At(stale);
  const std::vector<DiagnosticRecord> found = Members(p, ws);
  // Three marked members plus N\Gone::g make four. The findings come in the order in which the
  // members were added above, which is also the order of the marks.
  ASSERT_EQ(found.size(), 4u);
  const std::vector<test::Range> marked = p.marked.ranges();
  EXPECT_EQ(RangeOf(found[0]), marked[0].bytes());
  EXPECT_EQ(RangeOf(found[1]), marked[1].bytes());
  EXPECT_EQ(RangeOf(found[2]), marked[2].bytes());
  EXPECT_EQ(found[3].Pos, std::optional<Position>(stale));
}

TEST(UnusedPrivateMembersTest, SuppressionOnTheDeclarationLine) {
  const Parsed p(
      "<?php class A {\n"
      "  private $a; // @phpstan-ignore-line\n"
      "  private $b;\n"
      "}");
  test::FakeWorkspace ws;
  ws.AddClass("A").File(kPath).Property("a").Private().Property("b").Private();
  InspectionSettings settings;
  // The suppressions are built from the same tree and text that the check gets, so their lines
  // agree with the declarations.
  settings.Suppressions = BuildSuppressions(p.file->root, *p.file->text);
  const std::vector<DiagnosticRecord> found = Members(p, ws, &settings);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Message, "Private property '$b' is never used");
  // The same settings gave a finding for $b a moment ago, so the level alone empties the result.
  settings.Level = 0;
  EXPECT_TRUE(Members(p, ws, &settings).empty());
}

// The verb of the message follows the kind of symbol: functions are called, constants are read,
// and types are used. The last four declarations have one use each, every one through a different
// counter, to show that a single count of that sort is enough.
TEST(UnusedTopLevelSymbolsTest, MessagesAndCounts) {
  const Parsed p(
      "<?php\n"
      "function [[f]]() {}\n"
      "const C = 1;\n"
      "class [[K]] {}\n"
      "interface [[I]] {}\n"
      "trait [[T]] {}\n"
      "enum [[E]] {}\n"
      "function used() {}\n"
      "abstract class Extended {}\n"
      "interface Implemented {}\n"
      "class Typed {}\n");
  test::FakeWorkspace ws;
  ws.AddFunction("f").File(kPath);
  // C has no mark in the source. Its finding is expected at exactly the position given here, so
  // this value and the one compared below must change together.
  ws.AddConstant("C").File(kPath).At(base::Position{3, 3, 13, 14});
  ws.AddClass("K").File(kPath);
  ws.AddInterface("I").File(kPath);
  ws.AddTrait("T").File(kPath);
  ws.AddEnum("E").File(kPath);
  ws.AddFunction("used").File(kPath);
  ws.AddClass("Extended").File(kPath).Abstract();
  ws.AddInterface("Implemented").File(kPath);
  ws.AddClass("Typed").File(kPath);
  // Without a symbol outside kPath there would be no findings at all. This one is unused as well,
  // but isn't reported because it isn't declared in the inspected file.
  ws.AddClass("Elsewhere");  // another file of the project
  UsageCounts calls, extends, implementations, type_refs;
  calls.function_calls = 1;
  extends.extends = 1;
  implementations.implementations = 1;
  type_refs.type_refs = 1;
  ws.SetUsage("used", calls);
  ws.SetUsage("Extended", extends);
  ws.SetUsage("Implemented", implementations);
  ws.SetUsage("Typed", type_refs);
  const std::vector<DiagnosticRecord> found = TopLevel(p, ws);
  std::vector<std::string> messages;
  for (const DiagnosticRecord& r : found) {
    messages.push_back(r.Message);
    EXPECT_EQ(r.Code, "UnusedTopLevelSymbol");
    EXPECT_EQ(r.Severity, 4);
    EXPECT_EQ(r.Tags, std::vector<DiagTag>{1});
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Function 'f' is never called", "Constant 'C' is never read",
                                      "Class 'K' is never used", "Interface 'I' is never used",
                                      "Trait 'T' is never used", "Enum 'E' is never used"}));
  ASSERT_EQ(found.size(), 6u);
  const std::vector<test::Range> marked = p.marked.ranges();
  EXPECT_EQ(RangeOf(found[0]), marked[0].bytes());
  EXPECT_EQ(found[1].Pos, std::optional<Position>(base::Position{3, 3, 13, 14}));
  // The constant is found[1] but has no mark, so from there on the marks lag the findings by one:
  // found[2], class K, belongs to marked[1], and found[5], enum E, to marked[4].
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(RangeOf(found[i]), marked[i - 1].bytes());
}

TEST(UnusedTopLevelSymbolsTest, AProjectOfOneFileHasNone) {
  const Parsed p("<?php function f() {}\nclass K {}");
  test::FakeWorkspace ws;
  ws.AddFunction("f").File(kPath);
  ws.AddClass("K").File(kPath);
  EXPECT_TRUE(TopLevel(p, ws).empty());
  // Adding g, which has no file set to kPath, turns none into two: f and K are now reported, and g
  // itself is not.
  ws.AddFunction("g");
  EXPECT_EQ(TopLevel(p, ws).size(), 2u);
}

TEST(UnusedTopLevelSymbolsTest, StaleIndexAndSuppression) {
  const Parsed p(
      "<?php\n\n\nfunction [[moved]]() {}\n"
      "function quiet() {} // @phpstan-ignore-line\n");
  test::FakeWorkspace ws;
  // The index spells the name MOVED and the source spells it moved. The declaration is still
  // found, because function names match without case; the message keeps the index's spelling while
  // the range comes from the tree.
  ws.AddFunction("MOVED").File(kPath).At(base::Position{1, 1, 0, 1});
  ws.AddFunction("quiet").File(kPath);
  // Needed so that the project is more than one file; otherwise the result would be empty whatever
  // the suppression did.
  ws.AddFunction("other");
  InspectionSettings settings;
  settings.Suppressions = BuildSuppressions(p.file->root, *p.file->text);
  const std::vector<DiagnosticRecord> found = TopLevel(p, ws, &settings);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Message, "Function 'MOVED' is never called");
  EXPECT_EQ(RangeOf(found[0]), p.marked.range().bytes());
}

// The run calls both passes only when asked and given a path.
TEST(UnusedSymbolsRunTest, OnlyWhenAsked) {
  const Parsed p("<?php function f() {}");
  test::FakeWorkspace ws;
  ws.AddFunction("f").File(kPath);
  ws.AddFunction("g");
  RunInput in;
  in.root = p.file->root;
  in.workspace = &ws;
  in.file_path = kPath;
  in.text = *p.file->text;
  // The lambda captures in by reference, so each call runs with the fields as they are at that
  // moment. Only records of this one code are counted, so findings of other inspections don't
  // disturb the numbers.
  auto count = [&] {
    int n = 0;
    for (const DiagnosticRecord& r : RunInspections(in)) n += r.Code == "UnusedTopLevelSymbol";
    return n;
  };
  EXPECT_EQ(count(), 0);
  in.unused_symbol_passes = true;
  EXPECT_EQ(count(), 1);
  in.file_path = "";
  EXPECT_EQ(count(), 0);
}

TEST(UnusedSymbolsTest, NoViewNoPathOrDeclarations) {
  const Parsed p("<?php class A { private $x; }");
  test::FakeWorkspace ws;
  ws.AddClass("A").File(kPath).Property("x").Private();
  // One earlier record is handed in, and findings are added after it. A size of 1 therefore means
  // that nothing was added, for want of a workspace, a path, or declarations in that path, and 2
  // means that $x was reported.
  std::vector<DiagnosticRecord> kept(1);
  EXPECT_EQ(CheckUnusedPrivateMembers(p.file->root, kPath, nullptr, nullptr, kept).size(), 1u);
  EXPECT_EQ(CheckUnusedPrivateMembers(p.file->root, "", nullptr, &ws, kept).size(), 1u);
  EXPECT_EQ(CheckUnusedPrivateMembers(p.file->root, "/p/b.php", nullptr, &ws, kept).size(), 1u);
  EXPECT_EQ(CheckUnusedPrivateMembers(p.file->root, kPath, nullptr, &ws, kept).size(), 2u);
  EXPECT_FALSE(MethodNameCalledInFile(nullptr, "m"));
}

// A tree deeper than the walks go ends them without harm.
TEST(UnusedSymbolsTest, DeepTree) {
  // The call $o->m() would normally keep m quiet, but here it sits under 5000 parentheses, beyond
  // the depth that the walk reaches. It goes unseen, so m is reported; the point is that the walk
  // ends and doesn't overflow the stack.
  std::string code = "<?php class A { private function m() { return ";
  for (int i = 0; i < 5000; ++i) code += "(";
  code += "$o->m()";
  for (int i = 0; i < 5000; ++i) code += ")";
  code += "; } }";
  auto file = test::ParseForTest(code);
  test::FakeWorkspace ws;
  ws.AddClass("A").File(kPath).Method("m").Private();
  EXPECT_EQ(CheckUnusedPrivateMembers(file->root, kPath, nullptr, &ws, {}).size(), 1u);
}

}  // namespace
}  // namespace phpq::inspect
