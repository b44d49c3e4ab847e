/*
 * Compares document outlines with expected text, so that one string covers nesting, order, kinds,
 * details and line spans. The fixture tests share one indexed project for the whole suite and send
 * their requests through DocumentSymbolsOf. The plain tests hand symbols they made themselves
 * straight to the builder, the detail function and the cache. Because the project's document store
 * outlives a single test, the test that opens a text in it also closes it.
 */
#include "lsp/navigation/document_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/document_paths.h"
#include "marked_project.h"

namespace phpq::lsp::navigation {
namespace {

using testing::MarkedProject;

// One line per record: indentation by depth, name, [kind], detail, and the
// lines (from 1) the range spans.
void Render(const std::vector<DocumentSymbol>& list, int depth, std::string& out) {
  for (const DocumentSymbol& s : list) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + s.name + " [" +
           std::to_string(s.kind) + "]";
    if (!s.detail.empty()) out += " " + s.detail;
    out +=
        " " + std::to_string(s.range.start.line + 1) + "-" + std::to_string(s.range.end.line + 1);
    // Checked while rendering, so each outline comparison also verifies this for every node it
    // prints, group nodes such as "Methods" included. A mismatch is reported under the node's name
    // and rendering goes on.
    EXPECT_EQ(s.range, s.selection_range) << s.name;
    out += "\n";
    Render(s.children, depth + 1, out);
  }
}

std::string Outline(const std::vector<DocumentSymbol>& list) {
  std::string out;
  Render(list, 0, out);
  return out;
}

constexpr char kOutlineFile[] = R"php(<?php
namespace App\One;

/**
 * @method static int make(string $a)
 * @property int $magic
 */
class Alpha
{
    use Helper;
    public const A = 1;
    private const B = 2;
    public $prop;
    protected static int $count = 0;
    protected static function build(): int { return 1; }
}

function between(): string { return ''; }

enum Suit: string
{
    case Hearts = 'h';
}

namespace App\Two;

trait Helper { public function help() {} }
interface Shape { public function area(): float; }
)php";

// A member group runs from the start of its first entry to the end of its last: Properties starts
// with $prop on 13 and ends with $magic, whose span is the class's 8-16, which gives 13-16.
// Members from the doc comment have no line of their own and take the class's. A namespace has the
// span of its first class, so App\One shows 8-16 although Suit ends on 23. Functions come after
// the types, even when declared between them.
constexpr char kOutline[] = R"(App\One [3] 8-16
  Alpha [5] 8-16
    Traits [2] 10-10
      Helper [11] 10-10
    Constants [14] 11-12
      A [14] 🌎 public const 11-11
      B [14] 🔒 private const 12-12
    Properties [7] 13-16
      $prop [7] 🌎 public 13-13
      $count [7] 🔓 protected static 14-14
      $magic [7] 🌎 public 8-16
    Methods [6] 15-15
      build() [6] 🔓 protected static int 15-15
    Magic Methods [2] 8-16
      make() [6] 🌎 public static int 8-16
  Suit [10] 20-23
    Constants [14] 22-22
      Hearts [22] case 22-22
  Functions [12] 18-18
    between() [12] string 18-18
App\Two [3] 27-27
  Helper [11] 27-27
    Methods [6] 27-27
      help() [6] 🌎 public 27-27
  Shape [11] 28-28
    Methods [6] 28-28
      area() [6] 🌎 public float 28-28
)";

class DocumentSymbolsTest : public ::testing::Test {
 protected:
  // The project is written and indexed once for the suite, not once per test.
  static void SetUpTestSuite() {
    project_ = new MarkedProject("document-symbols",
                                 {{"composer.json", R"({"name":"phpq/outline"})"},
                                  {"src/Outline.php", kOutlineFile},
                                  {"src/Global.php", "<?php\nclass G {}\nconst C = 1;\n"},
                                  {"src/Edited.php", "<?php\nclass Kept {}\n"},
                                  {"src/OnlyNs.php", "<?php\nnamespace Empty;\n"}});
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // The request names the document by URI, as a client would, so the relative path is first made
  // absolute in the project's folder.
  DocumentSymbolsAnswer Ask(const std::string& rel) {
    return DocumentSymbolsOf(project_->env(), project_->documents(),
                             PathToUri(project_->Path(rel)));
  }
  // Static because the test framework makes a new fixture object for each test, while the project
  // has to last for all of them.
  static MarkedProject* project_;
};
MarkedProject* DocumentSymbolsTest::project_ = nullptr;

TEST_F(DocumentSymbolsTest, OutlineOfTwoNamespaces) {
  EXPECT_EQ(Outline(Ask("src/Outline.php").symbols), kOutline);
}

TEST_F(DocumentSymbolsTest, GlobalDeclarationsAtTopLevel) {
  EXPECT_EQ(Outline(Ask("src/Global.php").symbols),
            "G [5] 2-2\nConstants [14] 3-3\n  C [14] const 3-3\n");
}

TEST_F(DocumentSymbolsTest, NamespaceAloneIsEmpty) {
  // A namespace without declarations gets no node of its own. The fallback flag must stay false:
  // this is a real, empty outline and not an older one answering for a broken text.
  const DocumentSymbolsAnswer a = Ask("src/OnlyNs.php");
  EXPECT_TRUE(a.symbols.empty());
  EXPECT_FALSE(a.fallback);
}

TEST_F(DocumentSymbolsTest, BrokenEditKeepsLastOutlineAndSecondAskHitsCache) {
  const std::string path = project_->Path("src/Edited.php");
  DocumentStore& docs = project_->documents();
  // The document has to be open for the steps below, as each one stores a new text under the same
  // path and asks again.
  docs.StoreOpenText(path, "<?php\nclass Kept {}\n");
  const DocumentSymbolsAnswer first = Ask("src/Edited.php");
  EXPECT_FALSE(first.cache_hit);
  EXPECT_EQ(Outline(first.symbols), "Kept [5] 2-2\n");
  const DocumentSymbolsAnswer second = Ask("src/Edited.php");
  EXPECT_TRUE(second.cache_hit);
  EXPECT_EQ(second.symbols, first.symbols);

  // The class is lost to the syntax error: the last outline answers.
  docs.StoreOpenText(path, "<?php\nclass Kept {\n  function (\n");
  const DocumentSymbolsAnswer broken = Ask("src/Edited.php");
  EXPECT_TRUE(broken.fallback);
  EXPECT_EQ(Outline(broken.symbols), "Kept [5] 2-2\n");

  docs.StoreOpenText(path, "<?php\nclass Kept {}\n\nclass Added {}\n");
  const DocumentSymbolsAnswer fixed = Ask("src/Edited.php");
  EXPECT_FALSE(fixed.fallback);
  EXPECT_EQ(Outline(fixed.symbols), "Kept [5] 2-2\nAdded [5] 4-4\n");
  docs.CloseDocument(path);
}

// The method x belongs to a class that is not in the list. It must vanish, and not turn up at the
// top level or under A.
TEST(BuildDocumentSymbols, MembersOfOtherOwnersAreLeftOut) {
  auto make = [](symbols::SymbolKind kind, std::string name, std::string fqcn, std::string owner) {
    symbols::Symbol s;
    s.kind = kind;
    s.name = std::move(name);
    s.fqcn = std::move(fqcn);
    s.owner_fqcn = owner;
    // The first two numbers give the 2-2 of the expected text.
    s.pos = base::Position{2, 2, 0, 0};
    return symbols::Share(std::move(s));
  };
  const std::vector<symbols::SymbolPtr> list = {
      make(symbols::SymbolKind::kClass, "A", "A", ""),
      make(symbols::SymbolKind::kMethod, "m", "A::m", "A"),
      make(symbols::SymbolKind::kMethod, "x", "Elsewhere::x", "Elsewhere"),
  };
  EXPECT_EQ(Outline(BuildDocumentSymbols(list)),
            "A [5] 2-2\n  Methods [6] 2-2\n    m() [6] 🌎 public 2-2\n");
}

// A property's type is not part of its detail, unlike a method's: the static private property with
// type int gives only "🔒 private static". Enum cases, global constants and functions show no
// visibility, though the symbol has one.
TEST(SymbolDetail, Table) {
  struct Case {
    symbols::SymbolKind kind;
    symbols::Visibility visibility;
    bool is_static;
    const char* return_type;
    const char* want;
  };
  using K = symbols::SymbolKind;
  using V = symbols::Visibility;
  const Case cases[] = {
      {K::kMethod, V::kProtected, true, "int", "🔓 protected static int"},
      {K::kMethod, V::kPublic, false, "", "🌎 public"},
      {K::kProperty, V::kPrivate, true, "int", "🔒 private static"},
      {K::kClassConst, V::kPrivate, false, "", "🔒 private const"},
      {K::kEnumCase, V::kPublic, false, "", "case"},
      {K::kConst, V::kPublic, false, "", "const"},
      {K::kFunction, V::kPublic, false, "?string", "?string"},
      {K::kClass, V::kPublic, false, "", ""},
  };
  for (const Case& c : cases) {
    symbols::Symbol s;
    s.kind = c.kind;
    s.visibility = c.visibility;
    s.is_static = c.is_static;
    s.return_type = c.return_type;
    EXPECT_EQ(SymbolDetail(s), c.want) << static_cast<int>(c.kind);
  }
}

// Two lookups are told apart here. GetDocumentSymbols hits only for the version the outline was
// stored with, while GetAnyDocumentSymbols returns the last one stored, even after an edit or
// after the document is closed.
TEST(DocumentSymbolCache, OldVersionStoresAreDroppedAndTheLastOneStays) {
  DocumentStore store;
  const std::string path = "/nonexistent-dir/outline/a.php";
  const std::string uri = PathToUri(path);
  store.StoreOpenText(path, "l0\nl1\nl2");
  const uint64_t v = store.VersionOf(path);
  // Moves the document on to version v + 1, so the store made with v below comes too late and must
  // leave nothing behind for either lookup.
  store.StoreOpenText(path, "l0\nl1\nl2!");
  DocumentSymbol old_symbol;
  old_symbol.name = "old";
  PutDocumentSymbols(store, uri, v, {old_symbol});
  EXPECT_FALSE(GetDocumentSymbols(store, uri).hit);
  EXPECT_FALSE(GetAnyDocumentSymbols(store, uri).hit);
  DocumentSymbol new_symbol;
  new_symbol.name = "new";
  PutDocumentSymbols(store, uri, v + 1, {new_symbol});
  EXPECT_TRUE(GetDocumentSymbols(store, uri).hit);
  store.StoreOpenText(path, "changed");
  EXPECT_FALSE(GetDocumentSymbols(store, uri).hit);
  EXPECT_EQ(GetAnyDocumentSymbols(store, uri).value.at(0).name, "new");
  store.CloseDocument(path);
  EXPECT_EQ(GetAnyDocumentSymbols(store, uri).value.at(0).name, "new");
}

}  // namespace
}  // namespace phpq::lsp::navigation
