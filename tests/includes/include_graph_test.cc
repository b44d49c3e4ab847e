/*
 * Checks an IncludeGraph from outside: records go in through Update, Revise, ReplaceAll and
 * Remove, and the queries must answer from the records as they then stand. Many questions concern
 * links derived from the records, such as the includers of a target or the files that export an
 * absolute path, so tests change a record and ask again to see that old links are gone. Later
 * tests cover entry constants: how maps passed by several includers combine into one answer, and
 * how equal maps are stored once without tying their records together. Each test builds its own
 * graph, so no state passes between them.
 */
#include "includes/include_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phpq::includes {
namespace {

using Paths = std::vector<std::string>;

// Sets only the path, the static includes and the exports. Tests that need entry constants or
// dynamic includes add them to the returned record before they store it.
IncludeInfo Info(std::string path, Paths includes, ConstantMap exports = {}) {
  IncludeInfo info;
  info.path = std::move(path);
  info.static_includes = std::move(includes);
  info.exported_constants = std::move(exports);
  return info;
}

// The second Update leaves out /lib.php, so the link must vanish in both directions: from the
// includers of /lib.php and from the walk that starts at /a.php. /util.php is in both versions and
// must still be listed once.
TEST(IncludeGraphTest, UpdateReplacesTheOldEdgesOfAFile) {
  IncludeGraph g;
  g.Update(Info("/a.php", {"/lib.php", "/util.php"}));
  EXPECT_EQ(g.IncludersOf("/lib.php"), Paths{"/a.php"});

  g.Update(Info("/a.php", {"/util.php"}));
  EXPECT_TRUE(g.IncludersOf("/lib.php").empty());
  EXPECT_EQ(g.IncludersOf("/util.php"), Paths{"/a.php"});
  EXPECT_EQ(g.TransitiveIncludes("/a.php"), Paths{"/util.php"});
}

// The whole record is dropped, not just its key: its include of /lib.php must not leave an
// includer with an empty name behind.
TEST(IncludeGraphTest, RecordsWithoutAPathAreIgnored) {
  IncludeGraph g;
  g.Update(Info("", {"/lib.php"}));
  EXPECT_FALSE(g.Has(""));
  EXPECT_TRUE(g.IncludersOf("/lib.php").empty());
}

// Upper case sorts before lower case in byte order ('B' is 0x42, 'a' is 0x61), and the files are
// stored in another order than they are listed. A target that nobody includes gives an empty list.
TEST(IncludeGraphTest, IncludersAreSortedByByteOrder) {
  IncludeGraph g;
  g.Update(Info("/b.php", {"/lib.php"}));
  g.Update(Info("/a.php", {"/lib.php"}));
  g.Update(Info("/B.php", {"/lib.php"}));
  EXPECT_EQ(g.IncludersOf("/lib.php"), (Paths{"/B.php", "/a.php", "/b.php"}));
  EXPECT_TRUE(g.IncludersOf("/nobody.php").empty());
}

// /a.php leads to /b.php, which leads back to /a.php and on to /d.php and /c.php; /c.php adds
// /e.php. /b.php names /d.php before /c.php, yet the answer has /c.php first, so the list is in
// path order and not in the order of discovery.
TEST(IncludeGraphTest, TransitiveIncludesFollowRecordsOnlyAndSkipTheStart) {
  IncludeGraph g;
  g.Update(Info("/a.php", {"/b.php"}));
  g.Update(Info("/b.php", {"/a.php", "/d.php", "/c.php"}));
  g.Update(Info("/c.php", {"/b.php", "/e.php"}));
  // /d.php has no record: listed, not followed.
  EXPECT_EQ(g.TransitiveIncludes("/a.php"), (Paths{"/b.php", "/c.php", "/d.php", "/e.php"}));
  EXPECT_EQ(g.TransitiveIncludes("/d.php"), Paths{});
  EXPECT_EQ(g.TransitiveIncludes("/unknown.php"), Paths{});
}

// The start is left out of its own answer even when a cycle leads back to it. A file that includes
// only itself therefore has no transitive includes.
TEST(IncludeGraphTest, TransitiveIncludesOfACycleListTheOtherFileOnly) {
  IncludeGraph g;
  g.Update(Info("/a.php", {"/b.php"}));
  g.Update(Info("/b.php", {"/a.php"}));
  EXPECT_EQ(g.TransitiveIncludes("/a.php"), Paths{"/b.php"});
  g.Update(Info("/self.php", {"/self.php"}));
  EXPECT_EQ(g.TransitiveIncludes("/self.php"), Paths{});
}

// Records /f0 to /f199999 each include the next one. The start does not count, but the last
// target, /f200000, does although it has no record, which makes 200000 again. A walk that recursed
// once per link would need that many stack frames.
TEST(IncludeGraphTest, LongIncludeChainsDoNotExhaustTheStack) {
  IncludeGraph g;
  constexpr int kLength = 200000;
  for (int i = 0; i < kLength; ++i) {
    g.Update(Info("/f" + std::to_string(i), {"/f" + std::to_string(i + 1)}));
  }
  EXPECT_EQ(g.TransitiveIncludes("/f0").size(), static_cast<size_t>(kLength));
}

TEST(IncludeGraphTest, RemoveForgetsTheFileAndItsIncluderSet) {
  IncludeGraph g;
  g.Update(Info("/a.php", {"/lib.php"}));
  // /lib.php has three roles here: target of /a.php, includer of /util.php and exporter of an
  // absolute path. Remove has to undo its part in all three, and the checks below ask for each.
  g.Update(Info("/lib.php", {"/util.php"}, {{"root", "/srv"}}));
  g.Remove("/lib.php");
  EXPECT_FALSE(g.Has("/lib.php"));
  EXPECT_FALSE(g.ExportedConstants("/lib.php"));
  EXPECT_TRUE(g.IncludersOf("/util.php").empty());
  // The includer still lists it, but is not listed until it is updated again.
  EXPECT_EQ(g.Get("/a.php")->static_includes, Paths{"/lib.php"});
  EXPECT_TRUE(g.IncludersOf("/lib.php").empty());
  int exporters = 0;
  // The comma expression counts the visit and then returns true, so the walk would go on and count
  // further exporters if there were any.
  g.ForEachAbsoluteExporter(
      [&](const std::string&, const IncludeInfo&) { return ++exporters, true; });
  EXPECT_EQ(exporters, 0);

  // Storing the includer again is what brings the link back; /lib.php itself still has no record
  // at this point.
  g.Update(Info("/a.php", {"/lib.php"}));
  EXPECT_EQ(g.IncludersOf("/lib.php"), Paths{"/a.php"});
  g.Remove("/missing.php");  // nothing happens
  EXPECT_TRUE(g.Has("/a.php"));
}

// /old.php is both an includer of /lib.php and an absolute exporter, so a leftover in either index
// would show: as a second includer, or as a call of the last callback, which fails the test and
// names the path.
TEST(IncludeGraphTest, ReplaceAllStartsFromAnEmptyGraph) {
  IncludeGraph g;
  g.Update(Info("/old.php", {"/lib.php"}, {{"root", "/x"}}));
  g.ReplaceAll({{"/a.php", Info("/a.php", {"/lib.php"})}, {"/b.php", Info("/b.php", {})}});
  EXPECT_FALSE(g.Has("/old.php"));
  EXPECT_EQ(g.IncludersOf("/lib.php"), Paths{"/a.php"});
  std::vector<std::string> seen;
  g.ForEach(
      [&](const std::string& path, const IncludeInfo&) { return seen.push_back(path), true; });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (Paths{"/a.php", "/b.php"}));
  g.ForEachAbsoluteExporter([](const std::string& path, const IncludeInfo&) {
    ADD_FAILURE() << path;
    return true;
  });
}

// ReplaceAll builds its indexes in one walk: it must answer exactly as the
// same records stored one by one do, odd records included.
TEST(IncludeGraphTest, ReplaceAllAnswersAsUpdatesOfTheSameRecords) {
  std::map<std::string, IncludeInfo> infos;
  for (int i = 0; i < 40; ++i) {
    const std::string path = "/p/f" + std::to_string(100 + i) + ".php";
    // Since 7 and 40 share no factor, the 40 second targets are all different. Files 0 and 20 hit
    // themselves (20 * 7 = 140, and 140 % 40 = 20), which puts self-includes into the comparison.
    Paths targets{"/p/lib.php", "/p/f" + std::to_string(100 + (i * 7) % 40) + ".php"};
    if (i % 5 == 0) targets.push_back("/outside/vendor.php");
    ConstantMap exports;
    // Every fourth file exports "dir", but only multiples of 8 with an absolute value: f108
    // exports /abs/p/f108.php and f104 exports "rel". Both kinds are needed to compare the lists
    // of absolute exporters.
    if (i % 4 == 0) exports["dir"] = i % 8 == 0 ? "/abs" + path : "rel";
    IncludeInfo info = Info(path, targets, exports);
    // The includers of /p/lib.php disagree on "base": file 3 passes /other and file 4 passes /srv.
    // This makes the comparison cover constants that conflict.
    info.include_entry_constants["/p/lib.php"] = {{"base", i % 3 ? "/srv" : "/other"}};
    infos.emplace(path, std::move(info));
  }
  // The key is a usable path but the record's own path is empty, so the record must be ignored, as
  // Update ignores it.
  infos.emplace("/p/empty-path.php", Info("", {"/p/lib.php"}));
  // Stored under another key: its own path wins, after the first record.
  infos.emplace("/p/zz.php", Info("/p/f105.php", {"/p/only-from-zz.php"}));

  // Both graphs begin with the same old record and lose it through ReplaceAll, one with an empty
  // map and one with the real data. What remains to compare is only how the new records were
  // stored.
  IncludeGraph by_update;
  by_update.Update(Info("/p/old.php", {"/p/lib.php"}, {{"root", "/x"}}));
  by_update.ReplaceAll({});
  for (const auto& [key, info] : infos) by_update.Update(info);
  IncludeGraph replaced;
  replaced.Update(Info("/p/old.php", {"/p/lib.php"}, {{"root", "/x"}}));
  // Read before the load, because the number has to grow when the whole content is exchanged.
  const uint64_t before = replaced.Generation();
  replaced.ReplaceAll(infos);
  EXPECT_GT(replaced.Generation(), before);

  // The number of static includes is part of each line so that two records with the same path can
  // be told apart. The first record of /p/f105.php has three targets, the one stored under
  // /p/zz.php has one.
  const auto visits = [](const IncludeGraph& g, bool exporters) {
    std::vector<std::string> out;
    const auto add = [&](const std::string& path, const IncludeInfo& info) {
      out.push_back(path + " " + std::to_string(info.static_includes.size()));
      return true;
    };
    exporters ? g.ForEachAbsoluteExporter(add) : g.ForEach(add);
    return out;
  };
  EXPECT_EQ(visits(replaced, false), visits(by_update, false));
  EXPECT_EQ(visits(replaced, true), visits(by_update, true));
  EXPECT_FALSE(replaced.Has("/p/old.php"));
  EXPECT_FALSE(replaced.Has(""));
  // Asks also about paths without a record of their own: targets only, the file that was replaced,
  // and, through the loop below, the keys /p/empty-path.php and /p/zz.php, which differ from the
  // paths in their records.
  std::vector<std::string> asked{"/p/lib.php", "/outside/vendor.php", "/p/only-from-zz.php",
                                 "/p/old.php", "/p/f105.php"};
  for (const auto& [key, info] : infos) asked.push_back(key);
  for (const std::string& path : asked) {
    SCOPED_TRACE(path);
    EXPECT_EQ(replaced.IncludersOf(path), by_update.IncludersOf(path));
    EXPECT_EQ(replaced.TransitiveIncludes(path), by_update.TransitiveIncludes(path));
    EXPECT_EQ(replaced.Has(path), by_update.Has(path));
    EXPECT_EQ(replaced.ExportedConstants(path), by_update.ExportedConstants(path));
    const auto entry = replaced.EntryConstantsFor(path);
    const auto expected = by_update.EntryConstantsFor(path);
    EXPECT_EQ(entry.constants, expected.constants);
    EXPECT_EQ(entry.contributed, expected.contributed);
    EXPECT_EQ(entry.has_includers, expected.has_includers);
  }
  // Later changes still find and unlink what ReplaceAll stored.
  replaced.Remove("/p/f101.php");
  by_update.Remove("/p/f101.php");
  replaced.Update(Info("/p/f102.php", {}));
  by_update.Update(Info("/p/f102.php", {}));
  EXPECT_EQ(replaced.IncludersOf("/p/lib.php"), by_update.IncludersOf("/p/lib.php"));
  EXPECT_EQ(visits(replaced, false), visits(by_update, false));
}

// Clearing the copy must not reach the stored record: the second Get still equals what was put in.
// A missing file gives no value rather than an empty record.
TEST(IncludeGraphTest, GetAndExportedConstantsHandOutCopies) {
  IncludeGraph g;
  IncludeInfo info = Info("/a.php", {"/lib.php"}, {{"app_root", "/srv/app"}});
  info.include_entry_constants["/lib.php"] = {{"root", "/srv"}};
  info.dynamic.push_back({base::Position{3, 3, 20, 40}});
  g.Update(info);

  std::optional<IncludeInfo> copy = g.Get("/a.php");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, info);
  copy->static_includes.clear();
  copy->exported_constants.clear();
  EXPECT_EQ(g.Get("/a.php"), info);
  EXPECT_EQ(g.ExportedConstants("/a.php"), (ConstantMap{{"app_root", "/srv/app"}}));
  EXPECT_FALSE(g.Get("/b.php"));

  g.Update(Info("/b.php", {}));
  EXPECT_TRUE(g.Has("/b.php"));
  EXPECT_FALSE(g.ExportedConstants("/b.php"));  // no exports: none
}

// One absolute value is enough to be listed, so "name" => "app" does not keep /abs.php out. After
// the update its only value is "srv", without a leading slash, and the file must leave the list.
TEST(IncludeGraphTest, AbsoluteExportersFollowTheCurrentRecords) {
  IncludeGraph g;
  g.Update(Info("/abs.php", {}, {{"root", "/srv"}, {"name", "app"}}));
  g.Update(Info("/rel.php", {}, {{"dir", "lib"}}));
  std::vector<std::string> seen;
  auto collect = [&](const std::string& path, const IncludeInfo&) {
    seen.push_back(path);
    return true;
  };
  g.ForEachAbsoluteExporter(collect);
  EXPECT_EQ(seen, Paths{"/abs.php"});

  g.Update(Info("/abs.php", {}, {{"root", "srv"}}));
  seen.clear();
  g.ForEachAbsoluteExporter(collect);
  EXPECT_TRUE(seen.empty());
}

// Files are stored as /c, /a, /b but visited as /a, /b. The first callback returns true at size 1
// and false at size 2, so the path that stops the walk has already been seen and /c is not
// reached.
TEST(IncludeGraphTest, VisitsRunInPathOrderUntilTheCallbackSaysStop) {
  IncludeGraph g;
  for (const char* p : {"/c", "/a", "/b"}) g.Update(Info(p, {}, {{"root", "/x"}}));
  Paths seen;
  g.ForEach(
      [&](const std::string& p, const IncludeInfo&) { return seen.push_back(p), seen.size() < 2; });
  EXPECT_EQ(seen, (Paths{"/a", "/b"}));
  seen.clear();
  g.ForEachAbsoluteExporter(
      [&](const std::string& p, const IncludeInfo&) { return seen.push_back(p), false; });
  EXPECT_EQ(seen, Paths{"/a"});
}

// Includers of /lib.php that passed the given entry constants (none: no map).
void AddIncluders(IncludeGraph& g, const std::vector<std::optional<ConstantMap>>& passed) {
  for (size_t i = 0; i < passed.size(); ++i) {
    IncludeInfo info = Info("/inc" + std::to_string(i) + ".php", {"/lib.php"});
    // No value leaves the target out of the record's map altogether, while an empty ConstantMap
    // stores an entry without constants. The cases below use both and expect neither to narrow the
    // answer.
    if (passed[i]) info.include_entry_constants["/lib.php"] = *passed[i];
    g.Update(info);
  }
}

// An includer that passed no constants is skipped; the others are intersected by name and value.
// With {root, lib}, {root} and {root, app}, only root is in all three. When two roots conflict
// nothing is left, but contributed stays true, which tells "no agreement" from "nobody passed a
// constant".
TEST(IncludeGraphTest, EntryConstantsAreWhatEveryContributingIncluderAgreesOn) {
  struct Case {
    const char* name;
    std::vector<std::optional<ConstantMap>> passed;
    ConstantMap want;
    bool contributed;
    bool has_includers;
  };
  const Case cases[] = {
      {"no includers", {}, {}, false, false},
      {"one includer", {ConstantMap{{"root", "/x"}}}, {{"root", "/x"}}, true, true},
      {"conflicting values",
       {ConstantMap{{"root", "/x"}}, ConstantMap{{"root", "/y"}}},
       {},
       true,
       true},
      {"common part kept",
       {ConstantMap{{"root", "/x"}, {"lib", "/x/lib"}}, ConstantMap{{"root", "/x"}},
        ConstantMap{{"root", "/x"}, {"app", "a"}}},
       {{"root", "/x"}},
       true,
       true},
      {"includers without constants do not narrow",
       {std::nullopt, ConstantMap{}, ConstantMap{{"root", "/x"}}},
       {{"root", "/x"}},
       true,
       true},
      {"nobody passed constants", {std::nullopt, ConstantMap{}}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncludeGraph g;
    AddIncluders(g, c.passed);
    IncludeGraph::EntryConstants got = g.EntryConstantsFor("/lib.php");
    EXPECT_EQ(got.constants, c.want);
    EXPECT_EQ(got.contributed, c.contributed);
    EXPECT_EQ(got.has_includers, c.has_includers);
  }
  IncludeGraph::EntryConstants empty = IncludeGraph().EntryConstantsFor("");
  EXPECT_FALSE(empty.has_includers);
}

// Equal entry constants of different records are stored once, yet every
// record still reads and changes its own.
TEST(IncludeGraphTest, EqualEntryConstantsShareOneMapWithoutLinkingTheRecords) {
  const ConstantMap common{{"abspath", "/srv/"}, {"wpinc", "wp-includes"}};
  IncludeGraph g;
  for (const char* path : {"/a.php", "/b.php"}) {
    IncludeInfo info = Info(path, {"/lib.php"});
    // Copies the constants for each record, so the two maps start out separate. If they are one
    // map afterwards, the graph has joined them.
    info.include_entry_constants["/lib.php"] = ConstantMap(common);
    g.Update(info);
  }
  // These handles are taken before the changes and kept to the end, so that the last check on them
  // can show that an old record still reads its old constants.
  const auto a = g.Shared("/a.php");
  const auto b = g.Shared("/b.php");
  EXPECT_TRUE(
      a->include_entry_constants.at("/lib.php").SameMap(b->include_entry_constants.at("/lib.php")));

  // Changing one record, whole or by a patch, leaves the other's map alone.
  IncludeInfo changed = Info("/b.php", {"/lib.php"});
  changed.include_entry_constants["/lib.php"] = ConstantMap{{"abspath", "/other/"}};
  g.Update(changed);
  // A revision names the current record as its base and lists patches apart from the targets they
  // apply to: the 0 is the index into patches. Only wpinc is patched, so abspath has to come over
  // from the base.
  IncludeRevision patch;
  patch.info = Info("/a.php", {"/lib.php"});
  patch.base = g.Shared("/a.php");
  patch.patches.push_back({{"wpinc", std::string("inc")}});
  patch.patched.emplace_back("/lib.php", 0);
  EXPECT_TRUE(g.Revise(std::move(patch)).changed);
  EXPECT_EQ(g.Get("/a.php")->include_entry_constants.at("/lib.php"),
            (ConstantMap{{"abspath", "/srv/"}, {"wpinc", "inc"}}));
  EXPECT_EQ(g.Get("/b.php")->include_entry_constants.at("/lib.php"),
            (ConstantMap{{"abspath", "/other/"}}));
  // The handle from before the revision still sees wp-includes, so the patch went into a new map
  // and not into the shared one.
  EXPECT_EQ(a->include_entry_constants.at("/lib.php"), common);

  // Many records replaced over and over: the maps dropped from the pool
  // are only those no record holds.
  for (int round = 0; round < 3; ++round) {
    // 100 records share seven maps per round: n is 0 to 6 in the first, 7 to 13 in the second and
    // 14 to 20 in the third. Each round leaves the maps of the round before without a holder,
    // which gives the pool something to drop while the new ones are in use.
    for (int i = 0; i < 100; ++i) {
      IncludeInfo info = Info("/f" + std::to_string(i) + ".php", {"/lib.php"});
      info.include_entry_constants["/lib.php"] =
          ConstantMap{{"n", std::to_string(i % 7 + round * 7)}};
      g.Update(info);
    }
  }
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(g.Get("/f" + std::to_string(i) + ".php")->include_entry_constants.at("/lib.php"),
              (ConstantMap{{"n", std::to_string(i % 7 + 14)}}));
  }
}

// A loaded graph shares equal entry constants across records as stored
// ones do, and records stored after it share the loaded maps.
TEST(IncludeGraphTest, ReplaceAllSharesEqualEntryConstantsAcrossRecords) {
  const ConstantMap common{{"abspath", "/srv/"}, {"wpinc", "wp-includes"}};
  std::map<std::string, IncludeInfo> infos;
  for (const char* path : {"/a.php", "/b.php", "/c.php"}) {
    IncludeInfo info = Info(path, {"/lib.php", "/other.php"});
    // Within a record one map, as the decode gives it.
    SharedConstants own = ConstantMap(common);
    info.include_entry_constants["/lib.php"] = own;
    info.include_entry_constants["/other.php"] = own;
    if (std::string(path) == "/c.php") {
      info.include_entry_constants["/other.php"] = ConstantMap{{"abspath", "/c/"}};
    }
    infos.emplace(path, std::move(info));
  }
  // Copied before the call, because infos is moved into ReplaceAll and can not be compared with
  // afterwards.
  const std::map<std::string, IncludeInfo> expected = infos;
  IncludeGraph g;
  g.ReplaceAll(std::move(infos));
  for (const auto& [path, info] : expected) EXPECT_EQ(*g.Get(path), info) << path;
  const auto a = g.Shared("/a.php");
  const auto b = g.Shared("/b.php");
  const auto c = g.Shared("/c.php");
  // A reference into the record that a holds, so a has to live as long as lib is used.
  const SharedConstants& lib = a->include_entry_constants.at("/lib.php");
  EXPECT_TRUE(lib.SameMap(a->include_entry_constants.at("/other.php")));
  EXPECT_TRUE(lib.SameMap(b->include_entry_constants.at("/lib.php")));
  EXPECT_TRUE(lib.SameMap(b->include_entry_constants.at("/other.php")));
  EXPECT_TRUE(lib.SameMap(c->include_entry_constants.at("/lib.php")));
  EXPECT_FALSE(lib.SameMap(c->include_entry_constants.at("/other.php")));

  // Built from a fresh copy of the constants after the load; it can share the loaded map only if
  // ReplaceAll made its maps known to later updates.
  IncludeInfo later = Info("/d.php", {"/lib.php"});
  later.include_entry_constants["/lib.php"] = ConstantMap(common);
  g.Update(later);
  EXPECT_TRUE(lib.SameMap(g.Shared("/d.php")->include_entry_constants.at("/lib.php")));
}

}  // namespace
}  // namespace phpq::includes
