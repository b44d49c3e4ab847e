/*
 * Checks that a registry keeps one workspace per project directory, however the root is spelled,
 * and that opening, creating, closing and visiting workspaces work on that one entry. The fixture
 * makes real directories and a symlink and moves the process into them, because normalization
 * depends on the disk and the current directory. The fake workspace counts constructions and loads
 * in class-wide counters, which the tests read to tell a reused workspace from a second one.
 */
#include "workspace/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "fake_workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;
using Registry = WorkspaceRegistry<FakeWorkspace>;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These members belong to the class and would carry over from one test to the next in the same
    // process.
    FakeWorkspace::created = 0;
    FakeWorkspace::loads = 0;
    FakeWorkspace::fail_close_root.clear();
    // The process id and test name keep test processes that run side by side out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("phpq-registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "proj");
    fs::create_directories(dir_ / "other");
    fs::create_directory_symlink(dir_ / "proj", dir_ / "link");
    old_cwd_ = fs::current_path();
    // Relative roots such as "proj" resolve against the current directory, so it must be the
    // scratch directory while a test runs.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the scratch directory before it is deleted, so the next test does not start in a
    // directory that is gone.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(RegistryTest, NormalizeRootGivesOneKeyForEverySpelling) {
  const std::string key = NormalizeRoot((dir_ / "proj").string());
  for (const std::string& spelling :
       {std::string("proj"), std::string("./proj/"), std::string("proj//"),
        (dir_ / "link").string(), (dir_ / "other/../proj").string()}) {
    EXPECT_EQ(NormalizeRoot(spelling), key) << spelling;
  }
  // A root that does not exist still gets a key: the part that exists is resolved, and "./" and
  // the trailing slash are dropped from the rest.
  EXPECT_EQ(NormalizeRoot("missing/./x/"), (fs::canonical(dir_) / "missing/x").string());
  EXPECT_EQ(NormalizeRoot("/"), "/");
}

TEST_F(RegistryTest, EverySpellingOpensOneWorkspaceLoadedOnce) {
  Registry registry;
  std::vector<Registry::Ptr> seen;
  for (const std::string& spelling :
       {std::string("proj"), std::string("./proj/"), (dir_ / "link").string()}) {
    auto [workspace, error] = registry.Open({}, spelling, "8.2");
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(error);
    seen.push_back(workspace);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(FakeWorkspace::created, 1);
  EXPECT_EQ(FakeWorkspace::loads, 1);
  // The workspace keeps the root as the first caller gave it.
  EXPECT_EQ(seen[0]->ProjectRoot(), "proj");
}

TEST_F(RegistryTest, SixteenThreadsOpeningANewRootGetOneWorkspaceAndOneLoad) {
  Registry registry;
  std::vector<Registry::Ptr> got(16);
  {
    // The jthreads join when this vector is destroyed at the end of the block, so got is complete
    // before it is read below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 16; ++i) {
      // Each thread writes only its own slot, so got needs no lock; i is copied because the loop
      // goes on changing it.
      threads.emplace_back(
          [&, i] { got[i] = registry.Open({}, i % 2 ? "proj" : "./proj/", "").workspace; });
    }
  }
  for (const auto& w : got) EXPECT_EQ(w, got[0]);
  EXPECT_EQ(FakeWorkspace::created, 1);
  EXPECT_EQ(FakeWorkspace::loads, 1);
}

TEST_F(RegistryTest, GetOrCreateNeverLoadsAndReportsCreation) {
  Registry registry;
  EXPECT_FALSE(registry.Get("proj"));
  // Closing a root that was never opened is not an error.
  EXPECT_FALSE(registry.Close("proj"));
  auto first = registry.GetOrCreate("proj", "8.3");
  EXPECT_TRUE(first.created);
  auto second = registry.GetOrCreate("proj/", "8.3");
  EXPECT_FALSE(second.created);
  EXPECT_EQ(first.workspace, second.workspace);
  EXPECT_EQ(FakeWorkspace::loads, 0);
  EXPECT_EQ(registry.Get("./proj"), first.workspace);

  // An empty root fails with an error, and created stays false although no earlier workspace was
  // found.
  auto failed = registry.GetOrCreate("", "8.3");
  EXPECT_FALSE(failed.workspace);
  EXPECT_FALSE(failed.created);
  ASSERT_TRUE(failed.error);
}

TEST_F(RegistryTest, OnReadyRunsOnceAfterBothSignalsAndNeverForOpen) {
  Registry registry;
  std::atomic<int> ready_calls = 0;
  registry.SetOnReady([&](const Registry::Ptr&) { ++ready_calls; });
  auto opened = registry.Open({}, "other", "").workspace;
  // Both signals of the opened workspace have fired by now, so the zero checked below also shows
  // that Open registers no ready call.
  opened->IndexDone()->Fire();
  opened->VendorReady()->Fire();

  auto created = registry.GetOrCreate("proj", "").workspace;
  created->VendorReady()->Fire();
  registry.Settle();
  EXPECT_EQ(ready_calls, 0);  // IndexDone has not fired yet
  created->IndexDone()->Fire();
  registry.Settle();
  EXPECT_EQ(ready_calls, 1);
  // Firing again sets nothing going.
  created->IndexDone()->Fire();
  created->VendorReady()->Fire();
  registry.Settle();
  EXPECT_EQ(ready_calls, 1);
}

TEST_F(RegistryTest, OnReadyWaitsForTheSignalsThatReplaceResetOnes) {
  Registry registry;
  std::atomic<int> ready_calls = 0;
  registry.SetOnReady([&](const Registry::Ptr&) { ++ready_calls; });
  auto w = registry.GetOrCreate("proj", "").workspace;
  w->IndexDone()->Fire();
  // The waiter is now (or soon) waiting for VendorReady, which the reset
  // replaces: it must not wait for the old one for ever.
  w->Reset();
  w->VendorReady()->Fire();
  registry.Settle();
  EXPECT_EQ(ready_calls, 0);  // the new IndexDone has not fired
  w->IndexDone()->Fire();
  registry.Settle();
  EXPECT_EQ(ready_calls, 1);
}

TEST_F(RegistryTest, CloseThenOpenGivesANewWorkspace) {
  Registry registry;
  auto first = registry.Open({}, "proj", "").workspace;
  EXPECT_FALSE(registry.Close("./proj/"));
  EXPECT_EQ(first->closes(), 1);
  EXPECT_FALSE(registry.Get("proj"));
  auto second = registry.Open({}, "proj", "").workspace;
  // The first workspace is still held, so the new one cannot have been given its address and the
  // comparison means something.
  EXPECT_NE(first, second);
  EXPECT_EQ(second->id(), 2);
}

TEST_F(RegistryTest, CloseAllLogsFailuresAndClosesTheRest) {
  std::vector<std::string> logged;
  Registry registry([&](std::string_view root, const base::Error& error) {
    logged.push_back(std::string(root) + ": " + error.message);
  });
  auto a = registry.Open({}, "proj", "").workspace;
  auto b = registry.Open({}, "other", "").workspace;
  FakeWorkspace::fail_close_root = "proj";
  registry.CloseAll();
  EXPECT_EQ(a->closes(), 1);
  EXPECT_EQ(b->closes(), 1);
  // The log gets the root as the caller gave it, "proj", not the normalized path.
  EXPECT_EQ(logged, (std::vector<std::string>{"proj: disk full"}));
  EXPECT_FALSE(registry.Get("other"));
  // Still usable afterwards.
  EXPECT_TRUE(registry.Open({}, "other", "").workspace);
}

TEST_F(RegistryTest, ForEachMayCloseWhatItVisits) {
  Registry registry;
  registry.Open({}, "proj", "");
  registry.Open({}, "other", "");
  int visited = 0;
  // The callback closes the workspace it is given, so ForEach must not hold a lock that Close
  // takes or walk a container that Close erases from.
  registry.ForEach([&](const Registry::Ptr& w) {
    ++visited;
    EXPECT_FALSE(registry.Close(w->ProjectRoot()));
  });
  EXPECT_EQ(visited, 2);
  EXPECT_FALSE(registry.Get("proj"));
  EXPECT_FALSE(registry.Get("other"));
}

}  // namespace
}  // namespace phpq::workspace
