// Many threads read template bindings and member types through one
// workspace while the process-wide bindings cache fills and is emptied.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "infer/infer_context.h"
#include "infer/member_types.h"
#include "infer/templates.h"
#include "parse_helpers.h"
#include "types/type_text.h"
#include "workspace/workspace.h"

namespace phpq::infer {
namespace {

namespace fs = std::filesystem;

TEST(TemplatesConcurrencyTest, SixteenThreadsShareTheCache) {
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path root =
      fs::temp_directory_path() / ("phpq-templates-race-" + std::to_string(::getpid()));
  fs::create_directories(root);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before indexing reads them.
  std::ofstream(root / "base.php") << "<?php\n/** @template T */\ninterface Repo {\n"
                                      "  /** @return T */ public function find();\n}\n"
                                      "/** @template T */ class Box { /** @var T */ public $v; }\n";
  // A trait whose users answer for it, through the index's subtypes.
  std::ofstream(root / "labels.php")
      << "<?php\ntrait Labels { public function shout() {} }\n"
         "class Red { use Labels; public function label(): string {} }\n"
         "class Blue { use Labels; public function label(): int {} }\n";
  // find() in each class declares no type, so Item7 for Repo7 can only come from binding the
  // interface's T through the implements tag.
  constexpr int kClasses = 40;
  for (int i = 0; i < kClasses; ++i) {
    const std::string n = std::to_string(i);
    std::ofstream(root / ("c" + n + ".php"))
        << "<?php\nclass Item" << n << " {}\n/** @implements Repo<Item" << n << "> */\nclass Repo"
        << n << " implements Repo { public function find() {} }\n"
        << "function f" << n << "(Repo" << n << " $r) { $x = $r; foreach ([$x] as $y) {} }\n";
  }
  auto created = workspace::Workspace::CreateWithoutCache(root.string(), "");
  ASSERT_TRUE(created.has_value());
  std::shared_ptr<workspace::Workspace> ws = *created;
  ASSERT_FALSE(ws->IndexProject(std::stop_token{}).error.has_value());

  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // Keeps emptying the cache while the readers work, so they meet both hits and misses and must
  // get the same answers.
  std::thread clearer([&] {
    while (!stop.load()) {
      ClearTemplateBindingsCache("c0.php");
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> readers;
  // The class index starts at the thread number and moves on each round, so thread 0 in round 5
  // and thread 5 in round 0 ask for the same class. Sixty rounds take each thread through all 40
  // classes.
  for (int t = 0; t < 16; ++t) {
    readers.emplace_back([&, t] {
      for (int round = 0; round < 60; ++round) {
        const std::string n = std::to_string((t + round) % kClasses);
        const types::Type repo = types::ParseTypeText("Repo" + n);
        // The cache may be emptied while b is in use, so the map it holds must outlast its cache
        // entry.
        const TemplateBindings b = ClassTemplateBindings(repo, ws.get());
        if (b.empty() || b.map->Find("T") == nullptr ||
            b.map->Find("T")->TypeString() != "Item" + n)
          wrong.fetch_add(1);
        if (MethodReturnTypeOf(repo, "find", ws.get()).TypeString() != "Item" + n)
          wrong.fetch_add(1);
        const types::Type box = types::ParseTypeText("Box<Item" + n + ">");
        if (PropertyTypeOf(box, "v", ws.get()).TypeString() != "Item" + n) wrong.fetch_add(1);
        // The trait has no label() itself. Its users Red and Blue supply string and int, in either
        // order.
        const std::string labels =
            MethodReturnTypeOf(types::ParseTypeText("Labels"), "label", ws.get()).TypeString();
        if (labels != "string|int" && labels != "int|string") wrong.fetch_add(1);
        auto parsed = testing::Parse("function g(Repo" + n + " $r) { $z = $r; }");
        // The graph is dropped: this call only adds concurrent work on the shared workspace.
        BuildTypeGraph("/g.php", parsed.root(), ws.get(), false);
      }
    });
  }
  // The clearer is stopped after the readers have finished, so clearing goes on throughout their
  // work.
  for (std::thread& r : readers) r.join();
  stop.store(true);
  clearer.join();
  EXPECT_EQ(wrong.load(), 0);
  // With an error code, a failed removal does not throw and leaves the test result alone.
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace phpq::infer
