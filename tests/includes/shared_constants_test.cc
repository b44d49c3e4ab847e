/*
 * Checks that constant maps are shared between copies until a write, and that include graph
 * revisions respect this sharing. The first test works on the handle type alone. The second stores
 * a record whose two entries hold one map, revises it through a patch list, and then looks at the
 * stored record, the original map and, in some cases, an earlier snapshot.
 */
#include "includes/shared_constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "includes/include_graph.h"

namespace phpq::includes {
namespace {

TEST(SharedConstantsTest, CopiesShareOneMapUntilOneIsWritten) {
  SharedConstants a = ConstantMap{{"root", "/srv"}};
  SharedConstants b = a;
  EXPECT_TRUE(a.SameMap(b));
  // Unshared looks at the number of holders: b still holds the same map here, and turns to its own
  // map at the write below.
  EXPECT_FALSE(a.Unshared());

  b.mut()["lib"] = "/srv/lib";
  EXPECT_FALSE(a.SameMap(b));
  EXPECT_EQ(a, (ConstantMap{{"root", "/srv"}}));
  EXPECT_EQ(b, (ConstantMap{{"lib", "/srv/lib"}, {"root", "/srv"}}));
  EXPECT_TRUE(a.Unshared());

  // The only holder writes its own map.
  const ConstantMap* own = &a.get();
  // With b gone to its own map, a is the sole holder, so the write must not move the map to a new
  // address.
  a.mut()["root"] = "/opt";
  EXPECT_EQ(&a.get(), own);

  // A default handle and one made from an empty map must compare equal, however each is held.
  SharedConstants empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, ConstantMap{});
  EXPECT_EQ(SharedConstants(ConstantMap{}), empty);
  EXPECT_NE(empty, b);
}

// Two entries of a stored record share one map; revisions patch one, both,
// or keep them, in place and as a whole record, and the other entry keeps
// its constants.
TEST(SharedConstantsTest, PatchingSharedEntriesChangesOnlyThePatchedTargets) {
  const SharedConstants shared = ConstantMap{{"a", "/p/a"}, {"b", "/p/b"}};
  const IncludeRevision::Patch drop_a{{"a", std::nullopt}};
  const ConstantMap without_a{{"b", "/p/b"}};
  struct Case {
    const char* name;
    bool patch_x, patch_y;
    bool hold_base;  // someone else holds the stored record: no change in place
  };
  for (const Case& c :
       {Case{"x alone", true, false, false}, Case{"both", true, true, false},
        Case{"y alone, held", false, true, true}, Case{"both, held", true, true, true}}) {
    SCOPED_TRACE(c.name);
    IncludeGraph graph;
    IncludeInfo base;
    base.path = "/p/i.php";
    base.static_includes = {"/p/x.php", "/p/y.php"};
    // Both entries and the local handle hold one map, so a patch that wrote into it directly would
    // show up in all three.
    base.include_entry_constants = {{"/p/x.php", shared}, {"/p/y.php", shared}};
    graph.Update(base);

    IncludeRevision revision;
    revision.info.path = base.path;
    revision.info.static_includes = base.static_includes;
    revision.base = graph.Shared(base.path);
    revision.patches.push_back(drop_a);
    for (const auto& [target, patch] :
         {std::pair{"/p/x.php", c.patch_x}, {"/p/y.php", c.patch_y}}) {
      if (patch) {
        // The 0 picks drop_a, the one patch pushed above; both targets may point to it.
        revision.patched.emplace_back(target, 0);
      } else {
        // An unpatched target is listed as kept, so its constants carry over from the base record.
        revision.kept.push_back(target);
      }
    }
    // Taken before the revision, so it must go on showing the old constants afterwards.
    std::shared_ptr<const IncludeInfo> held = c.hold_base ? graph.Shared(base.path) : nullptr;
    EXPECT_TRUE(graph.Revise(std::move(revision)).changed);

    const IncludeInfo stored = *graph.Get(base.path);
    const SharedConstants& x = stored.include_entry_constants.at("/p/x.php");
    const SharedConstants& y = stored.include_entry_constants.at("/p/y.php");
    EXPECT_EQ(x, c.patch_x ? without_a : shared.get());
    EXPECT_EQ(y, c.patch_y ? without_a : shared.get());
    // One patch applied to one shared map should give one new map, not two equal copies.
    if (c.patch_x && c.patch_y) EXPECT_TRUE(x.SameMap(y));
    EXPECT_EQ(shared, (ConstantMap{{"a", "/p/a"}, {"b", "/p/b"}}));
    if (held) EXPECT_EQ(held->include_entry_constants, base.include_entry_constants);
  }
}

}  // namespace
}  // namespace phpq::includes
