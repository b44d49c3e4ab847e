// Include-graph upkeep on hand-made records: what a changed record affects,
// which path constants reach a file, and the closure of includers.

#include <gtest/gtest.h>

#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

using V = std::vector<std::string>;

includes::IncludeInfo Record(std::string path, V includes, includes::ConstantMap exported = {}) {
  includes::IncludeInfo info;
  info.path = std::move(path);
  info.static_includes = std::move(includes);
  info.exported_constants = std::move(exported);
  return info;
}

Workspace::IncludeChange Apply(Workspace& ws, const includes::IncludeInfo& record, bool propagate) {
  return ws.ApplyIncludeRecord(&record, propagate);
}

TEST(IncludeUpkeepTest, ChangedRecordAffectsIncludersAndDropsCaches) {
  Workspace ws("/p", "");
  Apply(ws, Record("/p/a.php", {"/p/lib.php"}), true);
  Apply(ws, Record("/p/b.php", {"/p/lib.php"}), true);
  auto first = Apply(ws, Record("/p/lib.php", {}, {{"base", "/p/x"}}), true);
  EXPECT_TRUE(first.changed);
  EXPECT_EQ(first.affected, (V{"/p/a.php", "/p/b.php"}));
  // The same record again changes nothing and leaves the caches alone.
  ws.TypeGraphs().Put("/p/lib.php", std::make_shared<const infer::TypeGraph>(0, 0));
  ws.SetDiagnostics("/p/lib.php", {});
  auto same = Apply(ws, Record("/p/lib.php", {}, {{"base", "/p/x"}}), true);
  EXPECT_FALSE(same.changed);
  EXPECT_NE(ws.TypeGraphs().Get("/p/lib.php"), nullptr);
  EXPECT_TRUE(ws.DiagnosticsOf("/p/lib.php").second);
  // New exports: includers again, and the file's own caches go.
  ws.TypeGraphs().Put("/p/a.php", std::make_shared<const infer::TypeGraph>(0, 0));
  auto changed = Apply(ws, Record("/p/lib.php", {}, {{"base", "/p/y"}}), true);
  EXPECT_EQ(changed.affected, (V{"/p/a.php", "/p/b.php"}));
  EXPECT_EQ(ws.TypeGraphs().Get("/p/lib.php"), nullptr);
  EXPECT_EQ(ws.TypeGraphs().Get("/p/a.php"), nullptr);
  EXPECT_FALSE(ws.DiagnosticsOf("/p/lib.php").second);
  // Without propagation nothing is listed.
  auto quiet = Apply(ws, Record("/p/lib.php", {}, {{"base", "/p/z"}}), false);
  EXPECT_TRUE(quiet.changed);
  EXPECT_TRUE(quiet.affected.empty());
  EXPECT_FALSE(ws.ApplyIncludeRecord(nullptr, true).changed);
}

TEST(IncludeUpkeepTest, EntryConstantsOfIncludedFilesAreInstalledAsResolved) {
  Workspace ws("/p", "");
  auto with = [](includes::ConstantMap entry) {
    includes::IncludeInfo info = Record("/p/main.php", {"/p/inc.php"});
    info.include_entry_constants["/p/inc.php"] = std::move(entry);
    return info;
  };
  auto first = Apply(ws, with({{"dir", "/p/one"}}), true);
  EXPECT_EQ(first.affected, V{"/p/inc.php"});
  // A new value for a constant the included file gets is installed, and the
  // included file is re-resolved with it.
  auto second = Apply(ws, with({{"dir", "/p/two"}}), true);
  EXPECT_EQ(second.affected, V{"/p/inc.php"});
  EXPECT_EQ(ws.IncludeRecordFor("/p/main.php")->include_entry_constants.at("/p/inc.php").at("dir"),
            "/p/two");
  EXPECT_EQ(ws.PathConstantsFor("/p/inc.php")->at("dir"), "/p/two");
}

TEST(IncludeUpkeepTest, GlobalPathConstantsConcernAndConflicts) {
  Workspace ws("/p", "");
  ws.Includes()->Update(
      Record("/p/conf.php", {}, {{"app_dir", "/p/app"}, {"other", "/elsewhere"}}));
  // A directory above the file, or inside the project, concerns it.
  auto constants = ws.GlobalPathConstants("/p/app/x.php", ws.Includes().get());
  ASSERT_TRUE(constants);
  EXPECT_EQ(constants->size(), 1u);
  EXPECT_EQ(constants->at("app_dir"), "/p/app");
  // The exporter does not see its own constants.
  EXPECT_FALSE(ws.GlobalPathConstants("/p/conf.php", ws.Includes().get()));
  // A second file with another directory for the name: neither is used.
  ws.Includes()->Update(Record("/p/conf2.php", {}, {{"app_dir", "/p/elsewhere"}}));
  EXPECT_FALSE(ws.GlobalPathConstants("/p/app/x.php", ws.Includes().get()));
  EXPECT_FALSE(ws.GlobalPathConstants("", ws.Includes().get()));
}

TEST(IncludeUpkeepTest, IncluderClosureIsBreadthFirst) {
  Workspace ws("/p", "");
  ws.Includes()->Update(Record("/p/b.php", {"/p/a.php"}));
  ws.Includes()->Update(Record("/p/c.php", {"/p/b.php"}));
  ws.Includes()->Update(Record("/p/d.php", {"/p/a.php"}));
  ws.Includes()->Update(Record("/p/a.php", {"/p/c.php"}));  // a cycle
  EXPECT_EQ(ws.IncluderClosure({"/p/a.php", "", "/p/a.php"}),
            (V{"/p/a.php", "/p/b.php", "/p/d.php", "/p/c.php"}));
  EXPECT_TRUE(ws.IncluderClosure({}).empty());
}

}  // namespace
}  // namespace phpq::workspace
