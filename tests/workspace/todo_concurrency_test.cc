// Scope trees read by many threads at once, and TODO scans of many files in
// parallel.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parse_for_test.h"
#include "symbols/scope_tree.h"
#include "workspace/todo_scanner.h"

namespace phpq::workspace {
namespace {

// Builds a one-line import symbol whose span is the single byte at start, which is enough to place
// it in a scope.
symbols::SymbolPtr Use(std::string alias, std::string fqcn, int32_t start) {
  symbols::Symbol s;
  s.kind = symbols::SymbolKind::kUse;
  // Copies alias before the next line moves it away; in the other order name would take a
  // moved-from string.
  s.name = alias;
  s.alias = std::move(alias);
  s.fqcn = std::move(fqcn);
  s.pos = base::Position{3, 3, start, start + 1};
  return symbols::Share(std::move(s));
}

TEST(ScopeTreeConcurrencyTest, ReadersShareOnePublishedTree) {
  const std::string text =
      "<?php\nnamespace App;\nuse Lib\\User;\nclass A { function m() { return fn() => 1; } }\n";
  auto file = test::ParseForTest(text);
  const int32_t use_at = static_cast<int32_t>(text.find("use"));
  // This offset lies inside the arrow function, so ScopeAt has to return a kClosure scope, while
  // the import it resolves is declared outside that function.
  const int32_t inner = static_cast<int32_t>(text.find("=> 1"));
  std::vector<symbols::SymbolPtr> decls = {Use("User", "Lib\\User", use_at)};
  const symbols::ScopeTreePtr tree = symbols::BuildScopeTree("/a.php", file->root, decls);
  std::vector<std::thread> threads;
  std::vector<int> hits(8, 0);
  for (int t = 0; t < 8; ++t) {
    // Captures t by value because the loop goes on changing it. Each thread writes only its own
    // element of a vector sized beforehand, so the counters need no lock.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const symbols::Scope* s = tree->ScopeAt(inner);
        // Both spellings must find the alias "User", so the lookup ignores case.
        auto sym = s->Resolve(i % 2 == 0 ? "user" : "USER");
        if (s->kind == symbols::ScopeKind::kClosure && sym != nullptr && sym->fqcn == "Lib\\User") {
          ++hits[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int h : hits) EXPECT_EQ(h, 2000);
}

TEST(TodoConcurrencyTest, ScansManyFilesAtOnce) {
  std::vector<parsecache::ParsedFilePtr> files;
  for (int i = 0; i < 16; ++i) {
    files.push_back(test::ParseForTest("<?php\n// TODO(high): file " + std::to_string(i) +
                                       "\nclass C" + std::to_string(i) + " { /* FIXME x */ }\n"));
  }
  std::vector<std::thread> threads;
  std::vector<int> counts(files.size(), 0);
  for (size_t t = 0; t < files.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        counts[t] += static_cast<int>(ScanTodos(files[t]->root, *files[t]->text, {}).size());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int c : counts) EXPECT_EQ(c, 400);
}

}  // namespace
}  // namespace phpq::workspace
