// Include-graph upkeep on hand-made records: what a changed record affects,
// which path constants reach a file, and the closure of includers.

#include <gtest/gtest.h>

#include "parsecache/parse_text.h"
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

// The pass over parsed files on a new workspace: constants flow from the
// includer into the included file and back as exports, each file re-queued
// as often as its inputs change.
TEST(IncludeUpkeepTest, PassOverParsedFiles) {
  Workspace ws("/p", "");
  Workspace::ParsedFiles parsed;
  parsed["/p/index.php"] = parsecache::ParseText(
      std::string("<?php\ndefine('LIB', __DIR__ . '/lib');\nrequire LIB . '/boot.php';\n"));
  parsed["/p/lib/boot.php"] = parsecache::ParseText(
      std::string("<?php\nrequire LIB . '/util.php';\ndefine('CONF', LIB . '/conf');\n"));
  parsed["/p/lib/util.php"] =
      parsecache::ParseText(std::string("<?php\nnamespace U;\nconst X = 1;\n"));
  const V files = {"/p/index.php", "/p/lib/boot.php", "/p/lib/util.php"};
  ASSERT_FALSE(ws.ResolveIncludePass({}, files, &parsed));

  const includes::ConstantMap both = {{"conf", "/p/lib/conf"}, {"lib", "/p/lib"}};
  includes::IncludeInfo index = Record("/p/index.php", {"/p/lib/boot.php"},
                                       {{"conf", "/p/lib/conf"}, {"lib", "/p/lib"}, {"u\\x", "1"}});
  index.include_entry_constants["/p/lib/boot.php"] = both;
  includes::IncludeInfo boot =
      Record("/p/lib/boot.php", {"/p/lib/util.php"}, {{"conf", "/p/lib/conf"}, {"u\\x", "1"}});
  boot.include_entry_constants["/p/lib/util.php"] = both;
  EXPECT_EQ(ws.IncludeRecordFor("/p/index.php"), index);
  EXPECT_EQ(ws.IncludeRecordFor("/p/lib/boot.php"), boot);
  EXPECT_EQ(ws.IncludeRecordFor("/p/lib/util.php"), Record("/p/lib/util.php", {}, {{"u\\x", "1"}}));

  // Nothing changes the second time.
  const auto graph = ws.Includes();
  const uint64_t generation = graph->Generation();
  ASSERT_FALSE(ws.ResolveIncludePass({}, files, &parsed));
  EXPECT_EQ(graph->Generation(), generation);
}

// Exporters that name one directory in two spellings: the file that comes
// first by path gives the value, whichever the pass met first. The
// directory is outside the project, so that only files in it see it.
TEST(IncludeUpkeepTest, PassTakesThePathConstantOfTheFirstExporterByPath) {
  Workspace ws("/p", "");
  Workspace::ParsedFiles parsed;
  parsed["/p/a.php"] = parsecache::ParseText(std::string("<?php\ndefine('X', '/q/lib/');\n"));
  parsed["/p/b.php"] = parsecache::ParseText(std::string("<?php\ndefine('X', '/q/lib');\n"));
  parsed["/q/lib/c.php"] = parsecache::ParseText(std::string("<?php\nrequire X . 'c2.php';\n"));
  ASSERT_FALSE(ws.ResolveIncludePass({}, {"/p/b.php", "/p/a.php", "/q/lib/c.php"}, &parsed));
  EXPECT_EQ(ws.IncludeRecordFor("/q/lib/c.php")->static_includes, V{"/q/lib/c2.php"});
  EXPECT_EQ(ws.IncludeRecordFor("/p/a.php")->exported_constants,
            (includes::ConstantMap{{"x", "/q/lib/"}}));
}

}  // namespace
}  // namespace phpq::workspace
