/*
 * Sends FindReferences requests into a small PHP project with marked sources and compares the JSON
 * of each answer with the marked ranges, order included. One MarkedProject serves the whole
 * fixture: At turns a marked point into a request, and Expected turns range names into the list
 * the answer must equal. One test swaps the text of an open document and puts the old text back,
 * because the other tests read the same project. The last test needs no project and works on edge
 * lists alone.
 */
#include "lsp/navigation/references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// In the PHP text $name[[...]] marks a range and $name^ a point, and ranges may nest. The ranges
// have the extent the answer must have: a call or a static property access counts as a whole, as
// in helper() or self::$count, while the class in Base::$count is only the name. $total stands in
// the file's top scope, as a local variable and behind a global statement, so that scopes must be
// kept apart.
const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/references"})"},
      {"src/Model.php", R"php(<?php
namespace App;

interface Contract
{
    public function run(): void;
}

class $basedecl[[Base]] implements Contract
{
    public static $countdecl[[$count]] = 0;

    public function $rundecl[[run]](): void
    {
        $selfw[[$self1[[self]]::$count]] = $selfr[[$self2[[self]]::$count]] + 1;
    }
}

function $helperdecl[[hel$helperat^per]](): int
{
    return 1;
}

// A function that shares the class's name but for its case.
function $basefndecl[[ba$basefnat^se]](): int
{
    return 2;
}
)php"},
      {"src/main.php", R"php(<?php
namespace App;

$top[[$total]] = $call1[[helper()]];
$base = $new1[[new Ba$baseat^se()]];
$runcall[[$base->r$runat^un()]];
echo $mainr[[$basecls[[Base]]::$co$countat^unt]], $call2[[helper()]];
echo $basefncall[[ba$basecallat^se()]];

function local(): int
{
    $local1[[$total]] = 2;
    return $local2[[$to$localat^tal]];
}

function globals(): int
{
    global $glob1[[$total]];
    return $glob2[[$to$globalat^tal]];
}

function jumps(): void
{
    $goto1[[goto do$gotoat^ne;]]
    echo 1;
    $label[[done:]]
    $goto2[[goto done;]]
}

echo nothing$nothing^here();
)php"},
  };
  return files;
}

class ReferencesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("refs", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static MarkedProject* project_;

  // Marks count lines from one and the request counts from zero, hence the minus one. The column
  // goes in as UTF-16 units, unchanged.
  static ReferencesAnswer At(const std::string& rel, const std::string& point, bool decl) {
    const test::Point p = project_->Marks(rel).point(point);
    return FindReferences(project_->env(), project_->Path(rel), p.line - 1, p.utf16_column, decl);
  }
  // "[loc,loc,...]" of marked ranges, each "file#name".
  static std::string Expected(const std::vector<std::string>& marks) {
    // Splits src/main.php#call1 into the file src/main.php and the mark call1. An entry needs its
    // '#', as both halves are cut there. No marks give "[]", which is not the same answer as
    // "null".
    std::string out = "[";
    for (size_t i = 0; i < marks.size(); ++i) {
      const size_t hash = marks[i].find('#');
      if (i > 0) out.push_back(',');
      out += project_->LocationOf(marks[i].substr(0, hash), marks[i].substr(hash + 1));
    }
    return out + "]";
  }
};
MarkedProject* ReferencesTest::project_ = nullptr;

struct Case {
  const char* name;
  const char* file;
  const char* point;
  // Whether the request asks for the declarations along with the uses.
  bool declaration;
  std::vector<std::string> expected;  // in answer order
};

TEST_F(ReferencesTest, AnswersTheUsesThenTheDeclarations) {
  const std::vector<Case> cases = {
      {"function uses",
       "src/Model.php",
       "helperat",
       false,
       {"src/main.php#call1", "src/main.php#call2"}},
      {"declaration after the uses",
       "src/Model.php",
       "helperat",
       true,
       {"src/main.php#call1", "src/main.php#call2", "src/Model.php#helperdecl"}},
      {"class uses",
       "src/main.php",
       "baseat",
       false,
       {"src/Model.php#self1", "src/Model.php#self2", "src/main.php#new1", "src/main.php#basecls"}},
      // One lower-case key, two symbols: each is told apart by the edge's kind.
      {"function named like the class",
       "src/Model.php",
       "basefnat",
       true,
       {"src/main.php#basefncall", "src/Model.php#basefndecl"}},
      {"its call", "src/main.php", "basecallat", false, {"src/main.php#basefncall"}},
      {"method through an inferred receiver",
       "src/main.php",
       "runat",
       true,
       {"src/main.php#runcall", "src/Model.php#rundecl"}},
      // The initialising write in the declaration is never a use.
      {"static property without its initialiser",
       "src/main.php",
       "countat",
       true,
       {"src/Model.php#selfw", "src/Model.php#selfr", "src/main.php#mainr",
        "src/Model.php#countdecl"}},
      // A label and its gotos, whatever the declaration flag.
      {"goto label",
       "src/main.php",
       "gotoat",
       false,
       {"src/main.php#goto1", "src/main.php#label", "src/main.php#goto2"}},
      {"goto label with declarations",
       "src/main.php",
       "gotoat",
       true,
       {"src/main.php#goto1", "src/main.php#label", "src/main.php#goto2"}},
      {"local variable",
       "src/main.php",
       "localat",
       true,
       {"src/main.php#local1", "src/main.php#local2"}},
      {"global variable",
       "src/main.php",
       "globalat",
       false,
       {"src/main.php#glob1", "src/main.php#glob2", "src/main.php#top"}},
      {"nothing declared", "src/main.php", "nothing", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReferencesAnswer answer = At(c.file, c.point, c.declaration);
    // A cursor on a name without a declaration still gets an answer, the empty list; null is kept
    // for documents outside every project.
    EXPECT_FALSE(answer.null);
    EXPECT_EQ(answer.json, Expected(c.expected));
  }
}

TEST_F(ReferencesTest, AnOpenDocumentIsAnsweredFromItsText) {
  const std::string path = project_->Path("src/main.php");
  const test::Annotations edited(R"php(<?php
namespace App;

echo 1;
echo $moved[[helper()]];
)php");
  project_->documents().StoreOpenText(path, edited.text());
  const test::Range r = edited.range("moved");
  // One column past the start of the mark puts the cursor inside the name helper.
  const ReferencesAnswer fresh =
      FindReferences(project_->env(), path, r.start.line - 1, r.start.utf16_column + 1, false);
  // Puts the fixture's text back before anything is checked, since the project is shared with the
  // other tests.
  project_->documents().StoreOpenText(path, project_->Marks("src/main.php").text());
  Location loc;
  loc.uri = PathToUri(path);
  loc.range.start = {r.start.line - 1, r.start.utf16_column};
  loc.range.end = {r.end.line - 1, r.end.utf16_column};
  // The list holds exactly one location, so neither a stale use nor a second copy of the fresh one
  // may appear.
  EXPECT_EQ(fresh.json, "[" + *MarshalJSON(loc) + "]");
}

TEST_F(ReferencesTest, ADocumentOutsideEveryProjectIsNull) {
  const ReferencesAnswer answer =
      FindReferences(project_->env(), "/nonexistent-phpq/outside.php", 0, 0, false);
  EXPECT_TRUE(answer.null);
  EXPECT_EQ(answer.json, "null");
}

// Edges a and fresh belong to /p/a.php, b to another file. Replacing the edges of a.php drops a,
// keeps b and puts fresh behind it, so the result is b, fresh.
TEST(ReferenceEdgesTest, ReplaceFileEdgesSwapsOneFilesEdges) {
  symbols::RefEdge a{"F", "f", symbols::RefKind::kFunctionCall, "/p/a.php", base::Position{}};
  symbols::RefEdge b{"F", "f", symbols::RefKind::kFunctionCall, "/p/b.php", base::Position{}};
  // The position is what sets this edge apart from a; every other field is equal.
  symbols::RefEdge fresh{"F", "f", symbols::RefKind::kFunctionCall, "/p/a.php",
                         base::Position{2, 2, 5, 9}};
  EXPECT_EQ(ReplaceFileEdges({a, b}, {fresh}, "/p/a.php"),
            (std::vector<symbols::RefEdge>{b, fresh}));
  EXPECT_EQ(ReplaceFileEdges({}, {fresh}, "/p/a.php"), (std::vector<symbols::RefEdge>{fresh}));
  // Keys are in lower case, as PHP ignores the case of function and class names.
  EXPECT_EQ(EdgeTargetKey({"App\\F", "", symbols::RefKind::kFunctionCall, "", {}}), "app\\f");
  EXPECT_TRUE(TargetKeySet({}, {a}).empty());
}

}  // namespace
}  // namespace phpq::lsp::navigation
