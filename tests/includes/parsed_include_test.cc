// The resolver over trees the parser builds from PHP text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "parse_for_test.h"

namespace phpq::includes {
namespace {

using Paths = std::vector<std::string>;

// Fixture whose Parse returns a bare root pointer into a tree owned by the ParsedFilePtr kept in
// files_. A root is usable until the fixture of that one test is destroyed, so a test may parse
// several texts and still read the earlier trees.
class ParsedTest : public ::testing::Test {
 protected:
  // The parsed files stay alive for the test's later looks at their trees.
  const ast::Node* Parse(const std::string& text) {
    files_.push_back(test::ParseForTest(text));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can't be used in a function that
    // returns a value. A text with syntax errors fails the test but its root is still returned.
    EXPECT_EQ(test::ErrorText(*files_.back()), "") << text;
    return files_.back()->root;
  }

  std::vector<parsecache::ParsedFilePtr> files_;
};

// The including file is /p/src/x.php, so __DIR__ and relative paths resolve against /p/src. For
// example, dirname(__FILE__, 2) climbs from /p/src/x.php through /p/src to /p, which gives
// /p/c.php.
TEST_F(ParsedTest, IncludePathTable) {
  struct Case {
    const char* code;
    Paths want;
    size_t dynamic;
  };
  // A constant given a second, different value stops resolving from there on: LIB gives
  // /p/src/lib/a.php for the first require, while the require after the other define counts as
  // dynamic. The last case shows that includes inside functions, arrow functions and methods are
  // collected as well.
  const Case cases[] = {
      {"require __DIR__ . '/lib/a.php';", {"/p/src/lib/a.php"}, 0},
      {"include 'b.php';", {"/p/src/b.php"}, 0},
      {"include(\"b.php\");", {"/p/src/b.php"}, 0},
      {"require_once dirname(__FILE__, 2) . '/c.php';", {"/p/c.php"}, 0},
      {"require_once \\dirname(__DIR__) . '/c.php';", {"/p/c.php"}, 0},
      {"include dirname('/', 3);", {"/"}, 0},
      {"include $file;", {}, 1},
      {"include __dir__ . '/a.php';", {}, 1},
      {"include __DIR__ . DIRECTORY_SEPARATOR . 'e.php';", {"/p/src/e.php"}, 0},
      {"include __DIR__ . \"/$name.php\";", {}, 1},
      {"include realpath(__DIR__ . '/../f.php');", {"/p/f.php"}, 0},
      {"include 'v' . (2 ** 9223372036854775807) . '.php';", {"/p/src/v0.php"}, 0},
      {"include 'v' . -(1 + 2) . '.php';", {"/p/src/v-3.php"}, 0},
      {"define('LIB', __DIR__ . '/lib');\n"
       "require LIB . '/a.php';\n"
       "define('LIB', '/elsewhere');\n"
       "require LIB . '/b.php';",
       {"/p/src/lib/a.php"},
       1},
      {"const ROOT = __DIR__;\nrequire ROOT . '/a.php';\nrequire \\ROOT . '/b.php';",
       {"/p/src/a.php", "/p/src/b.php"},
       0},
      {"if (!defined('WPINC')) { define('WPINC', 'wp-includes'); }\n"
       "function load() { require_once WPINC . '/x.php'; }\n"
       "$f = fn() => include 'y.php';\n"
       "class K { function m() { return require 'z.php'; } }",
       {"/p/src/wp-includes/x.php", "/p/src/y.php", "/p/src/z.php"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string text = std::string("<?php\n") + c.code + "\n";
    // No entry constants are passed, so a row resolves only through what its own text defines and
    // nothing carries over between rows.
    IncludeInfo info = BuildIncludeInfo("/p/src/x.php", Parse(text));
    EXPECT_EQ(info.static_includes, c.want);
    EXPECT_EQ(info.dynamic.size(), c.dynamic);
  }
}

TEST_F(ParsedTest, NamespacedConstantsAndExports) {
  std::string text =
      "<?php\n"
      "namespace App\\Boot;\n"
      "const ROOT = __DIR__, NAME = 'app';\n"
      "require ROOT . '/a.php';\n"
      "require \\App\\Boot\\ROOT . '/b.php';\n"
      "namespace Other;\n"
      "define('\\\\SHARED', '/shared/');\n"
      "require SHARED . 'c.php';\n";
  IncludeInfo info = BuildIncludeInfo("/p/src/x.php", Parse(text));
  EXPECT_EQ(info.static_includes, (Paths{"/p/src/a.php", "/p/src/b.php", "/shared/c.php"}));
  // Keys are lower-case full names with no leading backslash. A const takes the namespace around
  // it, so ROOT becomes app\boot\root, while define takes its name as written: \SHARED becomes
  // plain shared, which the unqualified SHARED inside Other still finds.
  EXPECT_EQ(info.exported_constants, (ConstantMap{{"app\\boot\\name", "app"},
                                                  {"app\\boot\\root", "/p/src"},
                                                  {"shared", "/shared/"}}));
}

TEST_F(ParsedTest, DynamicSitesKeepTheirPositions) {
  // The double brackets mark the expected ranges, which run from the include keyword to the end of
  // its expression, without the semicolon.
  test::Annotations a("<?php\n[[include $a]];\n\n  [[require_once $b . '.php']];\n");
  IncludeInfo info = BuildIncludeInfo("/p/x.php", Parse(a.text()));
  ASSERT_EQ(info.dynamic.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(info.dynamic[i].pos);
    EXPECT_EQ((test::ByteRange{info.dynamic[i].pos->StartPos, info.dynamic[i].pos->EndPos}),
              a.ranges()[i].bytes());
    EXPECT_EQ(info.dynamic[i].pos->StartLine, a.ranges()[i].start.line);
  }
}

TEST_F(ParsedTest, CursorOnAnIncludePath) {
  // ^ marks the cursor, $at^ where a variable stands before it.
  struct Case {
    const char* code;
    const char* kind;  // null: no site
    // Empty when there is no site, or when the site's path can't be told statically.
    const char* path;
  };
  // Both ends of an include count as on it, while the cursor one byte before the keyword finds
  // nothing.
  const Case cases[] = {
      {"require_once __DIR__ . '/l^ib.php';", "require_once", "/p/src/lib.php"},
      {"^include 'a.php';", "include", "/p/src/a.php"},
      {"include 'a.php'^;", "include", "/p/src/a.php"},
      {"include $x$at^;", "include", ""},
      {"$y = 1;^ include 'a.php';", nullptr, ""},
      {"include 'a' . (require 'b^.php');", "include", ""},  // the outer include
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    test::Annotations a(std::string("<?php\n") + c.code + "\n");
    // A row without a plain ^ marker uses the one named "at".
    int cursor = (a.points().empty() ? a.point("at") : a.point()).offset;
    const ast::Node* root = Parse(a.text());
    std::optional<IncludeSite> site = IncludeSiteAt("/p/src/x.php", root, cursor);
    if (c.kind == nullptr) {
      EXPECT_FALSE(site);
      continue;
    }
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Kind, c.kind);
    EXPECT_EQ(site->Path, c.path);
    EXPECT_EQ(site->Dynamic, *c.path == '\0');
    // A target is expected only for a static path, so a dynamic site still has a kind but no
    // target.
    EXPECT_EQ(IncludeTargetAt("/p/src/x.php", root, cursor).has_value(), *c.path != '\0');
  }
}

// The workspace's second look at a file: constants its includers agree on
// and constants its targets export, taken from the graph.
TEST_F(ParsedTest, ConstantsFlowThroughTheGraph) {
  const std::string index =
      "<?php\ndefine('ROOT', __DIR__);\nrequire ROOT . '/lib/boot.php';\n"
      "require ROOT . '/lib/config.php';\nrequire CONF_DIR . '/app.php';\n";
  const std::string admin = "<?php\nconst ROOT = '/p';\nrequire ROOT . '/lib/boot.php';\n";
  const std::string boot = "<?php\nrequire_once ROOT . '/lib/util.php';\n";
  const std::string config = "<?php\ndefine('CONF_DIR', __DIR__ . '/conf');\n";
  IncludeGraph graph;
  graph.Update(BuildIncludeInfo("/p/index.php", Parse(index)));
  graph.Update(BuildIncludeInfo("/p/admin.php", Parse(admin)));
  graph.Update(BuildIncludeInfo("/p/lib/boot.php", Parse(boot)));
  graph.Update(BuildIncludeInfo("/p/lib/config.php", Parse(config)));
  // Built without constants, boot.php can't resolve ROOT, so its one include is dynamic until the
  // second look below.
  EXPECT_EQ(graph.Get("/p/lib/boot.php")->dynamic.size(), 1u);
  EXPECT_EQ(graph.IncludersOf("/p/lib/boot.php"), (Paths{"/p/admin.php", "/p/index.php"}));

  IncludeGraph::EntryConstants entry = graph.EntryConstantsFor("/p/lib/boot.php");
  EXPECT_TRUE(entry.contributed && entry.has_includers);
  // index.php has ROOT as its __DIR__, /p, and admin.php has the literal /p. The two agree, so
  // boot.php may start with root set to /p.
  EXPECT_EQ(entry.constants, (ConstantMap{{"root", "/p"}}));
  IncludeInfo again = BuildIncludeInfo("/p/lib/boot.php", Parse(boot), entry.constants);
  EXPECT_EQ(again.static_includes, Paths{"/p/lib/util.php"});

  // Reads the graph when called, so config.php has to be stored before index.php is rebuilt. Its
  // export conf_dir, /p/lib/conf, is learned at the second require and resolves the third to
  // /p/lib/conf/app.php.
  auto exports = [&](const std::string& t) { return graph.ExportedConstants(t); };
  IncludeInfo with_exports = BuildIncludeInfo("/p/index.php", Parse(index), {}, exports);
  EXPECT_EQ(with_exports.static_includes,
            (Paths{"/p/lib/boot.php", "/p/lib/config.php", "/p/lib/conf/app.php"}));
  graph.Update(with_exports);
  // util.php is absent because the resolved record of boot.php, again, was never stored in the
  // graph. The list is in path order, unlike static_includes above, which follows the statements.
  EXPECT_EQ(graph.TransitiveIncludes("/p/index.php"),
            (Paths{"/p/lib/boot.php", "/p/lib/conf/app.php", "/p/lib/config.php"}));
}

}  // namespace
}  // namespace phpq::includes
