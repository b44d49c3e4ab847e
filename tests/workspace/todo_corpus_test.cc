// Over real code bases: the scanner's walk reaches every comment of the
// token stream (a node type that drops a token would hide its comments),
// scope trees and TODO scans finish on every file, and the scan that skips
// files without a marker word finds what a walk of every comment finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "lexer/lexer.h"
#include "parsecache/parse_text.h"
#include "symbols/scope_tree.h"
#include "workspace/todo_scanner.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

std::multiset<int32_t> StreamComments(const std::string& text) {
  std::multiset<int32_t> out;
  lexer::Lexer lx;
  lx.Reset(text, lexer::kPhpNewest, false, false, [](const lexer::ParseError&) {});
  for (;;) {
    const lexer::Token* t = lx.Lex();
    for (const lexer::Token* ff : t->FreeFloating) {
      if (ff != nullptr && (ff->ID == lexer::T_COMMENT || ff->ID == lexer::T_DOC_COMMENT)) {
        out.insert(ff->Pos.StartPos);
      }
    }
    if (t->ID == 0) break;
  }
  return out;
}

TEST(TodoCorpusTest, EveryCommentIsReached) {
  const char* bases[] = {"/usr/share/wordpress", "/usr/share/php/Symfony"};
  int files = 0, missed_files = 0, comments = 0, items = 0;
  for (const char* base : bases) {
    if (!fs::is_directory(base)) continue;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::multiset<int32_t> expected = StreamComments(text);
      auto parsed = parsecache::ParseText(text);
      ++files;
      if (!parsed->errors.empty()) continue;  // recovery may drop tokens of broken files
      std::set<int32_t> reached;
      ForEachCommentToken(parsed->root,
                          [&](const lexer::Token* t) { reached.insert(t->Pos.StartPos); });
      const std::set<int32_t> want(expected.begin(), expected.end());
      if (reached != want) {
        ++missed_files;
        ADD_FAILURE() << it->path() << ": " << want.size() << " comments, " << reached.size()
                      << " reached";
      }
      comments += static_cast<int>(want.size());
      const std::vector<TodoItem> found = ScanTodos(parsed->root, *parsed->text, {});
      // The look at the text that skips most walks keeps every item.
      EXPECT_EQ(found, ScanTreeTodos(parsed->root, {})) << it->path();
      items += static_cast<int>(found.size());
      symbols::BuildScopeTree(it->path().string(), parsed->root, {});
    }
  }
  std::printf("%d files, %d comments, %d TODO items, %d files with missed comments\n", files,
              comments, items, missed_files);
  if (files == 0) GTEST_SKIP() << "no corpus installed";
}

}  // namespace
}  // namespace phpq::workspace
