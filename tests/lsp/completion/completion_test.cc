#include "lsp/completion/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "marked_project.h"

namespace phpq::lsp::completion {
namespace {

using testing::MarkedProject;

const MarkedProject::Files& FixtureFiles() {
  static const MarkedProject::Files files = {
      {"composer.json", R"({"name":"phpq/completion","autoload":{"psr-4":{"App\\":"src/"}}})"},
      {"src/Service.php", R"php(<?php
namespace App;

class Service
{
    private int $count = 0;

    /**$docblock^
    public function run(int $limit, $name, string ...$rest): string
    {
        $total = 1;
        $$dollar^
        $this->$thisarrow^
        $x = new $newblank^
        $y = new Fo$newfo^
        $s = "<?$opentag^";
        return "";
    }
}
/**$nodecl^
?>
<p>$this->$html^</p>
)php"},
      {"src/Foo.php", R"php(<?php
namespace App;

final class Foo {}
)php"},
      {"src/Made.php", R"php(<?php
namespace $nsdecl^
class $classdecl^
)php"},
  };
  return files;
}

class CompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { project_ = new MarkedProject("completion", FixtureFiles()); }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  static CompletionAnswer At(const std::string& rel, const std::string& point,
                             int64_t trigger_kind = 1, bool label_details = false) {
    const test::Point p = project_->Marks(rel).point(point);
    CompletionContext context;
    context.trigger_kind = trigger_kind;
    return FindCompletion(project_->env(), PathToUri(project_->Path(rel)), project_->Path(rel),
                          p.line - 1, p.utf16_column, context, label_details);
  }
  static MarkedProject* project_;
};
MarkedProject* CompletionTest::project_ = nullptr;

TEST_F(CompletionTest, FirstContextThatAppliesAnswers) {
  const struct {
    const char* file;
    const char* point;
    CompletionSource source;
    bool empty;
  } cases[] = {
      {"src/Service.php", "html", CompletionSource::kInlineHtml, true},
      {"src/Service.php", "docblock", CompletionSource::kDocBlock, false},
      {"src/Service.php", "nodecl", CompletionSource::kNoWord, true},
      {"src/Service.php", "opentag", CompletionSource::kOpenTag, true},
      {"src/Service.php", "newblank", CompletionSource::kKeywordContext, false},
      {"src/Service.php", "newfo", CompletionSource::kNames, true},
      {"src/Service.php", "thisarrow", CompletionSource::kMembers, true},
      {"src/Made.php", "nsdecl", CompletionSource::kNamespaceDeclaration, false},
      {"src/Made.php", "classdecl", CompletionSource::kClassNameFromFile, false},
  };
  for (const auto& c : cases) {
    const CompletionAnswer answer = At(c.file, c.point);
    EXPECT_EQ(answer.source, c.source) << c.point;
    ASSERT_TRUE(answer.list.items) << c.point;
    EXPECT_EQ(answer.list.items->empty(), c.empty) << c.point;
  }
}

TEST_F(CompletionTest, DocBlockReplacesTheOpener) {
  const CompletionAnswer answer = At("src/Service.php", "docblock");
  ASSERT_EQ(answer.list.items->size(), 1u);
  EXPECT_FALSE(answer.list.is_incomplete);
  const CompletionItem& item = answer.list.items->front();
  const std::string body =
      " ${1}\n * @param int \\$limit\n * @param ${3:mixed} \\$name\n"
      " * @param string ...\\$rest\n * @return string\n";
  EXPECT_EQ(item.label, "/** PHPDoc Block */");
  EXPECT_EQ(item.kind, 15);
  EXPECT_EQ(item.sort_text, "00000_phpdoc");
  EXPECT_EQ(item.filter_text, "/**");
  EXPECT_EQ(item.insert_text_format, 2);
  EXPECT_EQ(item.insert_text, body);
  ASSERT_TRUE(item.text_edit);
  const test::Point p = project_->Marks("src/Service.php").point("docblock");
  EXPECT_EQ(item.text_edit->range.start.line, p.line - 1);
  EXPECT_EQ(item.text_edit->range.start.character, p.utf16_column - 3);
  EXPECT_EQ(item.text_edit->range.end.character, p.utf16_column);
  EXPECT_EQ(item.text_edit->new_text, "/**" + body);
}

TEST_F(CompletionTest, KeywordContextIsRankedAndIncomplete) {
  const CompletionAnswer answer = At("src/Service.php", "newblank");
  EXPECT_TRUE(answer.list.is_incomplete);
  ASSERT_FALSE(answer.list.items->empty());
  EXPECT_LE(answer.list.items->size(), 200u);
  // The current namespace's classes come first, this file's before the
  // others, each with its import asked.
  const CompletionItem& first = answer.list.items->front();
  EXPECT_EQ(first.label, "Service");
  EXPECT_EQ((*answer.list.items)[1].label, "Foo");
  EXPECT_TRUE(first.preselect);
  EXPECT_NE(first.data.bytes.find("\"needsImport\":true"), std::string::npos);
  // Only invoked completion has keyword contexts.
  EXPECT_EQ(At("src/Service.php", "newblank", 2).source, CompletionSource::kNoWord);
}

TEST(EscapeSnippetOutsideTabStops, KeepsTabStopsEscapesTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"${1}", "${1}"},
      {"${2:mixed} $a", "${2:mixed} \\$a"},
      {"\\App\\X }", "\\\\App\\\\X \\}"},
      {"${x} ${", "\\${x\\} \\${"},
      {"${1:a$b}", "\\${1:a\\$b\\}"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeSnippetOutsideTabStops(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace phpq::lsp::completion
