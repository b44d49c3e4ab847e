// The include pass's fast path against the plain one: skeletons found from
// the top-level statements alone, and records built as revisions of the
// stored ones, must give what a walk of the whole tree and a whole record
// give.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "parse_for_test.h"
#include "php_corpus.h"

namespace phpq::includes {
namespace {

using Paths = std::vector<std::string>;

void ExpectSameSteps(const IncludeSkeleton& a, const IncludeSkeleton& b) {
  ASSERT_EQ(a.steps.size(), b.steps.size());
  for (size_t i = 0; i < a.steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.steps[i].kind, b.steps[i].kind);
    EXPECT_EQ(a.steps[i].braced, b.steps[i].braced);
    EXPECT_EQ(std::string(a.steps[i].include_kind), std::string(b.steps[i].include_kind));
    EXPECT_EQ(a.steps[i].pos, b.steps[i].pos);
    EXPECT_EQ(a.steps[i].expr, b.steps[i].expr);
    EXPECT_EQ(a.steps[i].name, b.steps[i].name);
  }
  EXPECT_TRUE(a.exprs == b.exprs);
}

TEST(IncludeWordsTest, WordsThatMayMakeIncludesOrDefines) {
  const char* yes[] = {
      "include 'a.php';",       "INCLUDE_ONCE('a.php');", "x; Require $a;", "require_once\t$a;",
      "define('A', 1);",        "\\define('A', 1);",      "(include 'x')",  "include",
      "DEF\xC4\xB0NE('A', 1);",  // a capital I with a dot lowers to i
      "/* include */",           // words in comments count too
  };
  const char* no[] = {
      "$include = 1;",
      "$this->includes();",
      "undefined();",
      "defined('A');",
      "xrequire();",
      "required",
      "include_twice();",
      "__include",
      "includeX",
      "\xC3\xA9include",  // within a longer name
      "",
  };
  for (const char* text : yes) EXPECT_TRUE(MayIncludeOrDefine(text)) << text;
  for (const char* text : no) EXPECT_FALSE(MayIncludeOrDefine(text)) << text;
  // Texts are searched in blocks: each case at every place in a longer
  // text, blanks around it, gives its own answer.
  for (int before = 0; before < 40; ++before) {
    for (int after : {0, 1, 2, 17, 40}) {
      const auto padded = [&](const char* text) {
        return std::string(before, ' ') + text + std::string(after, ' ');
      };
      for (const char* text : yes) EXPECT_TRUE(MayIncludeOrDefine(padded(text))) << before << text;
      for (const char* text : no) EXPECT_FALSE(MayIncludeOrDefine(padded(text))) << before << text;
    }
  }
}

TEST(ParsedSkeletonTest, TopLevelStatementsGiveTheWholeWalksSteps) {
  const char* cases[] = {
      "const A = '/a', B = A . '/b';\nclass K { const C = 1; function __construct() {} }\n",
      "namespace N\\M;\nconst A = __DIR__;\nfunction f() { return A; }\n"
      "namespace O;\nconst B = 2;\n",
      "namespace N { const A = '/a'; class K { const B = 2; } }\n"
      "namespace { const C = '/c'; }\n",
      "namespace N;\nclass K {}\n",  // namespaces alone leave nothing
      "declare(strict_types=1);\nconst A = 1;\nif (true) { echo A; }\n",
      "echo 'no statement that counts';\n",
      // With include or define words the whole tree is walked.
      "namespace N;\nconst A = '/a';\nfunction f() { require A . '/x.php'; }\n",
      "function f() { define('A', '/a'); }\nconst B = '/b';\n",
      "class K { function m() { return include 'z.php'; } }\n",
  };
  for (const char* code : cases) {
    SCOPED_TRACE(code);
    const std::string text = std::string("<?php\n") + code;
    parsecache::ParsedFilePtr file = test::ParseForTest(text);
    ASSERT_EQ(test::ErrorText(*file), "");
    ExpectSameSteps(ScanParsedSkeleton(file->root, text), ScanIncludeSkeleton(file->root));
  }
}

// Random files including each other, defining and redefining constants.
class RevisionTest : public ::testing::Test {
 protected:
  std::string RandomFile(std::mt19937& rng, int files) {
    std::uniform_int_distribution<int> pick(0, 9), file(0, files - 1), name(0, 4);
    std::string out = "<?php\n";
    if (pick(rng) < 3) out += "namespace N" + std::to_string(name(rng)) + ";\n";
    const int statements = 1 + pick(rng);
    for (int i = 0; i < statements; ++i) {
      const std::string c = "C" + std::to_string(name(rng));
      const std::string d = "C" + std::to_string(name(rng));
      const std::string f = std::to_string(file(rng));
      switch (pick(rng)) {
        case 0:
          out += "define('" + c + "', '/p/d" + std::to_string(name(rng)) + "');\n";
          break;
        case 1:
          out += "define('" + c + "', " + d + " . '/s');\n";
          break;
        case 2:
          out += "const " + c + " = __DIR__ . '/k" + f + "';\n";
          break;
        case 3:
        case 4:
          out += "require __DIR__ . '/f" + f + ".php';\n";
          break;
        case 5:
        case 6:
          out += "require_once " + c + " . '/../f" + f + ".php';\n";
          break;
        case 7:
          out += "function g" + std::to_string(i) + "() { include " + c + " . '/x.php'; }\n";
          break;
        case 8:
          out += "include $x;\n";
          break;
        default:
          out += "if (!defined('" + c + "')) { define('" + c + "', '/p/e" + f + "'); }\n";
          break;
      }
    }
    return out;
  }

  static std::string PathOf(int i) { return "/p/f" + std::to_string(i) + ".php"; }

  std::vector<parsecache::ParsedFilePtr> files_;
};

// Both graphs take the files in the same order, round after round: one gets
// whole records, the other revisions of its stored ones, some made in place
// and some beside a reader holding the old record.
TEST_F(RevisionTest, RevisionsGiveTheWholeRecords) {
  std::mt19937 rng(20261101);
  size_t kept = 0, patched = 0;
  for (int scenario = 0; scenario < 300; ++scenario) {
    SCOPED_TRACE(scenario);
    const int count = 2 + scenario % 5;
    std::vector<IncludeSkeleton> skeletons;
    std::vector<std::string> texts;
    files_.clear();
    for (int i = 0; i < count; ++i) {
      texts.push_back(RandomFile(rng, count));
      files_.push_back(test::ParseForTest(texts.back()));
      skeletons.push_back(ScanIncludeSkeleton(files_.back()->root));
      ExpectSameSteps(ScanParsedSkeleton(files_.back()->root, texts.back()), skeletons.back());
    }
    IncludeGraph whole, revised;
    std::vector<std::optional<EntryEpochs>> epochs(count);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int round = 0; round < 6; ++round) {
      for (int i = 0; i < count; ++i) {
        const std::string path = PathOf(i);
        SCOPED_TRACE(texts[i]);
        ConstantMap constants = whole.EntryConstantsFor(path).constants;
        if (coin(rng) == 0) constants["c9"] = "/p/extra";
        if (coin(rng) == 0) constants[" C8"] = "/p/upper";  // not a key as it is
        const auto exports_whole = [&](const std::string& t) { return whole.ExportedConstants(t); };
        IncludeInfo plain = BuildIncludeInfo(path, files_[i]->root, constants, exports_whole);

        const auto exports_revised = [&](const std::string& t, ExportsUse use) {
          revised.VisitExportedConstants(t, use);
        };
        EntryEpochs next;
        SharedConstants given;
        IncludeRevision revision = BuildIncludeRevision(
            path, skeletons[i], constants, exports_revised, revised.Shared(path),
            epochs[i] ? &*epochs[i] : nullptr, &next, &given);
        EXPECT_EQ(given, constants);
        kept += !revision.kept.empty();
        patched += !revision.patched.empty();
        // A reader holding the stored record keeps it as it was.
        std::shared_ptr<const IncludeInfo> reader;
        std::optional<IncludeInfo> held;
        if (coin(rng) == 0 && (reader = revised.Shared(path))) held = *reader;

        const std::optional<IncludeInfo> before = whole.Get(path);
        whole.Update(plain);
        const IncludeGraph::Diff diff = revised.Revise(std::move(revision));
        epochs[i] = std::move(next);

        EXPECT_EQ(revised.Get(path), whole.Get(path));
        EXPECT_EQ(diff.changed, !before || *before != plain);
        if (held) {
          EXPECT_EQ(*reader, *held);
        }
        if (before && diff.changed) {
          // The targets whose entry constants are new, other or gone.
          Paths want;
          auto all = before->include_entry_constants;
          for (const auto& [t, c] : plain.include_entry_constants) all.emplace(t, c);
          for (const auto& [t, c] : all) {
            auto a = before->include_entry_constants.find(t);
            auto b = plain.include_entry_constants.find(t);
            if (a == before->include_entry_constants.end() ||
                b == plain.include_entry_constants.end() || a->second != b->second) {
              want.push_back(t);
            }
          }
          EXPECT_EQ(diff.entries_changed, want);
          EXPECT_EQ(diff.exports_changed, before->exported_constants != plain.exported_constants);
        }
        for (int j = 0; j < count; ++j) {
          EXPECT_EQ(revised.IncludersOf(PathOf(j)), whole.IncludersOf(PathOf(j)));
        }
      }
    }
    std::vector<std::string> a, b;
    whole.ForEachAbsoluteExporter([&](const std::string& p, const IncludeInfo&) {
      a.push_back(p);
      return true;
    });
    revised.ForEachAbsoluteExporter([&](const std::string& p, const IncludeInfo&) {
      b.push_back(p);
      return true;
    });
    EXPECT_EQ(a, b);
  }
  // Both ways of leaving entry constants with the base came up.
  EXPECT_GT(kept, 100u);
  EXPECT_GT(patched, 10u);
}

// A skeleton holds nothing of its tree: built after the tree is gone, its
// records are those a walk of a live tree gives, for any constants.
TEST_F(RevisionTest, SkeletonsOutliveTheirTrees) {
  std::vector<std::string> texts = {
      "<?php\nnamespace N;\nconst D = __DIR__;\nrequire D . '/a.php';\n"
      "require \\N\\D . DIRECTORY_SEPARATOR . 'b.php';\nrequire X\\Y . '/c.php';\n",
      "<?php\nrequire_once dirname(__FILE__, (2)) . '/c.php';\ninclude realpath('x/../y.php');\n"
      "include (-1 + 3 * 2) . '.php';\ninclude ~0 . (+4) . '.php';\ninclude f() . 'x.php';\n"
      "require dirname(__DIR__, 0) . '/z.php';\ninclude __LINE__ . '.php';\n",
      "<?php\nnamespace A { const P = '/p/a'; }\nnamespace B { require P . '/x.php'; }\n"
      "namespace { define('Q', 1_0 . '/q'); require Q . '.php'; }\n",
  };
  std::mt19937 rng(20261231);
  for (int i = 0; i < 200; ++i) texts.push_back(RandomFile(rng, 5));
  const ConstantMap inputs[] = {{}, {{"c0", "/p/zero"}, {"c1", "/p/one"}}, {{"x\\y", "/p/xy"}}};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    IncludeSkeleton skeleton;
    {
      parsecache::ParsedFilePtr file = test::ParseForTest(text);
      skeleton = ScanParsedSkeleton(file->root, *file->text);
    }
    parsecache::ParsedFilePtr fresh = test::ParseForTest(text);
    for (const ConstantMap& constants : inputs) {
      EXPECT_EQ(BuildIncludeInfo("/p/f.php", skeleton, constants, nullptr),
                BuildIncludeInfo("/p/f.php", fresh->root, constants));
    }
  }
}

// The walk shares the constants it was given with the entries of the targets
// met before it learns one, and with the exports it reads that add none;
// what it learns later reaches only later entries, and the given map itself
// stays as it was, so a caller comparing it with the next pass's sees no
// change.
TEST_F(RevisionTest, EntriesShareTheGivenConstantsUntilTheWalkLearnsOne) {
  const std::string text =
      "<?php\nrequire A . '/x.php';\nrequire A . '/y.php';\ndefine('B', A . '/b');\n"
      "require B . '/z.php';\n";
  files_.push_back(test::ParseForTest(text));
  const IncludeSkeleton skeleton = ScanIncludeSkeleton(files_.back()->root);
  const ConstantMap known{{"a", "/p/a"}};
  struct Case {
    const char* name;
    ConstantMap x_exports;  // what /p/a/x.php exports
    bool y_shares;          // the entry of /p/a/y.php is the given map
  };
  for (const Case& c :
       {Case{"x exports nothing", {}, true}, Case{"x exports what is known", {{"a", "/p/a"}}, true},
        Case{"x exports more", {{"c", "/p/c"}}, false},
        Case{"x exports another a", {{"a", "/q/a"}}, false}}) {
    SCOPED_TRACE(c.name);
    const SharedConstants given = known;
    const auto exports = [&](const std::string& target, ExportsUse use) {
      if (target == "/p/a/x.php" && !c.x_exports.empty()) use(c.x_exports);
    };
    SharedConstants back;
    IncludeRevision revision = BuildIncludeRevision("/p/i.php", skeleton, given, exports, nullptr,
                                                    nullptr, nullptr, &back);
    const auto& entries = revision.info.include_entry_constants;
    ASSERT_TRUE(entries.contains("/p/a/x.php"));
    EXPECT_TRUE(entries.at("/p/a/x.php").SameMap(given));
    if (c.y_shares) {
      EXPECT_TRUE(entries.at("/p/a/y.php").SameMap(given));
      EXPECT_EQ(entries.at("/p/a/b/z.php"), (ConstantMap{{"a", "/p/a"}, {"b", "/p/a/b"}}));
    }
    EXPECT_TRUE(back.SameMap(given));
    EXPECT_EQ(given, known);
    // The same as a walk of the tree with copies of its own.
    const auto exports_of = [&](const std::string& target) -> std::optional<ConstantMap> {
      if (target == "/p/a/x.php" && !c.x_exports.empty()) return c.x_exports;
      return std::nullopt;
    };
    EXPECT_EQ(revision.info, BuildIncludeInfo("/p/i.php", files_.back()->root, known, exports_of));
  }
}

// A revision whose base was replaced before it came is made whole from its
// base.
TEST_F(RevisionTest, RevisionOfAReplacedRecordIsMadeWhole) {
  const std::string text = "<?php\nrequire A . '/x.php';\nrequire __DIR__ . '/y.php';\n";
  files_.push_back(test::ParseForTest(text));
  const IncludeSkeleton skeleton = ScanIncludeSkeleton(files_.back()->root);
  IncludeGraph graph;
  const ConstantMap first{{"a", "/p/a"}};
  graph.Update(BuildIncludeInfo("/p/i.php", files_.back()->root, first));
  IncludeRevision revision =
      BuildIncludeRevision("/p/i.php", skeleton, first, nullptr, graph.Shared("/p/i.php"));
  EXPECT_EQ(revision.kept.size(), 2u);
  // Someone else stores another record meanwhile.
  graph.Update(BuildIncludeInfo("/p/i.php", files_.back()->root, {{"a", "/p/b"}}));
  const IncludeGraph::Diff diff = graph.Revise(std::move(revision));
  EXPECT_TRUE(diff.changed);
  EXPECT_EQ(graph.Get("/p/i.php"), BuildIncludeInfo("/p/i.php", files_.back()->root, first));
}

// Every corpus file: the top-level scan where it applies gives the steps of
// the whole walk.
TEST(ParsedSkeletonCorpusTest, TopLevelScanMatchesTheWholeWalk) {
  size_t files = 0, top_level = 0;
  for (const char* folder : test::kCorpusFolders) {
    files += test::ForEachPhpFile(folder, [&](const std::filesystem::path& p,
                                              const std::string& text) {
      parsecache::ParsedFilePtr file = test::ParseForTest(text);
      if (!MayIncludeOrDefine(text)) ++top_level;
      SCOPED_TRACE(p.string());
      ExpectSameSteps(ScanParsedSkeleton(file->root, *file->text), ScanIncludeSkeleton(file->root));
    });
  }
  if (files == 0) GTEST_SKIP() << "no corpus";
  EXPECT_GT(top_level, files / 4);
}

}  // namespace
}  // namespace phpq::includes
