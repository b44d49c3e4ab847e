#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "templates/registrations.h"
#include "templates/template_index.h"
#include "workspace/workspace.h"

namespace phpq::templates {
namespace {

// Builders race invalidations. Only the dropping thread raises the root's
// generation, so after its drop every index it can see must have been built
// for the generation that followed that drop: a build begun earlier must
// not have stored its index.
TEST(TemplateIndexCacheConcurrencyTest, BuildsRacingDropsNeverStoreAnOlderIndex) {
  const std::string root = "/race/root";
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0};
  std::atomic<int> seen{0};
  std::vector<std::thread> builders;
  for (int t = 0; t < 4; ++t) {
    builders.emplace_back([&] {
      while (!stop.load()) {
        const uint64_t generation = TemplateIndexGeneration(root);
        auto index = NewTemplateIndex();
        index->CreatedAt = static_cast<int64_t>(generation);  // what it was built for
        std::this_thread::yield();
        CacheTemplateIndex(root, std::move(index), generation);
      }
    });
  }
  for (int i = 0; i < 3000; ++i) {
    DropTemplateIndex(root);
    const uint64_t generation = TemplateIndexGeneration(root);
    for (int k = 0; k < 3; ++k) {
      if (TemplateIndexPtr got = CachedTemplateIndex(root)) {
        seen.fetch_add(1);
        if (static_cast<uint64_t>(got->CreatedAt) != generation) stale.fetch_add(1);
      }
      std::this_thread::yield();
    }
  }
  stop.store(true);
  for (std::thread& t : builders) t.join();
  EXPECT_EQ(stale.load(), 0);
  DropTemplateIndex(root);
}

// The rules of a project whose one filter is renamed before every forget.
class RenamingWorkspace : public TemplateWorkspace {
 public:
  std::string root = "/race/rules";
  std::atomic<int> version{0};
  const std::string& ProjectRoot() const override { return root; }
  std::vector<metafiles::TessaryFilter> TessaryFilterRules() const override {
    metafiles::TessaryFilter f;
    f.name = "f" + std::to_string(version.load());
    std::this_thread::yield();
    return {f};
  }
};

// Collections race forgets: after a forget, the rules seen must be those of
// the version set before it, never a collection begun earlier.
TEST(ProjectRulesConcurrencyTest, CollectionsRacingForgetsNeverStoreOlderRules) {
  RenamingWorkspace ws;
  std::atomic<bool> stop{false};
  std::vector<std::thread> collectors;
  for (int t = 0; t < 4; ++t) {
    collectors.emplace_back([&] {
      while (!stop.load()) (void)ProjectRulesOf(&ws);
    });
  }
  int stale = 0;
  for (int i = 1; i <= 2000; ++i) {
    ws.version.store(i);
    ForgetProjectRules(ws.root);
    const ProjectRulesPtr rules = ProjectRulesOf(&ws);
    if (rules->Filters.size() != 1 || rules->Filters[0].Name != "f" + std::to_string(i)) ++stale;
  }
  stop.store(true);
  for (std::thread& t : collectors) t.join();
  EXPECT_EQ(stale, 0);
  ForgetProjectRules(ws.root);
}

// Builds of a workspace's index race its invalidation: a template written
// before an invalidation is in every index seen after it.
TEST(WorkspaceTemplateIndexConcurrencyTest, BuildsRacingInvalidationNeverKeepAnOlderIndex) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("phpq-tpl-race-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "templates");
  workspace::Workspace ws(dir.string(), "");
  std::atomic<bool> stop{false};
  std::vector<std::thread> builders;
  for (int t = 0; t < 3; ++t) {
    builders.emplace_back([&] {
      while (!stop.load()) (void)TemplateIndexFor(&ws);
    });
  }
  int missing = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "t" + std::to_string(i);
    std::ofstream(dir / "templates" / (name + ".tpl")) << "{{ v" << i << " }}";
    ws.InvalidateTemplateIndex();
    const TemplateIndexPtr index = ws.TessaryIndex();
    bool found = false;
    for (const std::string& n : TemplateNames(index.get())) found = found || n == name;
    if (!found) ++missing;
  }
  stop.store(true);
  for (std::thread& t : builders) t.join();
  EXPECT_EQ(missing, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::templates
