/*
 * Checks what a rename would do to a PHP project: which ranges change, which files move, and with
 * what message a rename is refused. The plans are compared and never applied, so the tests of the
 * fixture can share one project. Plan looks a symbol up by its full name and asks
 * ComputeRenameEdits for the plan, and Edit builds the expected edit from a marked range. The
 * rules for new names, the refusals by kind and the search for a name in a line are tested without
 * that project.
 */
#include "lsp/navigation/rename_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using symbols::Symbol;
using symbols::SymbolKind;
using testing::MarkedProject;

// Several files exist for one refusal or exception each. Foo.php is named exactly like its class,
// widget.php is not. Spare.php declares nothing, so only its file name can be in the way. The two
// helper files declare the same function, and Person declares a method that its trait has too.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/rename"})"},
      {"src/Foo.php", R"php(<?php
namespace App;

class $foo[[Foo]] extends Base
{
    public static $countdecl[[$count]] = 0;
    public $sizedecl[[$size]] = 1;

    public function run(): void
    {
        self::$countrw[[$count]] += 1;
        $this->$sizew[[size]] = self::$countr[[$count]];
    }

    public function base(): void
    {
    }
}
)php"},
      {"src/Base.php", R"php(<?php
namespace App;

class Base
{
    public function base(): void
    {
    }
}
)php"},
      {"src/Bar.php", R"php(<?php
namespace App;

class Bar
{
}
)php"},
      {"src/main.php", R"php(<?php
namespace App;

$f = new $foonew[[Foo]]();
echo $foostatic[[Foo]]::$countmain[[$count]], $f->$sizemain[[size]];
)php"},
      {"src/widget.php", R"php(<?php
namespace App;

class $widget[[Widget]]
{
}
)php"},
      {"src/Uses.php", R"php(<?php
namespace App;

trait Named
{
    public function name(): string
    {
        return '';
    }
}

class Person
{
    use Named;

    public function name(): string
    {
        return 'p';
    }
}
)php"},
      {"src/helpers_a.php", R"php(<?php
namespace App;

function helper(): int
{
    return 1;
}
)php"},
      {"src/helpers_b.php", R"php(<?php
namespace App;

function helper(): int
{
    return 2;
}
)php"},
      {"src/Gizmo.php", R"php(<?php
namespace App;

class Gizmo
{
}
)php"},
      {"src/Spare.php", R"php(<?php
echo 'spare';
)php"},
      {"src/calls.php", R"php(<?php
namespace App;

echo helper();
)php"},
  };
  return files;
}

class RenamePlanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("rename", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  static lookups::ProjectPtr Project() { return project_->Project("src/Foo.php"); }
  static lookups::SymbolPtr Lookup(std::string_view name) { return Project()->LookupSymbol(name); }
  // Passes no text provider and no open paths, as if no document were open in an editor. An error
  // comes back as a result, so callers check has_value before they use the plan.
  static base::Result<RenamePlan> Plan(std::string_view fqcn, std::string_view new_name) {
    return ComputeRenameEdits(Project().get(), Lookup(fqcn), new_name, nullptr, {});
  }
  // The edit of a marked range with its new text.
  static RenameEdit Edit(const std::string& rel, const std::string& range, std::string text) {
    // The line is turned from one-based to zero-based. Columns are the plain ones here, not the
    // UTF-16 ones that requests take. Only the start line is used, so a marked range must not span
    // lines.
    const test::Range r = project_->Marks(rel).range(range);
    return {r.start.line - 1, r.start.column, r.end.column, std::move(text)};
  }
};
MarkedProject* RenamePlanTest::project_ = nullptr;

TEST(RenameNameTest, CheckNewName) {
  struct Case {
    const char* name;
    const char* error;  // "" when accepted
  };
  // A leading digit is refused without naming a character, while a bad character further on is
  // quoted in the message. Letters outside ASCII pass, as PHP allows them in names.
  const Case cases[] = {
      {"", "the new name is empty"},
      {"9lives", "\"9lives\" is not a valid name"},
      {"foo-bar", "\"foo-bar\" is not a valid name: it holds \"-\""},
      {"a b", "\"a b\" is not a valid name: it holds \" \""},
      {"_x9", ""},
      {"Größe", ""},
      {"énergie", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckNewName(c.name).value_or(""), c.error);
  }
}

TEST(RenameNameTest, RefusedKinds) {
  // Builds a symbol that has just a kind and a name and passes no project, so the answer can rest
  // on the kind alone. An empty string means that the target is accepted.
  auto refusal = [](SymbolKind kind) {
    Symbol s;
    s.kind = kind;
    s.name = s.fqcn = "X";
    return CheckRenameTarget(nullptr, symbols::Share(std::move(s))).value_or("");
  };
  EXPECT_EQ(refusal(SymbolKind::kNamespace), "renaming namespace declarations is not supported");
  EXPECT_EQ(refusal(SymbolKind::kUse),
            "renaming use-statement imports is not supported; rename the original symbol instead");
  EXPECT_EQ(refusal(SymbolKind::kVar), "renaming global stub variables is not supported");
  EXPECT_EQ(refusal(SymbolKind::kFunction), "");
  EXPECT_EQ(CheckRenameTarget(nullptr, nullptr).value_or(""), "there is no symbol to rename");
  // With neither project nor symbol the plan is an error with the same message as the check above,
  // not a crash.
  const auto plan = ComputeRenameEdits(nullptr, nullptr, "x", nullptr, {});
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message, "there is no symbol to rename");
}

TEST_F(RenamePlanTest, ClassRenameRenamesItsFile) {
  const auto plan = Plan("App\\Foo", "Qux");
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->kind, SymbolKind::kClass);
  // The declaration is the only edit in Foo.php: self in self::$count refers to the class as well,
  // but it is a keyword and stays. The call of at fails the test if the file has no edits.
  EXPECT_EQ(plan->edits.at(project_->Path("src/Foo.php")),
            (std::vector<RenameEdit>{Edit("src/Foo.php", "foo", "Qux")}));
  EXPECT_EQ(plan->edits.at(project_->Path("src/main.php")),
            (std::vector<RenameEdit>{Edit("src/main.php", "foonew", "Qux"),
                                     Edit("src/main.php", "foostatic", "Qux")}));
  EXPECT_EQ(
      plan->renames,
      (std::vector<FileRename>{{project_->Path("src/Foo.php"), project_->Path("src/Qux.php")}}));
  // The base name must equal the class name exactly.
  const auto widget = Plan("App\\Widget", "Gadget");
  ASSERT_TRUE(widget.has_value()) << widget.error().message;
  // The class is Widget and the file widget.php; the difference in case is enough to leave the
  // file alone.
  EXPECT_TRUE(widget->renames.empty());
}

TEST_F(RenamePlanTest, AnExistingNameIsRefused) {
  // The conflict is looked for under the full name, so Bar typed for App\Foo collides with
  // App\Bar.
  const auto plan = Plan("App\\Foo", "Bar");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message, "App\\Bar already exists");
  // Only the letter case changes: no conflict with itself.
  const auto lower = Plan("App\\Foo", "FOO");
  ASSERT_TRUE(lower.has_value()) << lower.error().message;
  // Foo.php still has to become FOO.php, so the plan holds one file rename although the class is
  // the same to PHP.
  EXPECT_EQ(lower->renames.size(), 1u);
}

// The file rename would overwrite another file: refused, nothing is lost.
TEST_F(RenamePlanTest, AFileRenameNeverReplacesAnotherFile) {
  // No class is called Spare, so the new name itself is free. The refusal can only come from
  // src/Spare.php, which Gizmo.php would have to replace.
  const auto plan = Plan("App\\Gizmo", "Spare");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message, "cannot rename " + project_->Path("src/Gizmo.php") + ": " +
                                      project_->Path("src/Spare.php") + " already exists");
}

TEST_F(RenamePlanTest, PropertyForms) {
  // Typed with or without "$": declarations and static accesses get "$",
  // instance accesses none.
  for (const char* typed : {"total", "$total"}) {
    SCOPED_TRACE(typed);
    // The lookup name contains the "$" of the property. Static accesses need it in the new text
    // too, since self::total would name a class constant.
    const auto plan = Plan("App\\Foo::$count", typed);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    EXPECT_EQ(plan->kind, SymbolKind::kProperty);
    // The compound assignment reads and writes at one site: one edit.
    EXPECT_EQ(plan->edits.at(project_->Path("src/Foo.php")),
              (std::vector<RenameEdit>{Edit("src/Foo.php", "countdecl", "$total"),
                                       Edit("src/Foo.php", "countrw", "$total"),
                                       Edit("src/Foo.php", "countr", "$total")}));
    EXPECT_EQ(plan->edits.at(project_->Path("src/main.php")),
              (std::vector<RenameEdit>{Edit("src/main.php", "countmain", "$total")}));
  }
  for (const char* typed : {"width", "$width"}) {
    SCOPED_TRACE(typed);
    // In $this->size the marked range is the bare word, and the new text must be bare as well:
    // $this->$width would read the property whose name is stored in the variable $width. The
    // declaration keeps its "$".
    const auto plan = Plan("App\\Foo::$size", typed);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    EXPECT_EQ(plan->edits.at(project_->Path("src/Foo.php")),
              (std::vector<RenameEdit>{Edit("src/Foo.php", "sizedecl", "$width"),
                                       Edit("src/Foo.php", "sizew", "width")}));
    EXPECT_EQ(plan->edits.at(project_->Path("src/main.php")),
              (std::vector<RenameEdit>{Edit("src/main.php", "sizemain", "width")}));
  }
}

TEST_F(RenamePlanTest, RefusedDeclarations) {
  // Renaming only the method in Foo would end the override of Base::base, so the plan points to
  // the parent's declaration.
  const auto overriding = Plan("App\\Foo::base", "other");
  ASSERT_FALSE(overriding.has_value());
  EXPECT_EQ(overriding.error().message, "base overrides the method of App\\Base in " +
                                            project_->Path("src/Base.php") +
                                            "; rename that one instead");
  // Person uses the trait Named and declares name() itself. The two declarations hang together,
  // and the message lists both owners.
  const auto with_trait = Plan("App\\Person::name", "title");
  ASSERT_FALSE(with_trait.has_value());
  EXPECT_EQ(with_trait.error().message,
            "renaming this member would also rename the declarations of App\\Named, App\\Person");
  // The topmost declaration may be renamed, though Foo overrides it; the refusal above concerns
  // only the overriding side.
  const auto parent = Plan("App\\Base::base", "root");
  EXPECT_TRUE(parent.has_value()) << parent.error().message;
}

TEST_F(RenamePlanTest, ReferencesThatCannotBeToldApart) {
  // Both helper files declare App\helper, and the call in calls.php could mean either. The plan is
  // refused as a whole instead of choosing one, and the message names the calling file and both
  // declaring files.
  const auto plan = Plan("App\\helper", "assist");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message,
            "cannot tell which declaration of App\\helper these files name: " +
                project_->Path("src/calls.php") + " (declared in " +
                project_->Path("src/helpers_a.php") + ", " + project_->Path("src/helpers_b.php") +
                ")");
}

TEST_F(RenamePlanTest, AnOpenDocumentIsPlannedFromItsText) {
  const std::string main = project_->Path("src/main.php");
  // One blank turned into a line break: the index's offsets still point at
  // the names, which now lie one line further down.
  const test::Annotations edited(R"php(<?php
namespace App;

$f =
new $foonew[[Foo]]();
echo $foostatic[[Foo]]::$count, $f->size;
)php");
  // Guards the premise of the test: one byte was replaced by one byte, so offsets taken from the
  // old text still fit. The Foo after new moves from column 9 to column 4 of the next line,
  // counted from zero, while its offset stays the same.
  ASSERT_EQ(edited.text().size(), project_->Marks("src/main.php").text().size());
  const auto plan = ComputeRenameEdits(Project().get(), Lookup("App\\Foo"), "Qux",
                                       [&](const std::string& path) -> std::optional<std::string> {
                                         // Only main.php has an open text; for other paths the
                                         // provider returns nothing.
                                         if (path == main) return edited.text();
                                         return std::nullopt;
                                       },
                                       {main});
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  // Takes the ranges from the edited text, unlike Edit, which reads the marks of the project's
  // file.
  auto edit = [&](const std::string& range) {
    const test::Range r = edited.range(range);
    return RenameEdit{r.start.line - 1, r.start.column, r.end.column, "Qux"};
  };
  EXPECT_EQ(plan->edits.at(main), (std::vector<RenameEdit>{edit("foonew"), edit("foostatic")}));
}

TEST(LocateNameTest, FindsTheNameOnTheLineOfTheOffset) {
  // The first marked line has an earlier foo in foo(1), behind the fwd point: looking forward
  // comes first, so the later one is found. On the last line two whole words foo precede the
  // expected one, but they are namespace segments. All matches lie on the line of the offset, even
  // where the calls below pass a different line number.
  const test::Annotations marked(R"php(<?php
$a = foo(1); foobar(); $fwd^ $c = $hit[[foo]]();
$back[[foo]]() + $bwd^ 2;
$q = new $ns^foo\foo\$last[[foo]]();
)php");
  const std::string text = marked.text();
  // Answers with the marked text for every path, so x.php need not exist.
  const DocumentTextProvider texts = [&](const std::string&) -> std::optional<std::string> {
    return text;
  };
  auto edit_of = [&](const std::string& range) {
    const test::Range r = marked.range(range);
    return RenameEdit{r.start.line - 1, r.start.column, r.end.column, "baz"};
  };
  // Direct hit at the offset.
  EXPECT_EQ(LocateNameInLine("x.php", marked.range("hit").start.offset, 1, "foo", "baz", texts),
            edit_of("hit"));
  // Forward from a stale offset; "foobar" is no whole word.
  EXPECT_EQ(LocateNameInLine("x.php", marked.point("fwd").offset, 1, "foo", "baz", texts),
            edit_of("hit"));
  // Backward when nothing follows, and on the line that holds the offset
  // whatever line the index gave.
  EXPECT_EQ(LocateNameInLine("x.php", marked.point("bwd").offset, 0, "foo", "baz", texts),
            edit_of("back"));
  // A qualified name's namespace segments are passed over for its last.
  EXPECT_EQ(LocateNameInLine("x.php", marked.point("ns").offset, 2, "foo", "baz", texts),
            edit_of("last"));
  // Offset 0 lies on the line of the opening tag, which has no foo. The search does not go on to
  // the next line, although that one has some.
  EXPECT_FALSE(LocateNameInLine("x.php", 0, 0, "foo", "baz", texts).has_value());
  // Without a provider and without a readable file there is no text to search, and the result is
  // empty.
  EXPECT_FALSE(
      LocateNameInLine("/nonexistent-phpq/x.php", 3, 0, "foo", "baz", nullptr).has_value());
  // Offsets outside the text are clamped.
  EXPECT_EQ(LocateNameInLine("x.php", 1 << 20, 0, "foo", "baz", texts), std::nullopt);
}

}  // namespace
}  // namespace phpq::lsp::navigation
