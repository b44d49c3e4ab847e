/*
 * Checks which names are offered after keywords such as new, extends or use, in what order and
 * with which edit. A small PHP project is built once for the suite; a marked text is then passed
 * to the completion function as if it were a file of that project, with the cursor mark giving the
 * offset. Results are looked up by full name or reduced to their kinds. The last test needs no
 * project and checks scores and keys on symbols made by hand.
 */
#include "lsp/navigation/class_name_items.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// A file of the namespace App\Models that asks at its unnamed point.
constexpr char kAsker[] =
    "<?php\nnamespace App\\Models;\n\nfunction ask()\n{\n    $x = new ^Cat();\n}\n";

// Holds the symbol kinds the cases ask for, the name Dup in two spellings, and classes inside,
// below and outside App\Models for the ranking test.
MarkedProject::Files Fixture() {
  MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/classnames"})"},
      {"src/Models/Cat.php", R"php(<?php
namespace App\Models;

class Cat {}
abstract class Animal {}
interface Pet {}
interface Fed {}
enum Color {}
trait Purrs {}
function meow() {}
const LIVES = 9;
class Dup {}
)php"},
      {"src/Models/Sub/Kitten.php", "<?php\nnamespace App\\Models\\Sub;\n\nclass Kitten {}\n"},
      {"src/Other/Dog.php", "<?php\nnamespace Other;\n\nclass Dog {}\n"},
      {"src/Models/Asker.php", kAsker},
      {"src/Models/dup.php", "<?php\nnamespace app\\models;\n\nclass DUP {}\n"},
  };
  std::string many = "<?php\nnamespace Zoo;\n";
  // These 210 classes alone pass the limit of 200, so the cut is reached whatever else the project
  // holds.
  for (int i = 0; i < 210; ++i) many += "class Zebra" + std::to_string(1000 + i) + " {}\n";
  files.push_back({"src/Zoo.php", many});
  return files;
}

class ClassNameItemsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("classnames", Fixture()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // The candidates at the unnamed point of a marked text, as if it were
  // the text of a new file of the project.
  static ClassNameCandidates At(const std::string& marked, int trigger = 1) {
    // The path passed below, src/Asking.php, is not among the fixture's files, so the project is
    // found through Cat.php instead.
    const test::Annotations a(marked);
    return ClassNameCompletion(project_->Project("src/Models/Cat.php").get(),
                               project_->Path("src/Asking.php"), a.text(), a.point().offset,
                               trigger);
  }
  // The map points into c.items, so c must outlive any use of the pointers. Of two items with the
  // same name the later one wins.
  static std::map<std::string, const ClassNameCandidate*> ByFqcn(const ClassNameCandidates& c) {
    std::map<std::string, const ClassNameCandidate*> out;
    for (const ClassNameCandidate& item : c.items) out[item.symbol->fqcn] = &item;
    return out;
  }
  static std::set<std::string> KindsOf(const ClassNameCandidates& c) {
    std::set<std::string> out;
    for (const ClassNameCandidate& item : c.items)
      out.insert(std::string(symbols::String(item.symbol->kind)));
    return out;
  }
  static MarkedProject* project_;
};
MarkedProject* ClassNameItemsTest::project_ = nullptr;

TEST_F(ClassNameItemsTest, EachContextOffersItsKinds) {
  struct Case {
    const char* marked;
    int context;
    std::set<std::string> kinds;
  };
  // Kinds are compared as whole sets, so an extra kind fails as much as a missing one. The word
  // `use` means an import at the top of a file but a trait inside a class body, hence the two
  // contexts.
  const Case cases[] = {
      {"<?php\n$x = new   ^", kAfterNew, {"class"}},
      {"<?php\nif ($x instanceof ^", kAfterInstanceof, {"class", "interface", "enum"}},
      {"<?php\nclass A extends ^", kAfterExtends, {"class", "interface"}},
      {"<?php\nclass A implements Pet, ^", kAfterImplements, {"interface"}},
      {"<?php\nuse const ^", kAfterUseConst, {"const"}},
      {"<?php\nuse function ^", kAfterUseFunction, {"function"}},
      {"<?php\nuse ^", kImportLine, {"class", "interface", "trait", "enum"}},
      {"<?php\nclass A {\n    use ^", kTraitUse, {"trait"}},
      {"<?php\ntry {} catch (^", kCatchType, {"class"}},
  };
  for (const Case& c : cases) {
    const ClassNameCandidates got = At(c.marked);
    EXPECT_TRUE(got.handled) << c.marked;
    EXPECT_EQ(got.context, c.context) << c.marked;
    EXPECT_EQ(KindsOf(got), c.kinds) << c.marked;
  }
  // Abstract classes are no candidates of `new`.
  const auto after_new = ByFqcn(At("<?php\n$x = new ^"));
  // The candidates died with the statement above, so only the keys of this map may be read, not
  // its pointers.
  EXPECT_TRUE(after_new.contains("App\\Models\\Cat"));
  EXPECT_FALSE(after_new.contains("App\\Models\\Animal"));
}

TEST_F(ClassNameItemsTest, ImportFlagsAndTheImportLineSpan) {
  // Only what follows the keyword directly is completed here: the span is
  // empty, at the cursor.
  const test::Annotations a("<?php\nuse [[]]^");
  const ClassNameCandidates line = At("<?php\nuse [[]]^");
  const auto cat = ByFqcn(line).at("App\\Models\\Cat");
  EXPECT_FALSE(cat->import_edit);
  ASSERT_TRUE(cat->span.has_value());
  EXPECT_EQ(cat->span->start, a.range().start.offset);
  EXPECT_EQ(cat->span->end, a.range().end.offset);
  ASSERT_TRUE(cat->span_range.has_value());
  EXPECT_EQ(cat->span_range->start.line, 1);
  EXPECT_EQ(cat->span_range->start.character, 4);
  EXPECT_EQ(cat->insert_text, "App\\Models\\Cat");

  const ClassNameCandidates body = At("<?php\nclass A {\n    use ^");
  const auto purrs = ByFqcn(body).at("App\\Models\\Purrs");
  EXPECT_TRUE(purrs->import_edit);
  EXPECT_FALSE(purrs->span.has_value());
  // The temporary candidates live until the end of the full expression, so reading through the
  // pointer is valid here.
  EXPECT_TRUE(ByFqcn(At("<?php\n$x = new ^")).at("Other\\Dog")->import_edit);
}

TEST_F(ClassNameItemsTest, NamespaceAndSourceRanking) {
  const test::Annotations& a = project_->Marks("src/Models/Asker.php");
  const ClassNameCandidates got =
      ClassNameCompletion(project_->Project("src/Models/Asker.php").get(),
                          project_->Path("src/Models/Asker.php"), a.text(), a.point().offset, 1);
  const auto by = ByFqcn(got);
  const int cat = by.at("App\\Models\\Cat")->score;
  // Cat shares the namespace of the asking file. Kitten, one namespace below, scores 150 less and
  // Dog, in an unrelated one, 400 less, which leaves Kitten 250 above Dog.
  EXPECT_EQ(cat - by.at("App\\Models\\Sub\\Kitten")->score, 150);
  EXPECT_EQ(cat - by.at("Other\\Dog")->score, 400);
  EXPECT_EQ(got.items.front().symbol->namespace_name, std::string_view("App\\Models"));
  // Two spellings of one name give one candidate.
  int dups = 0;
  for (const ClassNameCandidate& c : got.items)
    if (base::EqualsAsciiFold(c.symbol->fqcn, "App\\Models\\Dup")) ++dups;
  EXPECT_EQ(dups, 1);
  // More than 200 fit: the best 200, best first.
  ASSERT_EQ(got.items.size(), kMaxClassCandidates);
  for (size_t i = 1; i < got.items.size(); ++i)
    EXPECT_GE(got.items[i - 1].score, got.items[i].score);
  EXPECT_TRUE(got.incomplete);
}

TEST_F(ClassNameItemsTest, OnlyInvokedCompletionInAKeywordContextIsHandled) {
  // In LSP, trigger kind 1 is invoked completion and 2 is a trigger character.
  EXPECT_FALSE(At("<?php\n$x = new ^", 2).handled);
  EXPECT_FALSE(At("<?php\n$x = foo(^").handled);
  // Here `new` is the name of a variable, not the keyword.
  EXPECT_FALSE(At("<?php\n$new ^").handled);
  const ClassNameCandidates none = ClassNameCompletion(nullptr, "", "new ", 4, 1);
  EXPECT_FALSE(none.handled);
  // The context is reported even without a project, so it is worked out from the text alone.
  EXPECT_EQ(none.context, kAfterNew);

  // A project without symbols: handled, empty, incomplete.
  auto empty = workspace::Workspace::CreateWithoutCache(project_->Path("src/Other"), "8.3");
  ASSERT_TRUE(empty.has_value());
  const ClassNameCandidates nothing = ClassNameCompletion(empty->get(), "", "new ", 4, 1);
  EXPECT_TRUE(nothing.handled);
  EXPECT_TRUE(nothing.incomplete);
  EXPECT_TRUE(nothing.items.empty());
}

TEST(ClassNameScoreTest, ProjectSourcesAndCandidateKeys) {
  symbols::Symbol s;
  s.kind = symbols::SymbolKind::kClass;
  s.name = "Cat";
  s.file = "/p/src/Cat.php";
  EXPECT_TRUE(IsProjectSourceSymbol("/p", s));
  // The root matches in any letter case and with or without a closing slash. An empty root matches
  // nothing, and files below vendor do not count as project sources.
  EXPECT_TRUE(IsProjectSourceSymbol("/P/", s));
  EXPECT_FALSE(IsProjectSourceSymbol("/pp", s));
  EXPECT_FALSE(IsProjectSourceSymbol("", s));
  symbols::Symbol dep = s;
  dep.file = "/p/vendor/acme/Cat.php";
  EXPECT_FALSE(IsProjectSourceSymbol("/p", dep));
  // The two symbols differ only in their file, so the 200 points are what being a project source
  // is worth.
  EXPECT_EQ(ClassCandidateScore("/p", "", s, "") - ClassCandidateScore("/p", "", dep, ""), 200);
  // With no full name set, the key is made of the file and the short name, both lower-cased. Once
  // there is a full name it is the whole key, so two spellings of one class share a key.
  EXPECT_EQ(CandidateKey(s), "/p/src/cat.php|cat");
  s.fqcn = "App\\Cat";
  EXPECT_EQ(CandidateKey(s), "app\\cat");
}

}  // namespace
}  // namespace phpq::lsp::navigation
