// Namespace completion: PSR-4 namespaces of files, class names from file
// names, and the namespaces that complete a typed name in a small project.
#include "lsp/projects/namespace_completion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/annotations.h"

namespace phpq::lsp::projects {
namespace {

// Checks how namespaces and class names follow from file paths, and which namespaces are offered
// while a name is being typed. The first two tests are tables over functions that take plain paths
// and no project. The others share a fixture that writes five PHP files and a composer.json to a
// temporary folder and indexes them, because completion has to know the namespaces the project
// declares. Complete turns text with a cursor mark into a query and flattens the answer to labels
// with scores, so the expected lists fix the order too.
TEST(PsrNamespaceForPathTest, LongestDirectoryWinsAndTheRootOnlyAlone) {
  // /r/src/Legacy/Old/X.php lies below both src and src/Legacy; the longer directory gives
  // Legacy\Old, although App is listed first. The directories "" and "." mean the root itself and
  // yield to a deeper match: lib/X.php becomes Root\lib, src/X.php becomes App. Matching goes by
  // whole segments, so srcx is not below src, and an empty result means that no mapping applies.
  const struct {
    Psr4Map map;
    const char* file;
    const char* ns;
  } cases[] = {
      {{{"App\\", {"src/"}}}, "/r/src/Web/Home.php", "App\\Web"},
      {{{"App\\", {"src/"}}}, "/r/src/Home.php", "App"},
      {{{"App\\", {"src"}}, {"Legacy\\", {"src/Legacy"}}},
       "/r/src/Legacy/Old/X.php",
       "Legacy\\Old"},
      {{{"Root\\", {""}}}, "/r/lib/Util/X.php", "Root\\lib\\Util"},
      {{{"Root\\", {"."}}, {"App\\", {"src/"}}}, "/r/src/X.php", "App"},
      {{{"Root\\", {"."}}, {"App\\", {"src/"}}}, "/r/lib/X.php", "Root\\lib"},
      {{{"", {"src"}}}, "/r/src/Foo/X.php", "Foo"},
      {{{"App\\", {" src/ "}}}, "/r/srcx/X.php", ""},
      {{{"App\\", {"src/"}}}, "/elsewhere/src/X.php", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PsrNamespaceForPath("/r", c.file, c.map), c.ns) << c.file;
  }
}

TEST(SuggestClassNameFromFileTest, OnlyIdentifiers) {
  const struct {
    const char* path;
    const char* name;  // empty: no suggestion
  } cases[] = {
      {"/p/src/Größe.php", "Größe"},   {"/p/src/1Foo.php", ""}, {"/p/src/my-class.php", ""},
      {"/p/src/Foo2_x.php", "Foo2_x"}, {"/p/src/.php", ""},     {"/p/src/Foo.inc", ""},
  };
  for (const auto& c : cases) {
    auto item = SuggestClassNameFromFile("class", c.path);
    EXPECT_EQ(item ? item->label : "", c.name) << c.path;
    if (item) {
      EXPECT_EQ(item->kind, kCompletionKindClass);
      EXPECT_TRUE(item->detail.starts_with("class ")) << item->detail;
    }
  }
}

// Must equal the marked text of the src/Cur.php case below without its mark, so that the indexed
// file and the queried text agree on offsets.
constexpr const char* kCurrent = "<?php\nnamespace Foo;\n$x = new foo\\Ba;\n";

class NamespaceNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root_ = (fs::temp_directory_path() / ("nsc-" + std::to_string(::getpid()))).string();
    // The folder name depends on the process alone, so the tests of one run reuse it and each has
    // to start from an empty one.
    fs::remove_all(root_);
    Write("composer.json", R"({"autoload":{"psr-4":{"Foo\\":"src/"}}})");
    Write("src/Bar/A.php", "<?php\nnamespace Foo\\Bar;\nclass A {}\n");
    Write("src/Baz/B.php", "<?php\nnamespace Foo\\Baz;\nclass B {}\n");
    Write("src/Bar/Deep/C.php", "<?php\nnamespace Foo\\Bar\\Deep;\nclass C {}\n");
    // Lies outside the PSR-4 directory src/, so Fob can only be found through its declaration.
    Write("other/D.php", "<?php\nnamespace Fob;\nclass D {}\n");
    // Indexed, so its scopes know the current namespace.
    Write("src/Cur.php", kCurrent);
    auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
    ASSERT_TRUE(created.has_value());
    project_ = *created;
    project_->MarkVendorReady();
    // EnsureIndexed returns a value on failure. A failed assertion here keeps the test body from
    // running on a half-built project.
    ASSERT_FALSE(project_->EnsureIndexed({}).has_value());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void Write(const std::string& rel, const std::string& text) {
    const std::filesystem::path path = root_ + "/" + rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // The labels and scores for the name typed before the mark.
  std::vector<std::string> Complete(const std::string& marked,
                                    const std::string& rel = "src/New.php") {
    const test::Annotations a(marked);
    const std::string path = root_ + "/" + rel;
    const int64_t offset = a.point().offset;
    // Walks back from the cursor to the start of the typed name. In "<?php\n$x = new Foo^" the
    // offset is 18 and the walk stops after the space at 15, leaving "Foo".
    int64_t start = offset;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(a.text()[start - 1])) ||
                         a.text()[start - 1] == '\\')) {
      --start;
    }
    std::vector<std::string> out;
    for (const NamespaceItem& item :
         CompleteNamespaceNames(project_.get(), path, a.text(), offset,
                                a.text().substr(start, offset - start), start, true)) {
      out.push_back(item.label + " " + std::to_string(item.score));
      // The replaced range has to end at the cursor; annotation lines count from 1, completion
      // positions from 0.
      EXPECT_EQ(item.range->second,
                (CompletionPosition{a.point().line - 1, a.point().utf16_column}));
      EXPECT_EQ(item.label_description, "namespace");
    }
    return out;
  }
  std::string root_;
  std::shared_ptr<workspace::Workspace> project_;
};

TEST_F(NamespaceNamesTest, CandidatesOfTypedNames) {
  using V = std::vector<std::string>;
  // Foo is itself a namespace, so its direct children are offered, but not Foo\Bar\Deep one level
  // further down.
  EXPECT_EQ(Complete("<?php\n$x = new Foo^"), (V{"Foo\\Bar 190", "Foo\\Baz 190"}));
  EXPECT_EQ(Complete("<?php\n$x = new Fo^"), (V{"Fob 145", "Foo 145"}));
  EXPECT_EQ(Complete("<?php\n$x = new Foo\\^"), (V{"Foo\\Bar 180", "Foo\\Baz 180"}));
  EXPECT_EQ(Complete("<?php\n$x = new Foo\\Ba^"), (V{"Foo\\Bar 195", "Foo\\Baz 195"}));
  EXPECT_EQ(Complete("<?php\n$x = new \\Foo\\Ba^"), (V{"\\Foo\\Bar 195", "\\Foo\\Baz 195"}));
  // A fully typed Foo\Bar is not offered again; only what lies below it remains.
  EXPECT_EQ(Complete("<?php\n$x = new Foo\\Bar^"), (V{"Foo\\Bar\\Deep 160"}));
  // Inside namespace Foo a relative name resolves below it...
  EXPECT_EQ(Complete("<?php\nnamespace Foo;\n$x = new Bar\\^"), (V{"Bar\\Deep 180"}));
  // ...but a first segment equal to the current namespace's is taken as
  // written, in any case.
  EXPECT_EQ(Complete("<?php\nnamespace Foo;\n$x = new foo\\Ba^;\n", "src/Cur.php"),
            (V{"foo\\Bar 195", "foo\\Baz 195"}));
  // An import names the namespace.
  EXPECT_EQ(Complete("<?php\nuse Foo\\Bar as Q;\n$x = new Q\\^"), (V{"Q\\Deep 180"}));
  EXPECT_TRUE(Complete("<?php\n$x = new ^").empty());
}

TEST_F(NamespaceNamesTest, TheFilesPsr4Namespace) {
  // New.php is never written: the path and the PSR-4 map are enough for the suggestion.
  auto item = SuggestNamespaceDeclaration(project_.get(), root_ + "/src/Bar/Deep/New.php");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->label, "Foo\\Bar\\Deep");
  EXPECT_EQ(item->kind, kCompletionKindModule);
  EXPECT_EQ(item->detail, "namespace (PSR-4)");
  EXPECT_FALSE(SuggestNamespaceDeclaration(project_.get(), root_ + "/other/New.php"));
  EXPECT_FALSE(SuggestNamespaceDeclaration(nullptr, root_ + "/src/New.php"));
}

}  // namespace
}  // namespace phpq::lsp::projects
