/*
 * Builds small PHP syntax trees with TreeBuilder and checks the record that BuildIncludeInfo makes
 * of them. The walk goes through the tree in source order and collects constants on the way, so
 * what an include resolves to depends on the definitions before it, on the constants the caller
 * passes and on the exports of files included earlier. An include whose path folds to a string is
 * listed as a static target; otherwise it becomes a dynamic entry. The last test asks
 * IncludeSiteAt and IncludeTargetAt about the same kind of tree by source offset.
 */
#include "includes/include_resolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tree_builder.h"

namespace phpq::includes {
namespace {

using testing::TreeBuilder;
using N = ast::Node*;
using Paths = std::vector<std::string>;

// Never opened, as the resolver gets the path and the tree. Its directory, /p/src, is what __DIR__
// gives and what relative results are joined to.
constexpr const char* kFile = "/p/src/x.php";

// The include path table: one require of each expression in /p/src/x.php;
// an empty want means the include stays dynamic.
TEST(IncludeResolverTest, PathExpressions) {
  // The path is a function and not a node, because the nodes come from a TreeBuilder and each case
  // gets a new one in the loop below.
  struct Case {
    const char* name;
    std::function<N(TreeBuilder&)> path;
    const char* want;
  };
  const Case cases[] = {
      {"dir constant and literal",
       [](TreeBuilder& b) {
         // /p/src and /lib/a.php are joined as plain text; the slash between them comes from the
         // literal.
         return b.Concat({b.Magic("__DIR__"), b.Str("'/lib/a.php'")});
       },
       "/p/src/lib/a.php"},
      {"relative literal is relative to the file", [](TreeBuilder& b) { return b.Str("'b.php'"); },
       "/p/src/b.php"},
      {"double quotes and dot segments", [](TreeBuilder& b) { return b.Str("\"../h/./i.php\""); },
       "/p/h/i.php"},
      {"absolute literal is cleaned",
       [](TreeBuilder& b) { return b.Str("'/abs//x/./y/../z.php'"); }, "/abs/x/z.php"},
      {"file constant", [](TreeBuilder& b) { return b.Magic("__FILE__"); }, "/p/src/x.php"},
      {"dirname of the file with level 2",
       [](TreeBuilder& b) {
         // Two levels up from /p/src/x.php is /p, and the literal is added after that.
         return b.Concat(
             {b.Call("dirname", {{b.Magic("__FILE__")}, {b.Int("2")}}), b.Str("'/c.php'")});
       },
       "/p/c.php"},
      {"dirname level in parentheses",
       [](TreeBuilder& b) {
         // Function names match without regard to case, and the level is found inside its
         // parentheses.
         return b.Concat({b.Call("DirName", {{b.Magic("__FILE__")}, {b.Paren(b.Int("2"))}}),
                          b.Str("'/c.php'")});
       },
       "/p/c.php"},
      {"fully qualified dirname of the directory",
       [](TreeBuilder& b) {
         // The leading backslash is accepted, and without a second argument dirname goes up one
         // level, from /p/src to /p.
         return b.Concat({b.Call("\\dirname", {{b.Magic("__DIR__")}}), b.Str("'/d.php'")});
       },
       "/p/d.php"},
      {"named arguments count by value",
       [](TreeBuilder& b) {
         // Labelled arguments give the same result as the plain call with level 2.
         return b.Concat(
             {b.Call("dirname", {{b.Magic("__FILE__"), "path"}, {b.Int("2"), "levels"}}),
              b.Str("'/c.php'")});
       },
       "/p/c.php"},
      {"dirname of the root stays the root",
       [](TreeBuilder& b) {
         // Going up from the root gives the root again, however many levels are asked for.
         return b.Call("dirname", {{b.Str("'/'")}, {b.Int("3")}});
       },
       "/"},
      {"dirname with a huge level stops at the root",
       [](TreeBuilder& b) {
         // The path is used up after a few steps, so the climb must end at the root and not count
         // down the whole level.
         return b.Call("dirname", {{b.Magic("__FILE__")}, {b.Int("9223372036854775807")}});
       },
       "/"},
      {"dirname level 0",
       [](TreeBuilder& b) {
         // PHP accepts levels from 1 on, so 0 gives no value instead of the unchanged path.
         return b.Call("dirname", {{b.Magic("__FILE__")}, {b.Int("0")}});
       },
       ""},
      {"dirname level from a variable",
       [](TreeBuilder& b) {
         // A level that is present but unknown makes the call unresolvable; it must not be taken
         // for the default of 1.
         return b.Call("dirname", {{b.Magic("__FILE__")}, {b.Var("n")}});
       },
       ""},
      {"dirname of an empty string",
       [](TreeBuilder& b) { return b.Call("dirname", {{b.Str("''")}}); }, ""},
      {"realpath is lexical",
       [](TreeBuilder& b) {
         // The text /p/src/../f.php is cleaned to /p/f.php without a look at the disk, so the
         // result does not depend on the file being there.
         return b.Call("realpath", {{b.Concat({b.Magic("__DIR__"), b.Str("'/../f.php'")})}});
       },
       "/p/f.php"},
      {"realpath of a relative path",
       [](TreeBuilder& b) { return b.Call("realpath", {{b.Str("'g.php'")}}); }, "/p/src/g.php"},
      {"realpath with two arguments",
       [](TreeBuilder& b) {
         // The first argument alone would resolve, as the case before shows; the extra one makes
         // the call unresolvable.
         return b.Call("realpath", {{b.Str("'g.php'")}, {b.Str("'x'")}});
       },
       ""},
      {"directory separator",
       [](TreeBuilder& b) {
         // The constant folds to "/", which gives /p/src/e.php.
         return b.Concat({b.Magic("__DIR__"), b.Const("DIRECTORY_SEPARATOR"), b.Str("'e.php'")});
       },
       "/p/src/e.php"},
      {"directory separator fully qualified",
       [](TreeBuilder& b) {
         return b.Concat({b.Magic("__DIR__"), b.Const("\\DIRECTORY_SEPARATOR"), b.Str("'e.php'")});
       },
       "/p/src/e.php"},
      {"directory separator in other case",
       [](TreeBuilder& b) {
         // This constant is matched with regard to case, unlike the names that come from define,
         // which are compared in lower case.
         return b.Concat({b.Magic("__DIR__"), b.Const("directory_separator"), b.Str("'e.php'")});
       },
       ""},
      {"bare name gets no separator fallback",
       [](TreeBuilder& b) {
         // The same text as a bare name node instead of a constant expression does not fold.
         return b.Concat({b.Magic("__DIR__"), b.Name("DIRECTORY_SEPARATOR"), b.Str("'e.php'")});
       },
       ""},
      {"variable", [](TreeBuilder& b) { return b.Var("file"); }, ""},
      {"magic constant in lower case",
       [](TreeBuilder& b) {
         // Only the upper-case spelling of the magic constant is taken.
         return b.Concat({b.Magic("__dir__"), b.Str("'/a.php'")});
       },
       ""},
      {"other magic constant", [](TreeBuilder& b) { return b.Magic("__LINE__"); }, ""},
      {"unknown constant", [](TreeBuilder& b) { return b.Const("NOPE"); }, ""},
      {"empty string", [](TreeBuilder& b) { return b.Str("''"); }, ""},
      {"other function", [](TreeBuilder& b) { return b.Call("basename", {{b.Str("'a'")}}); }, ""},
      {"other operator",
       [](TreeBuilder& b) { return b.Binary("??", b.Var("a"), b.Str("'a.php'")); }, ""},
      {"integer arithmetic",
       [](TreeBuilder& b) {
         // The sum is folded to 3 and then joined as text. The result, v3.php, is relative and
         // ends up in /p/src.
         return b.Concat(
             {b.Str("'v'"), b.Paren(b.Binary("+", b.Int("1"), b.Int("2"))), b.Str("'.php'")});
       },
       "/p/src/v3.php"},
      {"integer literal without separators",
       [](TreeBuilder& b) {
         // The underscore belongs to the source notation only, so 1_000 is joined as 1000.
         return b.Concat({b.Str("'v'"), b.Int("1_000")});
       },
       "/p/src/v1000"},
      {"float literal as written",
       [](TreeBuilder& b) {
         // The source text is used, with its trailing zero, and no number is formatted.
         return b.Concat({b.Str("'v'"), b.Float("1.50")});
       },
       "/p/src/v1.50"},
      {"numeric strings take part in arithmetic",
       [](TreeBuilder& b) {
         // The string '6' counts as an integer here, so the product is 42.
         return b.Concat({b.Str("'v'"), b.Binary("*", b.Str("'6'"), b.Int("7"))});
       },
       "/p/src/v42"},
      {"unary minus and bitwise not",
       [](TreeBuilder& b) {
         // -5 and ~0, which is -1, are joined with their signs: v, -5, -1.
         return b.Concat({b.Str("'v'"), b.Unary("-", b.Int("5")), b.Unary("~", b.Int("0"))});
       },
       "/p/src/v-5-1"},
      {"unary plus keeps an integer",
       [](TreeBuilder& b) {
         return b.Concat({b.Str("'v'"), b.Unary("+", b.Int("5"))});
       },
       "/p/src/v5"},
      {"unary plus of a non-integer",
       [](TreeBuilder& b) {
         // 'a' is no integer, and one operand without a value leaves the whole concatenation
         // without one.
         return b.Concat({b.Str("'v'"), b.Unary("+", b.Str("'a'"))});
       },
       ""},
      {"division by zero",
       [](TreeBuilder& b) {
         return b.Concat({b.Str("'v'"), b.Binary("/", b.Int("1"), b.Int("0"))});
       },
       ""},
      {"shift out of range",
       [](TreeBuilder& b) {
         // An integer has 64 bits, so 63 is the largest shift that has a result; 64 gives no
         // value.
         return b.Concat({b.Str("'v'"), b.Binary("<<", b.Int("1"), b.Int("64"))});
       },
       ""},
      {"arithmetic on a path",
       [](TreeBuilder& b) { return b.Binary("+", b.Magic("__DIR__"), b.Int("1")); }, ""},
      // Exponentiation by squaring: this must neither hang nor fail.
      {"power with a huge exponent wraps",
       [](TreeBuilder& b) {
         // Powers of two from 2^64 on are 0 when they wrap at 64 bits. Squaring reaches this
         // exponent in about 63 rounds, where a loop of single multiplications would not end in
         // useful time.
         return b.Concat({b.Str("'v'"), b.Binary("**", b.Int("2"), b.Int("9223372036854775807"))});
       },
       "/p/src/v0"},
      {"negative exponent",
       [](TreeBuilder& b) {
         // 2 ** -1 is one half, which is no integer, so there is no value to join.
         return b.Concat({b.Str("'v'"), b.Binary("**", b.Int("2"), b.Unary("-", b.Int("1")))});
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBuilder b;
    // Each expression becomes the path of one require statement, so a case yields exactly one
    // static target or one dynamic entry.
    N root = b.Root({b.Stmt(b.Include("require", c.path(b)))});
    IncludeInfo info = BuildIncludeInfo(kFile, root);
    if (*c.want != '\0') {
      EXPECT_EQ(info.static_includes, Paths{c.want});
      EXPECT_TRUE(info.dynamic.empty());
    } else {
      // The streamed element is evaluated only when the check fails, that is when the list has a
      // first element to show.
      EXPECT_TRUE(info.static_includes.empty()) << info.static_includes[0];
      ASSERT_EQ(info.dynamic.size(), 1u);
      EXPECT_EQ(info.dynamic[0].reason, "dynamic include path can not be resolved at index time");
    }
  }
}

// The define has to come first in the source, as the walk learns BASE there. The exported name is
// the lower-case form, which is also why \base finds it.
TEST(IncludeResolverTest, DefinedConstantsResolveLaterIncludes) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'BASE'", b.Magic("__DIR__")),
      b.Stmt(b.Include("require_once", b.Concat({b.Const("BASE"), b.Str("'/lib.php'")}))),
      // Names match without regard to case, and a leading backslash is dropped.
      b.Stmt(b.Include("require_once", b.Concat({b.Const("\\base"), b.Str("'/two.php'")}))),
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_EQ(info.static_includes, (Paths{"/p/src/lib.php", "/p/src/two.php"}));
  EXPECT_EQ(info.exported_constants, (ConstantMap{{"base", "/p/src"}}));
}

// After two different values the name is blocked, not just unset: a third define that repeats the
// first value does not bring it back. Both includes stay dynamic, and the name is not exported.
TEST(IncludeResolverTest, ConflictingDefinitionsMakeANameUnusable) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'ROOT'", b.Str("'/a'")),
      b.Define("'ROOT'", b.Str("'/b'")),
      b.Stmt(b.Include("require", b.Concat({b.Const("ROOT"), b.Str("'/x.php'")}))),
      b.Define("'ROOT'", b.Str("'/a'")),  // stays unusable for the rest of the walk
      b.Stmt(b.Include("require", b.Concat({b.Const("ROOT"), b.Str("'/y.php'")}))),
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_TRUE(info.static_includes.empty());
  EXPECT_EQ(info.dynamic.size(), 2u);
  EXPECT_TRUE(info.exported_constants.empty());
}

// Names are compared in lower case and values after cleaning. /srv/lib/../app becomes /srv/app, so
// the second define agrees with the first and the constant stays usable.
TEST(IncludeResolverTest, RepeatedDefinitionsOfTheSamePathAgree) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'ROOT'", b.Str("'/srv/app'")),
      b.Define("'root'", b.Str("'/srv/lib/../app'")),
      b.Stmt(b.Include("require", b.Concat({b.Const("ROOT"), b.Str("'/x.php'")}))),
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_EQ(info.static_includes, Paths{"/srv/app/x.php"});
  EXPECT_EQ(info.exported_constants.size(), 1u);
}

TEST(IncludeResolverTest, DefineNamesAreDecoded) {
  // raw is the PHP literal with its quotes, with C++ escapes on top; use is the name by which the
  // include then asks for the constant.
  struct Case {
    const char* raw;
    const char* use;
  };
  const Case cases[] = {
      {"'\\\\APP_DIR'", "APP_DIR"},  // '\\APP_DIR': escaped backslash, then dropped
      {"\"\\APP_DIR\"", "APP_DIR"},
      {"'My\\\\Ns\\\\DIR'", "My\\Ns\\DIR"},
      {"'IT\\'S'", "IT'S"},
  };
  // Only a correctly decoded name makes the include resolve, so the static target stands for the
  // check of the name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    TreeBuilder b;
    N root = b.Root({
        b.Define(c.raw, b.Str("'/d'")),
        b.Stmt(b.Include("include", b.Concat({b.Const(c.use), b.Str("'/x.php'")}))),
    });
    EXPECT_EQ(BuildIncludeInfo(kFile, root).static_includes, Paths{"/d/x.php"});
  }
}

// Any call wrongly taken for a definition would appear in exported_constants, so one check on the
// empty map covers the whole list.
TEST(IncludeResolverTest, DefineCallsThatDefineNothing) {
  TreeBuilder b;
  N root = b.Root({
      b.Stmt(b.Call("define", {{b.Str("'ONE'")}})),                     // one argument
      b.Stmt(b.Call("define", {{b.Const("TWO")}, {b.Str("'/two'")}})),  // name not a literal
      b.Define("''", b.Str("'/empty'")),
      b.Define("'THREE'", b.Var("dir")),  // value does not evaluate
      b.Define("'FOUR'", b.Str("''")),    // empty value
      b.Stmt(b.Call("My\\define", {{b.Str("'FIVE'")}, {b.Str("'/five'")}})),
      // Not an expression statement of its own.
      b.Stmt(b.Assign(b.Var("ok"), b.Call("define", {{b.Str("'SIX'")}, {b.Str("'/six'")}}))),
  });
  EXPECT_TRUE(BuildIncludeInfo(kFile, root).exported_constants.empty());
}

// The namespace has no body and applies to the statements after it. ROOT is stored as
// app\core\root, and the short name finds it through the current namespace. BAD has no value and
// is skipped without harm to ROOT in the same statement. Only the qualified name is exported.
TEST(IncludeResolverTest, ConstStatementsInANamespaceDefineShortAndQualifiedNames) {
  TreeBuilder b;
  N root = b.Root({
      b.Namespace("App\\Core", false, {}),
      b.ConstStmt({{"ROOT", b.Magic("__DIR__")}, {"BAD", b.Var("x")}}),
      b.Stmt(b.Include("require", b.Concat({b.Const("ROOT"), b.Str("'/a.php'")}))),
      b.Stmt(b.Include("require", b.Concat({b.Const("\\App\\Core\\ROOT"), b.Str("'/b.php'")}))),
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_EQ(info.static_includes, (Paths{"/p/src/a.php", "/p/src/b.php"}));
  EXPECT_EQ(info.exported_constants, (ConstantMap{{"app\\core\\root", "/p/src"}}));
}

// Inside App the name DIR is first looked up as app\dir, which gives /app. The include after the
// body is in the global namespace again and gets /global from the same name.
TEST(IncludeResolverTest, UnqualifiedNamesPreferTheCurrentNamespace) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'DIR'", b.Str("'/global'")),
      b.Define("'App\\\\DIR'", b.Str("'/app'")),
      b.Namespace("App", true,
                  {b.Stmt(b.Include("require", b.Concat({b.Const("DIR"), b.Str("'/a.php'")})))}),
      b.Stmt(b.Include("require", b.Concat({b.Const("DIR"), b.Str("'/b.php'")}))),
  });
  EXPECT_EQ(BuildIncludeInfo(kFile, root).static_includes, (Paths{"/app/a.php", "/global/b.php"}));
}

// X belongs to A and is stored as a\x, Y in the unnamed namespace gets no prefix, and neither does
// Z after the bodies. B has no braces, so it covers W, which follows it.
TEST(IncludeResolverTest, BracedNamespacesEndWithTheirBody) {
  TreeBuilder b;
  N root = b.Root({
      b.Namespace("A", true, {b.ConstStmt({{"X", b.Str("'/x'")}})}),
      b.Namespace("", true, {b.ConstStmt({{"Y", b.Str("'/y'")}})}),
      b.ConstStmt({{"Z", b.Str("'/z'")}}),
      b.Namespace("B", false, {}),
      b.ConstStmt({{"W", b.Str("'/w'")}}),
  });
  EXPECT_EQ(BuildIncludeInfo(kFile, root).exported_constants,
            (ConstantMap{{"a\\x", "/x"}, {"b\\w", "/w"}, {"y", "/y"}, {"z", "/z"}}));
}

TEST(IncludeResolverTest, CallerConstantsAreTrimmedAndLowerCased) {
  TreeBuilder b;
  N root = b.Root({
      b.Stmt(b.Include("require", b.Concat({b.Const("ROOT"), b.Str("'/a.php'")}))),
      b.Stmt(b.Include("require", b.Concat({b.Const("EMPTY"), b.Str("'/b.php'")}))),
  });
  // " Root\t" is trimmed and lower-cased to root. EMPTY is dropped for its empty value, and the
  // third entry because nothing is left of its name after trimming.
  IncludeInfo info =
      BuildIncludeInfo(kFile, root, {{" Root\t", "/srv"}, {"EMPTY", ""}, {" ", "/x"}});
  EXPECT_EQ(info.static_includes, Paths{"/srv/a.php"});
  EXPECT_EQ(info.dynamic.size(), 1u);
  EXPECT_EQ(info.include_entry_constants.at("/srv/a.php"), (ConstantMap{{"root", "/srv"}}));
  EXPECT_TRUE(info.exported_constants.empty());  // caller constants are not this file's
}

// Puts one upper-case letter at each of the 24 positions in turn, so that a conversion working on
// blocks of bytes is checked at every place in a block and in what is left over.
TEST(IncludeResolverTest, LongCallerConstantNamesAreLowerCasedAnywhere) {
  TreeBuilder b;
  N root = b.Root({b.Stmt(b.Include("require", b.Str("'/a.php'")))});
  const std::string lower = "abcdefghijklmnopqrstuvwx";
  for (size_t at = 0; at < lower.size(); ++at) {
    std::string name = lower;
    name[at] = static_cast<char>(name[at] - 'a' + 'A');
    IncludeInfo info = BuildIncludeInfo(kFile, root, {{name, "/srv"}});
    EXPECT_EQ(info.include_entry_constants.at("/a.php"), (ConstantMap{{lower, "/srv"}})) << name;
  }
  // The last two bytes are the UTF-8 form of U+00C9, whose lower case U+00E9 is C3 A9. A
  // conversion of ASCII letters alone would leave them as they are.
  IncludeInfo info = BuildIncludeInfo(kFile, root, {{"abcdefghij\xC3\x89", "/srv"}});
  EXPECT_EQ(info.include_entry_constants.at("/a.php"),
            (ConstantMap{{"abcdefghij\xC3\xA9", "/srv"}}));
}

// Both lib.php includes clean to one target, listed once, and its constants are intersected. The
// first include sees a and b, the second b and c, so b is left: a was lost to the conflict, and c
// was not known the first time. The file included once keeps b and c.
TEST(IncludeResolverTest, RepeatedTargetsKeepTheConstantsThatAgreed) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'A'", b.Str("'/1'")),
      b.Define("'B'", b.Str("'/2'")),
      b.Stmt(b.Include("require_once", b.Str("'lib.php'"))),
      b.Define("'A'", b.Str("'/other'")),  // conflict: A is gone
      b.Define("'C'", b.Str("'/3'")),
      b.Stmt(b.Include("include", b.Str("'./lib.php'"))),
      b.Stmt(b.Include("include", b.Str("'first-alone.php'"))),
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_EQ(info.static_includes, (Paths{"/p/src/lib.php", "/p/src/first-alone.php"}));
  EXPECT_EQ(info.include_entry_constants.at("/p/src/lib.php"), (ConstantMap{{"b", "/2"}}));
  EXPECT_EQ(info.include_entry_constants.at("/p/src/first-alone.php"),
            (ConstantMap{{"b", "/2"}, {"c", "/3"}}));
}

// The first include fixes an empty set, and later ones can only take away from it. This differs
// from the graph, where an includer that passed nothing does not narrow the answer. The target
// still has an entry, or at() would throw.
TEST(IncludeResolverTest, ATargetFirstIncludedWithoutConstantsKeepsNone) {
  TreeBuilder b;
  N root = b.Root({
      b.Stmt(b.Include("require", b.Str("'lib.php'"))),
      b.Define("'A'", b.Str("'/1'")),
      b.Stmt(b.Include("require", b.Str("'lib.php'"))),
  });
  EXPECT_TRUE(BuildIncludeInfo(kFile, root).include_entry_constants.at("/p/src/lib.php").empty());
}

TEST(IncludeResolverTest, ExportsOfIncludedFilesFlowIntoLaterIncludes) {
  TreeBuilder b;
  N root = b.Root({
      b.Stmt(b.Include("require", b.Str("'config.php'"))),
      b.Stmt(b.Include("require", b.Concat({b.Const("LIB_DIR"), b.Str("'/x.php'")}))),
      b.Stmt(b.Include("require", b.Str("'none.php'"))),
  });
  std::vector<std::string> asked;
  // Stands in for the records of other files and notes each request. Its first answer has a name
  // in upper case, which must be lower-cased, and an empty name, which must be dropped.
  ExportsOf exports = [&](const std::string& target) -> std::optional<ConstantMap> {
    asked.push_back(target);
    if (target == "/p/src/config.php") return ConstantMap{{"LIB_DIR", "/p/lib"}, {"", "/x"}};
    return std::nullopt;
  };
  IncludeInfo info = BuildIncludeInfo(kFile, root, {}, exports);
  EXPECT_EQ(info.static_includes, (Paths{"/p/src/config.php", "/p/lib/x.php", "/p/src/none.php"}));
  // The callback is asked once for each resolved target, in source order. LIB_DIR must already be
  // known when the second include is folded, so the exports are fetched during the walk.
  EXPECT_EQ(asked, info.static_includes);
  // What an included file exports is passed on as an export of this file, unlike the constants
  // given by the caller.
  EXPECT_EQ(info.exported_constants, (ConstantMap{{"lib_dir", "/p/lib"}}));
  // The constants a target sees are those known before it was included.
  EXPECT_TRUE(info.include_entry_constants.at("/p/src/config.php").empty());
  EXPECT_EQ(info.include_entry_constants.at("/p/lib/x.php"), (ConstantMap{{"lib_dir", "/p/lib"}}));
}

// Includes are found in an assignment, in a call argument within a function body, in an if branch
// and in a namespace body. The define in the branch counts for the include after it, although the
// condition is not evaluated. The repeated 1.php keeps its first place and is not listed again.
TEST(IncludeResolverTest, IncludesAreFoundAnywhereInSourceOrder) {
  TreeBuilder b;
  N root = b.Root({
      b.Stmt(b.Assign(b.Var("config"), b.Include("require", b.Str("'1.php'")))),
      b.Function("boot", {b.Stmt(b.Call("load", {{b.Include("include", b.Str("'2.php'"))}}))}),
      b.If(b.Unary("!", b.Call("defined", {{b.Str("'X'")}})),
           {b.Define("'X'", b.Str("'/x'")),
            b.Stmt(b.Include("include_once", b.Concat({b.Const("X"), b.Str("'/3.php'")})))}),
      b.Namespace("N", true, {b.Stmt(b.Include("require_once", b.Str("'4.php'")))}),
      b.Stmt(b.Include("require", b.Var("dynamic"))),
      b.Stmt(b.Include("require", b.Str("'1.php'"))),  // a duplicate
  });
  IncludeInfo info = BuildIncludeInfo(kFile, root);
  EXPECT_EQ(info.static_includes,
            (Paths{"/p/src/1.php", "/p/src/2.php", "/x/3.php", "/p/src/4.php"}));
  EXPECT_EQ(info.path, kFile);
  ASSERT_EQ(info.dynamic.size(), 1u);
  // The include of the variable is the fifth in the source, and the entry carries that include's
  // own position.
  EXPECT_EQ(info.dynamic[0].pos, (base::Position{5, 5, 500, 550}));
}

// The include is still recorded as dynamic; only its position is left without a value, so users of
// the record have to check for it.
TEST(IncludeResolverTest, AnIncludeWithoutPositionHasNoDynamicPosition) {
  TreeBuilder b;
  N inc = b.IncludeAt("include", b.Var("f"), {});
  IncludeInfo info = BuildIncludeInfo(kFile, b.Root({b.Stmt(inc)}));
  ASSERT_EQ(info.dynamic.size(), 1u);
  EXPECT_FALSE(info.dynamic[0].pos.has_value());
}

// An empty tree and a null root are both accepted and give a record with nothing but the path.
TEST(IncludeResolverTest, EmptyTreesGiveAnEmptyRecord) {
  TreeBuilder b;
  IncludeInfo want;
  want.path = kFile;
  EXPECT_EQ(BuildIncludeInfo(kFile, b.Root({})), want);
  EXPECT_EQ(BuildIncludeInfo(kFile, nullptr), want);
}

TEST(IncludeResolverTest, DeepTreesDoNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  TreeBuilder b;
  // An include under 100 000 negations.
  N deep = b.Include("require", b.Str("'deep.php'"));
  // Each round wraps the include once more, so a search that recursed into children would go
  // 100000 calls deep before it met it.
  for (int i = 0; i < kDepth; ++i) deep = b.Unary("!", deep);
  // A 100 000-term concatenation.
  N chain = b.Magic("__DIR__");
  for (int i = 0; i < kDepth; ++i) {
    // Made directly in the arena so that the chain leans to the left, one level per term. Only
    // every thousandth term has text, which adds 100 times "/a" and keeps the folded path short.
    chain = b.arena().NewExprBinaryConcat({}, chain, nullptr, b.Str(i % 1000 == 0 ? "'/a'" : "''"));
  }
  chain = b.arena().NewExprBinaryConcat({}, chain, nullptr, b.Str("'.php'"));
  // 100 000 nested parentheses: too deep to fold, but no crash.
  N parens = b.Str("'p.php'");
  for (int i = 0; i < kDepth; ++i) parens = b.Paren(parens);

  IncludeInfo info =
      BuildIncludeInfo(kFile, b.Root({b.Stmt(deep), b.Stmt(b.Include("require", chain)),
                                      b.Stmt(b.Include("require", parens))}));
  // The two resolved targets are the include under the negations and the long concatenation. The
  // nested parentheses exceed the depth allowed for folding, so that include ends up as the
  // dynamic one.
  ASSERT_EQ(info.static_includes.size(), 2u);
  EXPECT_EQ(info.static_includes[0], "/p/src/deep.php");
  // Six bytes for /p/src, 200 for the 100 pieces "/a" and four for ".php", 210 in all.
  EXPECT_EQ(info.static_includes[1].size(), std::string("/p/src").size() + 2 * 100 + 4);
  EXPECT_EQ(info.dynamic.size(), 1u);
}

// Each constant is the previous one twice: without a bound on folded values
// the 64th would need 2^64 bytes.
TEST(IncludeResolverTest, DoublingConstantsStopAtThePathLengthLimit) {
  TreeBuilder b;
  std::vector<N> stmts{b.Define("'C0'", b.Str("'/ab'"))};
  // C0 has three bytes, so Cn would have 3 * 2^n. Once one constant has no value, the next ones
  // have none either, because each is built from the one before.
  for (int i = 1; i <= 64; ++i) {
    // Eight bytes are enough: the longest text, 'C64' with its quotes, has five characters and the
    // terminating zero.
    char prev[8], quoted[8];
    std::snprintf(prev, sizeof prev, "C%d", i - 1);
    std::snprintf(quoted, sizeof quoted, "'C%d'", i);
    stmts.push_back(b.Define(quoted, b.Concat({b.Const(prev), b.Const(prev)})));
  }
  stmts.push_back(b.Stmt(b.Include("require", b.Concat({b.Const("C10"), b.Str("'.php'")}))));
  stmts.push_back(b.Stmt(b.Include("require", b.Concat({b.Const("C11"), b.Str("'.php'")}))));
  IncludeInfo info = BuildIncludeInfo(kFile, b.Root(stmts));
  ASSERT_EQ(info.static_includes.size(), 1u);  // C10 is 3072 bytes long, C11 would be 6144
  EXPECT_EQ(info.static_includes[0].size(), 3u * 1024 + 4);
  EXPECT_EQ(info.dynamic.size(), 1u);
  // C0 to C10 are kept; a constant whose value would be too long is not exported in a shortened
  // form.
  EXPECT_EQ(info.exported_constants.size(), 11u);
}

TEST(IncludeResolverTest, IncludeSiteAtFindsTheFirstCoveringInclude) {
  TreeBuilder b;
  N root = b.Root({
      b.Define("'LIB'", b.Str("'/lib'")),
      b.Stmt(
          b.Include("require_once", b.Concat({b.Const("LIB"), b.Str("'/a.php'")}), {1, 1, 10, 40})),
      b.Stmt(b.Include("include", b.Var("f"), {2, 2, 50, 60})),
      // An outer include is met before the one in its path.
      b.Stmt(b.Include("include_once", b.Include("require", b.Str("'in.php'"), {3, 3, 80, 95}),
                       {3, 3, 70, 95})),
  });
  // The path is empty both for an include that can not be resolved and where no include is found;
  // a null kind marks the second case.
  struct Case {
    int offset;
    const char* kind;  // null: nothing found
    const char* path;
  };
  const Case cases[] = {
      {9, nullptr, ""},
      {10, "require_once", "/lib/a.php"},
      {40, "require_once", "/lib/a.php"},  // the end counts
      {45, nullptr, ""},
      {55, "include", ""},
      {85, "include_once", ""},  // an include is no path value
      {1000, nullptr, ""},
      {-1, nullptr, ""},
  };
  // Offset 85 lies in the ranges of two includes, 70 to 95 and 80 to 95. The outer one is
  // reported, although the inner one alone would resolve. Offsets 10 and 40 show that both ends of
  // a range belong to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::optional<IncludeSite> site = IncludeSiteAt(kFile, root, c.offset);
    std::optional<IncludeTarget> target = IncludeTargetAt(kFile, root, c.offset);
    if (c.kind == nullptr) {
      EXPECT_FALSE(site);
      EXPECT_FALSE(target);
      continue;
    }
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Kind, c.kind);
    EXPECT_EQ(site->Path, c.path);
    // A site is dynamic exactly when it has no path, so the reason is filled in that case and
    // empty in the other.
    EXPECT_EQ(site->Dynamic, *c.path == '\0');
    if (site->Dynamic) {
      EXPECT_EQ(site->Reason, kDynamicIncludeReason);
      // IncludeTargetAt gives a value only for a resolved path, so a dynamic include looks the
      // same to its caller as no include at all. Only IncludeSiteAt tells the two apart.
      EXPECT_FALSE(target);
    } else {
      EXPECT_EQ(site->Reason, "");
      ASSERT_TRUE(target);
      EXPECT_EQ(target->Path, c.path);
      EXPECT_EQ(target->Pos, site->Pos);
    }
  }
}

}  // namespace
}  // namespace phpq::includes
