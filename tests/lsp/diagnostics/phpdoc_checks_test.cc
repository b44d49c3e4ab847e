// The PHPDoc consistency reports over an indexed fixture, and the table of
// doc types against declared ones.
#include "lsp/diagnostics/phpdoc_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lsp/diagnostics/phpdoc_types.h"
#include "tests/support/parse_for_test.h"

namespace phpq::lsp::diagnostics {
namespace {

namespace fs = std::filesystem;

// Indexes a.php beside a fixed lib.php and compares what CheckPHPDocConsistency reports, written
// by Lines() as one string for each report. Check() does the whole round and keeps the workspace
// and the parse result in ws_ and parsed_. A test that calls the type functions directly must
// therefore run Check() first, even if it ignores the reports. The line and tag index functions
// take plain text and are tested without the fixture.
class PhpDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("phpdoc-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    // A and B extend each other, so a walk up the parents has to notice the cycle. The BAR_
    // constants are both integers, the MIX_ ones an integer and a string. In Base, run() documents
    // two of its three parameters under other names, bare() has no doc comment, and named()
    // documents $z, which is not one of its own parameters.
    Write("lib.php",
          "<?php\nnamespace Zoo;\nclass Animal {}\nclass Dog extends Animal {}\nclass Cat {}\n"
          "class A extends B {}\nclass B extends A {}\n"
          "class Foo { const BAR_ONE = 1; const BAR_TWO = 2; const MIX_A = 1; "
          "const MIX_B = 'b'; }\n"
          "class Base {\n  /**\n   * @param int $first\n   * @param int $second\n   */\n"
          "  function run($a, $b, $c) {}\n  function bare($a) {}\n"
          "  /**\n   * @param int $other\n   * @param int $z\n   */\n"
          "  function named($a, $b, $c) {}\n}\n"
          "/** @template T */\nclass Box {}\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ + "/" + rel) << text;
  }
  // Writes and indexes the file; returns its reports.
  std::vector<DocumentDiagnostic> Check(const std::string& text,
                                        const inspect::InspectionSettings* settings = nullptr) {
    // Replaces the a.php of an earlier call. The new workspace below then indexes the new text, so
    // a test may call Check() several times.
    Write("a.php", text);
    auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
    EXPECT_TRUE(created.has_value());
    ws_ = *created;
    ws_->MarkVendorReady();
    EXPECT_FALSE(ws_->EnsureIndexed({}).has_value());
    // Kept in a member because tests go on using parsed_->root after Check() returns. It parses
    // the same text that was indexed, so the positions of both agree.
    parsed_ = test::ParseForTest(text);
    std::vector<DocumentDiagnostic> out;
    CheckPHPDocConsistency(parsed_->root, ws_.get(), text, root_ + "/a.php", settings, &out);
    return out;
  }

  std::string root_;
  std::shared_ptr<workspace::Workspace> ws_;
  parsecache::ParsedFilePtr parsed_;
};

// Writes a report as "start-end severity code message", with lines and characters counted from
// zero, so a failed comparison shows the whole report.
std::vector<std::string> Lines(const std::vector<DocumentDiagnostic>& list) {
  std::vector<std::string> out;
  for (const DocumentDiagnostic& d : list) {
    out.push_back(std::to_string(d.start.line) + ":" + std::to_string(d.start.character) + "-" +
                  std::to_string(d.end.line) + ":" + std::to_string(d.end.character) + " " +
                  std::to_string(d.severity) + " " + d.code + " " + d.message);
  }
  return out;
}

TEST_F(PhpDocTest, OrphansMissingAndTypes) {
  const auto out = Check(
      "<?php\n"
      "function none($x) {}\n"
      "/** Summary. */\n"
      "function untagged($x, $y) {}\n"
      "/**\n"
      " * @param int $Value\n"
      " */\n"
      "function cased($value) {}\n"
      "/**\n"
      " * @param string $n\n"
      " * @return int\n"
      " */\n"
      "function typed(int $n): string { return ''; }\n"
      "/**\n"
      " * @param Ä $ä\n"
      " */\n"
      "function wide() {}\n"
      // Nothing declared to compare the doc types with.
      "/**\n"
      " * @param string $n\n"
      " * @return int\n"
      " */\n"
      "function untyped($n) { return ''; }\n");
  // A missing tag is reported on the first character of the doc comment, an orphan on its name,
  // and a wrong type from the start of the line to the end of the tag: " * @param string $n" gives
  // 0 to 19. Names compare with their case, so $Value is an orphan and $value is missing as well.
  // none() has no doc comment and gives nothing.
  EXPECT_EQ(Lines(out),
            (std::vector<std::string>{
                "2:0-2:1 3 PHPDocMissingParam Missing @param for $x",
                "2:0-2:1 3 PHPDocMissingParam Missing @param for $y",
                "5:14-5:20 3 PHPDocOrphanParam @param $Value has no corresponding parameter",
                "6:0-6:1 3 PHPDocMissingParam Missing @param for $value",
                "9:0-9:19 2 PHPDocParamTypeMismatch @param $n type 'string' does not match the "
                "declared type 'int'",
                "10:0-10:14 2 PHPDocReturnTypeMismatch @return type 'int' does not match the "
                "declared return type 'string'",
                // "$ä" starts after 13 bytes, 12 UTF-16 units, and takes two units.
                "14:12-14:14 3 PHPDocOrphanParam @param $ä has no corresponding parameter",
            }));
}

TEST_F(PhpDocTest, InheritedDocsByPositionAndByName) {
  // The tags of the parent cover parameters by position first: $first and $second stand for $x and
  // $y of run(), which leaves $z. In named() the two tags cover $x and $y the same way. The
  // spelling of the inheritDoc tag may vary in case.
  const auto out = Check(
      "<?php\nnamespace Zoo;\nclass Child extends Base {\n"
      "  /** {@InheritDoc} */\n  function run($x, $y, $z) {}\n"
      "  /**\n   * @inheritDoc\n   * @param int $nope\n   * @param string $a\n   */\n"
      "  function bare(int $a) {}\n"
      "  /** @inheritdoc */\n  function named($x, $y, $z, $w) {}\n}\n");
  // Without a parent doc nothing is missing, but the orphan and type checks
  // still run. $z of named() is documented by name in the parent, $w is not.
  EXPECT_EQ(Lines(out),
            (std::vector<std::string>{
                "3:0-3:1 3 PHPDocMissingParam Missing @param for $z",
                "7:16-7:21 3 PHPDocOrphanParam @param $nope has no corresponding parameter",
                "8:0-8:21 2 PHPDocParamTypeMismatch @param $a type 'string' does not match the "
                "declared type 'int'",
                "11:0-11:1 3 PHPDocMissingParam Missing @param for $w",
            }));
}

TEST_F(PhpDocTest, TemplatesAndLevel) {
  const std::string text =
      "<?php\nnamespace Zoo;\n/**\n * @template T\n * @param T $v\n * @return T\n */\n"
      "function keep(int $v): string { return ''; }\n"
      "/**\n * @param string $s\n */\nfunction wrong(int $s) {}\n";
  // The one report is for wrong(). In keep() the doc type T is a template, so it is not held
  // against the declared int or string.
  EXPECT_EQ(Check(text).size(), 1u);
  const auto level8 = inspect::BuildProjectSettings({"8", {}, {}});
  EXPECT_TRUE(Check(text, level8.get()).empty());
  const auto off = inspect::BuildProjectSettings({"", {"PHPDocParamTypeMismatch"}, {}});
  EXPECT_TRUE(Check(text, off.get()).empty());
}

TEST_F(PhpDocTest, TypeTable) {
  // Called for ws_ and parsed_ only. The use line lets the table write plain "Animal", and me()
  // gives the type functions a symbol inside namespace Zoo.
  Check("<?php\nnamespace Zoo;\nuse Zoo\\Animal;\nclass Owner { function me(): self {} }\n");
  const symbols::SymbolPtr me = [&] {
    for (const auto& s : ws_->SymbolsForFile(root_ + "/a.php")) {
      if (s->kind == symbols::SymbolKind::kMethod) return s;
    }
    return symbols::SymbolPtr();
  }();
  ASSERT_NE(me, nullptr);
  // A doc type may be narrower than the declared one, as positive-int is for int, and null on one
  // side only is no mismatch. "int" against "float" is one, although PHP accepts an int there. Dog
  // passes for Animal through its parent, Cat has none. Foo::MIX_* passes for int though one of
  // its constants is a string.
  const struct {
    const char* doc;
    const char* declared;
    bool param_mismatch;
  } cases[] = {
      {"positive-int", "int", false},
      {"non-empty-array<int>", "array", false},
      {"string", "int", true},
      {"integer", "int", false},
      {"int", "float", true},
      {"?int", "int", false},
      {"int", "?int", false},
      {"\\Zoo\\Dog", "Animal", false},
      {"\\Zoo\\Cat", "Animal", true},
      {"Foo::BAR_*", "int", false},
      {"Foo::MIX_*", "int", false},
      {"\\Zoo\\A", "\\Zoo\\Cat", true},
      {"mixed", "int", false},
      {"callable", "string", false},
      {"T is int ? string : int", "int", false},
      // A class is narrower than a declared object; a scalar is not.
      {"\\Zoo\\Dog", "object", false},
      {"$this", "object", false},
      {"string", "object", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParamTypeMismatch(c.doc, c.declared, me.get(), ws_.get(), parsed_->root),
              c.param_mismatch)
        << c.doc << " / " << c.declared;
  }
  for (const char* doc : {"static", "$this", "self"}) {
    EXPECT_FALSE(ReturnTypeMismatch(doc, "self", me.get(), ws_.get(), parsed_->root)) << doc;
  }
  // A and B are each other's parent, so the walk must end without finding Cat instead of going
  // round for ever.
  EXPECT_FALSE(IsSubclassOf(ws_.get(), "Zoo\\A", "Zoo\\Cat"));
  // Class names compare without regard to case, as in PHP.
  EXPECT_TRUE(IsSubclassOf(ws_.get(), "Zoo\\Dog", "zoo\\animal"));
}

TEST(PhpDocLinesTest, LinesAndTagIndexes) {
  // Lines are split at "\n" only, so the "\r" of a CRLF line stays in the result. An index below
  // zero or past the last line gives an empty line.
  EXPECT_EQ(DocumentLine("a\r\nb\nc", 0), "a\r");
  EXPECT_EQ(DocumentLine("a\nb", 1), "b");
  EXPECT_EQ(DocumentLine("a\nb", 2), "");
  EXPECT_EQ(DocumentLine("a\nb", -1), "");
  const std::string doc = "/**\n * @param int $a\n * @param int $b\n * @return void\n */";
  // The index counts from the line of the opener, which is 0. A tag that is not found gives 0 too,
  // so the result then points at the opener.
  EXPECT_EQ(ParamTagLineIndex(doc, "b"), 2);
  EXPECT_EQ(ParamTagLineIndex(doc, "missing"), 0);
  EXPECT_EQ(ReturnTagLineIndex(doc), 3);
  EXPECT_EQ(ReturnTagLineIndex("/** x */"), 0);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
