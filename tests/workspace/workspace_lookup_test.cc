/*
 * Checks name lookups over symbols merged from a project index, a package index, built-in stubs
 * and include paths. Many of the tests share one fixture whose indexes overlap on purpose, so an
 * expected list shows which source wins, in what order sources are listed and which duplicates are
 * dropped. The rest build a workspace or merged index of their own for long candidate lists, alias
 * chains, edges, members and replaced indexes. Symbol lists are compared as "fqcn@file" text,
 * because the same name from two sources is told apart by its file.
 */
#include <gtest/gtest.h>

#include "containers/compact_text.h"
#include "containers/key_text.h"
#include "types/intern.h"
#include "workspace/workspace.h"
#include "workspace_fixture.h"

namespace phpq::workspace {
namespace {

using symbols::SymbolKind;
using testing::Decl;
using testing::Fill;
using testing::Fqcns;
using testing::MakeIndex;
using V = std::vector<std::string>;

constexpr SymbolKind kClass = SymbolKind::kClass;
constexpr SymbolKind kAlias = SymbolKind::kClassAlias;
constexpr SymbolKind kFunction = SymbolKind::kFunction;

// Four small indexes: project, packages, built-ins, include paths.
class LookupTest : public ::testing::Test {
 protected:
  // The overlaps carry the tests. "Dup" is in the project, the packages and the include paths,
  // "$config" in the same three under different files, and "Shared" in the project and the stubs.
  // A row added here can change the counts and lists expected below.
  LookupTest() : ws_("/p", "") {
    Fill(ws_.Symbols(),
         {
             {kClass, "App\\User", "/p/user.php", 3},
             {kClass, "Shared", "/p/shared.php", 1},
             {SymbolKind::kUse, "Vendor\\Thing", "/p/use.php", 2},
             {SymbolKind::kUse, "Nowhere\\Gone", "/p/use.php", 3},
             {kClass, "App\\Models\\Post", "/p/post.php", 1, "", "", "", {"App\\User"}},
             {SymbolKind::kVar, "$config", "/p/boot.php", 4},
             {kClass, "Dup", "/p/dup.php", 1},
         });
    // "app\MODELS\Casts\Json" spells its namespace differently from the project's
    // "App\Models\Post", which gives the child namespace test two spellings to merge.
    ws_.SetVendorSymbols(MakeIndex({
        {kClass, "Vendor\\Thing", "/v/thing.php", 5},
        {kClass, "Dup", "/v/dup.php", 1},
        {kClass, "app\\MODELS\\Casts\\Json", "/v/json.php", 1},
        {SymbolKind::kVar, "$config", "/v/cfg.php", 1},
        {kClass, "Vendor\\Admin", "/v/admin.php", 1, "", "", "", {"App\\User"}},
    }));
    // The two strings after the line number that matter here are `since` and `removed_in`:
    // str_contains starts at 8.0, str_old ends at 8.1, and strlen has no limits.
    ws_.SetStubSymbols(MakeIndex({
        {kClass, "Shared", "/stubs/shared.php", 1},
        {kClass, "OnlyStub", "/stubs/only.php", 1},
        {kFunction, "str_contains", "/stubs/s.php", 1, "", "8.0"},
        {kFunction, "str_old", "/stubs/s.php", 2, "", "", "8.1"},
        {kFunction, "strlen", "/stubs/s.php", 3},
        {SymbolKind::kVar, "$argv", "/stubs/g.php", 1},
    }));
    ws_.SetIncludePathSymbols(MakeIndex({
        {kClass, "Dup", "/p/dup.php", 1},  // the project file again
        {SymbolKind::kVar, "$config", "/i/cfg.php", 1},
    }));
  }
  Workspace ws_;
};

// Sources are asked in order, but a use entry does not end the search: "Vendor\Thing" is a use
// entry in the project, and the answer is the class from the packages. When a use entry is the
// sole match, the result is null.
TEST_F(LookupTest, PrecedenceAndUseEntries) {
  const struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"Shared", "Shared@/p/shared.php"},               // project beats stubs
      {"OnlyStub", "OnlyStub@/stubs/only.php"},         // only in the stubs
      {"Vendor\\Thing", "Vendor\\Thing@/v/thing.php"},  // use entry passed over
      {"  App\\User ", "App\\User@/p/user.php"},        // trimmed
      {"app\\user", "App\\User@/p/user.php"},           // case folded
      {"Nowhere\\Gone", "null"},                        // only a use entry
      {"   ", "null"},
  };
  for (const auto& c : cases) {
    // The braces make a one-element list of the single result, so a failed lookup compares as the
    // text "null".
    EXPECT_EQ(Fqcns({ws_.LookupSymbol(c.name)}), V{c.want}) << c.name;
  }
}

TEST_F(LookupTest, CandidatesDeduplicatedInSourceOrder) {
  // Three indexes declare "Dup", but the include path entry has the project's file and position,
  // so it counts as the same declaration and two remain.
  EXPECT_EQ(Fqcns(ws_.LookupSymbolCandidates("Dup")), (V{"Dup@/p/dup.php", "Dup@/v/dup.php"}));
  // All does not de-duplicate, and Len agrees with it.
  EXPECT_EQ(ws_.All().size(), ws_.Len());
  // This counts the project index alone: its seven rows, with the two use entries and the variable
  // among them.
  EXPECT_EQ(ws_.AllSymbols().size(), 7u);
  EXPECT_TRUE(ws_.LookupSymbolCandidates(" ").empty());
}

// A name declared in more files than the in-place comparison covers: each
// declaration still once, in source order, by full and by short name.
TEST(WorkspaceCandidatesTest, LongListsDeduplicatedInSourceOrder) {
  Workspace ws("/p", "");
  std::vector<Decl> project, again;
  V want;
  // The number is padded to two digits because Fill installs files in path order. Without the
  // zero, "many10" would sort before "many2" and `want` would no longer be in source order.
  for (int i = 0; i < 12; ++i) {
    const std::string file =
        "/p/many" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".php";
    project.push_back({kClass, "Many", file, 1});
    again.push_back({kClass, "Many", file, 1});
    want.push_back("Many@" + file);
  }
  // Of the fourteen include path rows, twelve repeat a project declaration and are dropped. The
  // new file and the second position in many03.php survive, so `want` holds 12 + 2 entries. "/i/"
  // sorts before "/p/", which puts the new file first of the two.
  again.push_back({kClass, "Many", "/i/many.php", 1});
  again.push_back({kClass, "Many", "/p/many03.php", 2});  // another place in a known file
  want.push_back("Many@/i/many.php");
  want.push_back("Many@/p/many03.php");
  Fill(ws.Symbols(), project);
  ws.SetIncludePathSymbols(MakeIndex(again));
  EXPECT_EQ(Fqcns(ws.LookupSymbolCandidates("Many")), want);
  EXPECT_EQ(Fqcns(ws.LookupSymbolByShortNameCandidates("many")), want);
}

// Looking up an alias follows its target to the class. If the target is missing, the alias itself
// comes back instead of null, and a cycle such as A to B to A ends with the alias that was asked
// for.
TEST(WorkspaceAliasTest, Chains) {
  const struct {
    std::vector<Decl> decls;
    std::string name;
    std::string want;
  } cases[] = {
      {{{kAlias, "A", "/a", 1, "B"}, {kAlias, "B", "/b", 1, "C"}, {kClass, "C", "/c", 1}},
       "A",
       "C@/c"},
      {{{kAlias, "A", "/a", 1, "Missing"}}, "A", "A@/a"},
      {{{kAlias, "A", "/a", 1, "B"}, {kAlias, "B", "/b", 1, "A"}}, "A", "A@/a"},
  };
  for (const auto& c : cases) {
    Workspace ws("/p", "");
    Fill(ws.Symbols(), c.decls);
    EXPECT_EQ(Fqcns({ws.LookupSymbol(c.name)}), V{c.want}) << c.name;
  }
  // Nine aliases A0 -> ... -> A9 (a class): the ninth alias is returned.
  std::vector<Decl> chain;
  for (int i = 0; i < 9; ++i) {
    chain.push_back({kAlias, "A" + std::to_string(i), "/a" + std::to_string(i), 1,
                     "A" + std::to_string(i + 1)});
  }
  chain.push_back({kClass, "A9", "/a9", 1});
  Workspace ws("/p", "");
  Fill(ws.Symbols(), chain);
  // At most eight links are followed. From A0 they end at A8, which is still an alias; from A1 the
  // same eight links reach the class A9.
  EXPECT_EQ(Fqcns({ws.LookupSymbol("A0")}), V{"A8@/a8"});
  EXPECT_EQ(Fqcns({ws.LookupSymbol("A1")}), V{"A9@/a9"});
}

TEST_F(LookupTest, PrefixSearchFiltersBuiltInsByVersion) {
  // No configured version: the default one, so `since` 8.0 is offered.
  EXPECT_EQ(Fqcns(ws_.SymbolsByPrefix("", "str")),
            (V{"str_contains@/stubs/s.php", "strlen@/stubs/s.php"}));
  // At 7.4 the two limited functions trade places: str_contains (since 8.0) is too new, and
  // str_old (removed in 8.1) still exists.
  ws_.SetPHPVersion("7.4");
  EXPECT_EQ(Fqcns(ws_.SymbolsByPrefix("", "str")),
            (V{"str_old@/stubs/s.php", "strlen@/stubs/s.php"}));
  // The version narrows what the prefix search offers, not what a lookup by full name finds, so
  // code that uses an unavailable function still resolves.
  EXPECT_NE(ws_.LookupSymbol("str_contains"), nullptr);
  // `removed_in` is exclusive: at 8.1 itself str_old is already gone. The upper-case prefix also
  // shows that letter case does not matter.
  ws_.SetPHPVersion("8.1");
  EXPECT_EQ(Fqcns(ws_.SymbolsByPrefix("", "STR")),
            (V{"str_contains@/stubs/s.php", "strlen@/stubs/s.php"}));
  EXPECT_NE(ws_.LookupSymbol("str_old"), nullptr);
  // One fqcn in two sources is offered once, the project's.
  EXPECT_EQ(Fqcns(ws_.SymbolsByPrefix("", "du")), V{"Dup@/p/dup.php"});
  // A blank prefix gives an empty result even when the list passed in already holds a symbol.
  symbols::SymbolList filled{ws_.LookupSymbol("Shared")};
  EXPECT_TRUE(ws_.SymbolsByPrefix("", "  ", filled).empty());
  // The outer backslashes of the namespace are ignored. An empty prefix lists what sits directly
  // in "App", so "App\Models\Post", one level deeper, is left out.
  EXPECT_EQ(Fqcns(ws_.NamespaceSymbolsByPrefix("", "\\App\\", "")), V{"App\\User@/p/user.php"});
}

// Only the next segment below the namespace is returned. The project's "App\Models" and the
// packages' "app\MODELS\Casts" both give that segment, and they merge into one entry with the
// project's spelling; "Casts" is a level too deep to appear.
TEST_F(LookupTest, ChildNamespacesMergeLetterCase) {
  EXPECT_EQ(ws_.ChildNamespaces("App", ""), V{"Models"});
  EXPECT_EQ(ws_.ChildNamespaces("\\app\\", "mo"), V{"Models"});
  EXPECT_EQ(ws_.ChildNamespaces("App", "x"), V{});
}

TEST_F(LookupTest, DirectSubtypesAndGlobals) {
  EXPECT_EQ(Fqcns(ws_.DirectSubtypes("App\\User")),
            (V{"App\\Models\\Post@/p/post.php", "Vendor\\Admin@/v/admin.php"}));
  EXPECT_TRUE(ws_.DirectSubtypes(" ").empty());
  // The name is given without its "$". Project and package declarations are returned, but the
  // include path's "$config" is not, and "$argv", declared just in the stubs, gives nothing.
  EXPECT_EQ(Fqcns(ws_.LookupGlobalVariable("config")),
            (V{"$config@/p/boot.php", "$config@/v/cfg.php"}));
  EXPECT_TRUE(ws_.LookupGlobalVariable("argv").empty());
  EXPECT_TRUE(ws_.LookupGlobalVariable("").empty());
}

TEST_F(LookupTest, ShortNames) {
  EXPECT_EQ(Fqcns(ws_.LookupSymbolByShortNameCandidates("dup")),
            (V{"Dup@/p/dup.php", "Dup@/v/dup.php"}));
  // The project's use entry for "Vendor\Thing" has the same short name and is passed over here as
  // well.
  EXPECT_EQ(Fqcns({ws_.LookupSymbolByShortName("thing")}), V{"Vendor\\Thing@/v/thing.php"});
}

// The lookups over the four indexes intern no name they are asked: 100,000
// new ones leave every intern table as it was.
TEST_F(LookupTest, HundredThousandNewNamesGrowNoTable) {
  // The counts are taken after the fixture has filled the indexes, so names interned by that setup
  // are not mistaken for growth caused by the lookups.
  const size_t interned = types::InternedCount();
  const size_t keys = containers::InternedKeyCount();
  const size_t texts = containers::InternedTextCount();
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    const std::string cls = "Asked\\Only" + n;
    EXPECT_EQ(ws_.LookupSymbol(cls), nullptr);
    EXPECT_TRUE(ws_.LookupSymbolCandidates(cls).empty());
    EXPECT_EQ(ws_.LookupSymbolByShortName("Only" + n), nullptr);
    EXPECT_TRUE(ws_.LookupGlobalVariable("asked" + n).empty());
    EXPECT_TRUE(ws_.EdgesTo(cls).empty());
    // The owner exists here and just the member is new, so this miss gets further than one with an
    // unknown class.
    EXPECT_TRUE(ws_.FindEdgesForMember("App\\User::Asked" + n).empty());
    EXPECT_EQ(ws_.UsageCounters(cls).Total(), 0);
    EXPECT_TRUE(ws_.MembersByOwner(cls).empty());
    EXPECT_TRUE(ws_.DirectSubtypes(cls).empty());
  }
  EXPECT_EQ(types::InternedCount(), interned);
  EXPECT_EQ(containers::InternedKeyCount(), keys);
  EXPECT_EQ(containers::InternedTextCount(), texts);
}

// Edges from the sources are merged by a key of folded target, file, kind, line and start offset.
// The three project edges differ in offset or kind and all stay. The packages' first edge differs
// from the project's first in letter case alone and is dropped, and the one without a position is
// not returned, which leaves three.
TEST(WorkspaceEdgesTest, MergedByKey) {
  auto edge = [](std::string target, symbols::RefKind kind, std::string file, int line, int pos) {
    symbols::RefEdge e;
    e.target_fqcn = std::move(target);
    e.kind = kind;
    e.file = std::move(file);
    // The order is start line, end line, start offset, end offset.
    e.pos = base::Position{line, line, pos, pos + 3};
    return e;
  };
  using K = symbols::RefKind;
  Workspace ws("/p", "");
  ws.Symbols().SetFileEdges("/p/a.php", {edge("App\\User", K::kInstantiates, "/p/a.php", 7, 120),
                                         edge("App\\User", K::kInstantiates, "/p/a.php", 7, 130),
                                         edge("App\\User", K::kTypeRef, "/p/a.php", 7, 130)});
  auto vendor = std::make_shared<symbols::SymbolIndex>();
  vendor->SetFileEdges("/p/a.php", {edge("app\\user", K::kInstantiates, "/p/a.php", 7, 120)});
  symbols::RefEdge no_pos = edge("App\\User", K::kTypeRef, "/v/b.php", 1, 1);
  no_pos.pos.reset();
  vendor->SetFileEdges("/v/b.php", {no_pos});
  ws.SetVendorSymbols(vendor);
  const auto edges = ws.EdgesTo("App\\User");
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].target_fqcn, "App\\User");  // the project's copy
  EXPECT_EQ(EdgeKey(edges[0]), "app\\user|/p/a.php|instantiates|7|120");
  // The two instantiations at offsets 120 and 130 count; the packages' copy of the first does not
  // raise the number to three.
  EXPECT_EQ(ws.UsageCounters("App\\User").instantiations, 2);
  EXPECT_EQ(ws.UsageCounters("Nobody").instantiations, 0);
}

// The version texts themselves: LanguageLevelTest (lexer).
TEST(WorkspaceLanguageLevelTest, DefaultVersion) {
  // An empty version text selects the default. The lexer takes the version as one number, so "8.5"
  // becomes 85.
  Workspace ws("/p", "");
  EXPECT_EQ(ws.PHPVersion(), "8.5");
  EXPECT_EQ(ws.LexerPHPVersion(), 85);
}

}  // namespace
}  // namespace phpq::workspace

namespace phpq::workspace {
namespace {

// MakeMember gives all members the same position, so "save" from the packages matches the
// project's in name, file and position and is dropped, while "extra" differs and stays.
// MembersWithTraits lists the class's own members first and then those of its traits; the
// packages' "extra" is not in that list.
TEST(WorkspaceMembersTest, ByOwnerAndWithTraits) {
  using testing::MakeMember;
  constexpr auto kMethod = symbols::SymbolKind::kMethod;
  Workspace ws("/p", "");
  ws.Symbols().ReplaceFileSymbols("/p/user.php",
                                  {testing::MakeSymbol({symbols::SymbolKind::kClass,
                                                        "App\\User",
                                                        "/p/user.php",
                                                        1,
                                                        "",
                                                        "",
                                                        "",
                                                        {},
                                                        {"App\\Greets"}}),
                                   MakeMember(kMethod, "App\\User", "save", "/p/user.php")});
  ws.Symbols().ReplaceFileSymbols(
      "/p/greets.php",
      {testing::MakeSymbol({symbols::SymbolKind::kTrait, "App\\Greets", "/p/greets.php", 1}),
       MakeMember(kMethod, "App\\Greets", "hello", "/p/greets.php")});
  auto vendor = std::make_shared<symbols::SymbolIndex>();
  // The same file indexed again by the packages, and one member of its own.
  vendor->ReplaceFileSymbols("/p/user.php",
                             {MakeMember(kMethod, "App\\User", "save", "/p/user.php")});
  vendor->ReplaceFileSymbols("/v/ext.php",
                             {MakeMember(kMethod, "App\\User", "extra", "/v/ext.php")});
  ws.SetVendorSymbols(vendor);
  EXPECT_EQ(Fqcns(ws.MembersByOwner("app\\user")),
            (V{"App\\User::save@/p/user.php", "App\\User::extra@/v/ext.php"}));
  EXPECT_EQ(Fqcns(ws.MembersWithTraits("App\\User")),
            (V{"App\\User::save@/p/user.php", "App\\Greets::hello@/p/greets.php"}));
  EXPECT_TRUE(ws.MembersWithTraits("Nobody").empty());
}

}  // namespace
}  // namespace phpq::workspace

namespace phpq::workspace {
namespace {

// A change meant for a package index that was replaced meanwhile is dropped:
// the new index stays as installed and no lookup generation is spent.
TEST(MergedIndexTest, ChangeForAReplacedPackageIndexIsDropped) {
  MergedIndex merged(std::make_shared<symbols::SymbolIndex>());
  auto old_vendor = testing::MakeIndex({{symbols::SymbolKind::kClass, "Old", "/v/old.php", 1}});
  auto new_vendor = testing::MakeIndex({{symbols::SymbolKind::kClass, "New", "/v/new.php", 1}});
  merged.SetVendor(old_vendor);
  merged.SetVendor(new_vendor);
  // Read after both SetVendor calls, so the later comparisons measure ChangeVendorIf alone.
  const uint64_t before = merged.Generation();
  bool ran = false;
  merged.ChangeVendorIf(old_vendor, [&](symbols::SymbolIndex&) { ran = true; });
  // Null does not mean "whatever is installed": it fails to match the current index, so the change
  // is dropped too.
  merged.ChangeVendorIf(nullptr, [&](symbols::SymbolIndex&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(merged.Generation(), before);
  merged.ChangeVendorIf(new_vendor,
                        [](symbols::SymbolIndex& index) { index.RemoveFileSymbols("/v/new.php"); });
  EXPECT_EQ(merged.Generation(), before + 1);
  EXPECT_EQ(merged.Lookup("New"), nullptr);
  // The change was applied to the installed index in place, so the pointer is the same although
  // its content and the generation have moved.
  EXPECT_EQ(merged.Vendor(), new_vendor);
}

}  // namespace
}  // namespace phpq::workspace
