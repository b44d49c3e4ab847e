// Use statements, the use block, shortening of written names and adding one
// import, checked on the text that results when the edits are applied.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apply_edits.h"
#include "ast/nodes.h"
#include "ast/traversal.h"
#include "parse_for_test.h"
#include "symbols/add_import.h"
#include "symbols/import_statements.h"
#include "symbols/shorten_names.h"
#include "symbols/use_imports.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// An index double: "kind:Namespace\\Name" entries.
class FakeIndex : public NamespaceSymbolLookup {
 public:
  // Splits each full name at its last backslash: App\helper is filed under App and helper, and
  // strlen under the empty namespace.
  FakeIndex(std::initializer_list<std::pair<SymbolKind, std::string>> decls) {
    for (const auto& [kind, fqcn] : decls) {
      Symbol s;
      s.kind = kind;
      s.fqcn = fqcn;
      const size_t slash = fqcn.rfind('\\');
      s.name = slash == std::string::npos ? fqcn : fqcn.substr(slash + 1);
      s.namespace_name = slash == std::string::npos ? "" : fqcn.substr(0, slash);
      // The key is read from s before the move, since C++17 evaluates the object of a call before
      // its arguments.
      by_[{types::LowerText(s.namespace_name), types::LowerText(s.name)}].push_back(
          Share(std::move(s)));
    }
  }
  std::vector<SymbolPtr> LookupInNamespace(std::string_view ns,
                                           std::string_view name) const override {
    // Kind is not part of the key, so a result can hold a class and a function of the same name
    // together.
    auto it = by_.find({types::LowerText(ns), types::LowerText(name)});
    return it == by_.end() ? std::vector<SymbolPtr>{} : it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::vector<SymbolPtr>> by_;
};

// Overlapping edits give a marker text, so the comparison fails with a readable message and no
// empty optional is dereferenced.
std::string Applied(std::string_view text, const std::vector<LineEdit>& edits) {
  auto out = test::ApplyEdits(text, edits);
  return out ? *out : "<overlapping edits>";
}

TEST(UseImportsTest, ReadsKindsGroupsAndAliases) {
  auto file = test::ParseForTest(
      "<?php\nuse \\A\\B, C\\D as E;\nuse function F\\g;\nuse const H\\I;\n"
      "use P\\{X, function y as z, const W};\n");
  std::vector<std::string> got;
  for (const UseImport& imp : CollectUseImports(file->root)) {
    // Each import becomes one line, with ! after an alias that was written out. Lines count from
    // zero: the first use stands on the second source line and reports 1, and all three members of
    // the group report 4, their statement's line.
    got.push_back(std::string(String(imp.kind)) + " " + imp.fqcn + " as " + imp.alias +
                  (imp.explicit_alias ? "!" : "") + " " + std::to_string(imp.start_line));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"class A\\B as B 1", "class C\\D as E! 1",
                                           "function F\\g as g 2", "const H\\I as I 3",
                                           "class P\\X as X 4", "function P\\y as z! 4",
                                           "const P\\W as W 4"}));
}

TEST(UseImportsTest, RendersSortedGroups) {
  // A\Foo is listed before a\foo but printed after it: the names are equal without case, and the
  // aliases Bar and Zed settle the order. An explicit alias is printed even when it equals the
  // name, as in Z\Y as Y, while the implied n of M\N is not.
  std::vector<UseImport> imports = {
      {ImportKind::kConst, "A\\B", "B", false, 0, 0},
      {ImportKind::kClass, "Z\\Y", "Y", true, 0, 0},  // explicit alias equal to the name
      {ImportKind::kClass, "A\\Foo", "Zed", true, 0, 0},
      {ImportKind::kClass, "a\\foo", "Bar", true, 0, 0},
      {ImportKind::kFunction, "f\\g", "g", false, 0, 0},
      {ImportKind::kClass, "M\\N", "n", false, 0, 0},  // implied alias, other case
  };
  EXPECT_EQ(RenderUseBlock(imports),
            "use a\\foo as Bar;\nuse A\\Foo as Zed;\nuse M\\N;\nuse Z\\Y as Y;\n\n"
            "use function f\\g;\n\nuse const A\\B;");
  // No imports give no text at all, not even a line feed.
  EXPECT_EQ(RenderUseBlock({}), "");
}

TEST(UseImportsTest, ConstantsMatchWithCase) {
  // One set holds a constant and a class whose names differ by case alone, so a lookup that mixed
  // up kinds or case would find the wrong one.
  ImportSet set = BuildImportSet({{ImportKind::kConst, "Lib\\LEVEL", "LEVEL", false, 0, 0},
                                  {ImportKind::kClass, "Lib\\Level", "Level", false, 0, 0}});
  EXPECT_NE(set.ByAlias(ImportKind::kConst, "LEVEL"), nullptr);
  EXPECT_EQ(set.ByAlias(ImportKind::kConst, "level"), nullptr);
  // The namespace part of a constant matches without case, as lib finds Lib, but its last segment
  // must match exactly.
  EXPECT_NE(set.ByFqcn(ImportKind::kConst, "lib\\LEVEL"), nullptr);
  EXPECT_EQ(set.ByFqcn(ImportKind::kConst, "Lib\\Level"), nullptr);
  // Class aliases ignore case, so LEVEL finds the import of Lib\Level.
  EXPECT_NE(set.ByAlias(ImportKind::kClass, "LEVEL"), nullptr);
}

// Each case adds one class to a source and compares the whole text after the edit. Existing and
// new imports are printed again as one sorted block, which is why places where that would touch
// other code must give no edit.
TEST(UseImportsTest, UseBlockEdits) {
  struct Case {
    const char* name;
    const char* source;
    const char* added;  // a class to import
    const char* want;   // "" for no edit
  };
  // Comment lines between imports move above the block and keep their order. Code between imports,
  // or code or a comment on a use line, prevents the edit, and so do several namespace sections,
  // where the target would be ambiguous. Inside braces the block takes over the indentation of the
  // code there.
  const Case cases[] = {
      {"no namespace, no imports", "<?php\necho 1;\n", "Foo\\Bar",
       "<?php\n\nuse Foo\\Bar;\n\necho 1;\n"},
      {"unbraced namespace", "<?php\n\nnamespace App;\n\nclass A {}\n", "Foo\\Bar",
       "<?php\n\nnamespace App;\n\nuse Foo\\Bar;\n\nclass A {}\n"},
      {"merged into the block", "<?php\nnamespace App;\nuse Z\\Last;\nuse A\\First;\n\nnew X;\n",
       "M\\Mid", "<?php\nnamespace App;\nuse A\\First;\nuse M\\Mid;\nuse Z\\Last;\n\nnew X;\n"},
      {"comment lines between imports stay above",
       "<?php\nuse B\\Two;\n// keep me\n/* and\n   me */\nuse A\\One;\n", "C\\Three",
       "<?php\n// keep me\n/* and\n   me */\nuse A\\One;\nuse B\\Two;\nuse C\\Three;\n"},
      {"code between imports", "<?php\nuse B\\Two;\n$x = 1;\nuse A\\One;\n", "C\\Three", ""},
      {"code on a use line", "<?php use A\\One;\n", "C\\Three", ""},
      {"comment on a use line", "<?php\nuse A\\One; // why\n", "C\\Three", ""},
      {"braced namespace indents", "<?php\nnamespace App {\n    class A {}\n}\n", "Foo\\Bar",
       "<?php\nnamespace App {\n\n    use Foo\\Bar;\n\n    class A {}\n}\n"},
      {"declare first", "<?php\ndeclare(strict_types=1);\necho 1;\n", "Foo\\Bar",
       "<?php\ndeclare(strict_types=1);\n\nuse Foo\\Bar;\n\necho 1;\n"},
      {"open tag after HTML", "<p>x</p>\n<?php\necho 1;\n", "Foo\\Bar",
       "<p>x</p>\n<?php\n\nuse Foo\\Bar;\n\necho 1;\n"},
      {"several sections", "<?php\nnamespace A;\nnamespace B;\n", "Foo\\Bar", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = test::ParseForTest(c.source);
    const std::vector<UseImport> existing = CollectUseImports(file->root);
    const UseImport added[] = {{ImportKind::kClass, c.added, "", false, 0, 0}};
    std::vector<UseImport> add(std::begin(added), std::end(added));
    // The alias is the last segment, M\Mid giving Mid. Without a backslash rfind returns npos, and
    // adding 1 wraps to 0, so the whole name would be used.
    add[0].alias = add[0].fqcn.substr(add[0].fqcn.rfind('\\') + 1);
    auto edit = UseBlockEdit(*file->text, file->root, existing, add);
    if (*c.want == '\0') {
      EXPECT_FALSE(edit.has_value());
      continue;
    }
    // The edit is dereferenced on the next line, so a missing one has to stop the test here.
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(Applied(*file->text, {*edit}), c.want);
  }
  // A block that already prints as it should gets no edit.
  auto sorted = test::ParseForTest("<?php\nuse A\\One;\nuse B\\Two;\n");
  EXPECT_FALSE(UseBlockEdit(*sorted->text, sorted->root, CollectUseImports(sorted->root), {}));
}

// The expected numbers are zero-based lines before which an import can be inserted; nullopt means
// that no line fits.
TEST(ImportStatementsTest, InsertionLines) {
  struct Case {
    const char* source;
    int64_t offset;
    std::optional<int32_t> want;
  };
  const Case cases[] = {
      {"<?php\necho 1;\n", -1, 1},
      {"<?php\n\nnamespace App;\nclass A {}\n", -1, 3},
      {"<?php\nnamespace App {\n}\n", -1, 2},
      {"<?php\nnamespace A {\n}\nnamespace B {\n\n}\n", 25, 4},
      {"<?php /* a\n b */ echo 1;\n", -1, std::nullopt},  // not inside the comment
      {"<?php echo 1,\n2;\n", -1, std::nullopt},          // not inside the statement
      {"<?php echo 1;\n// x\necho 2;\n", -1, 1},
      {"<?php echo 1; ?>\n<b>x</b>\n", -1, std::nullopt},
      {"no php here\n", -1, std::nullopt},
      {"<?php\nnamespace App; class A {\n}\n", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    auto file = test::ParseForTest(c.source);
    EXPECT_EQ(ImportInsertionLine(file->root, *file->text, c.offset), c.want) << c.source;
  }
}

TEST(ImportStatementsTest, NamesAliasesAndLines) {
  // Taken aliases are written in lower case, and candidates are compared with them in that form.
  std::unordered_set<std::string> taken;
  EXPECT_EQ(ChooseAlias("App\\Models\\User", taken), "User");
  taken = {"user"};
  // When the short name is taken, the next namespace segment is put in front of it.
  EXPECT_EQ(ChooseAlias("App\\Models\\User", taken), "ModelsUser");
  taken = {"user", "modelsuser", "appmodelsuser"};
  // With all candidates taken, down to the full AppModelsUser, the plain short name comes back. A
  // result can therefore still be in the taken set, as with Plain below.
  EXPECT_EQ(ChooseAlias("App\\Models\\User", taken), "User");
  EXPECT_EQ(ChooseAlias("Plain", {"plain"}), "Plain");
  // An alias equal to the last segment without regard to case needs no as clause. The third
  // argument is the indentation.
  EXPECT_EQ(UseLine("A\\User", "user", "  "), "  use A\\User;");
  EXPECT_EQ(UseLine("A\\User", "Person", ""), "use A\\User as Person;");
  EXPECT_EQ(LineLength("a\r\nbc\n", 0), 2);
  EXPECT_EQ(LineLength("a\r\nbc\n", 2), 0);
  EXPECT_EQ(LinesText("a\nb\nc", 1, 5), "b\nc");
  // Covers three ways to write a type: a nullable built-in in odd case gives an empty name, a
  // fully qualified name loses its leading backslash, and namespace\Z gives just Z.
  auto file = test::ParseForTest("<?php function f(?String $a, \\X\\Y $b, namespace\\Z $c) {}");
  std::vector<std::string> names;
  ast::Walk(file->root, [&](ast::WalkPath path) {
    if (const auto* p = ast::As<ast::Parameter>(path.back().node)) {
      names.push_back(TypeNameText(p->Type));
    }
    return ast::WalkControl::kContinue;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"", "X\\Y", "Z"}));
}

struct ShortenCase {
  const char* name;
  const char* source;
  // Can equal the source although fixes were found, because fixes that conflict with each other
  // are left out of the combined edits.
  const char* fix_all;  // the text after the combined edits
  // Counts the fixes offered one by one. For \Lib\Mail and \Other\Mail it is 2, as either could be
  // imported alone, yet the combined edits take neither.
  int fixes;
  // With the default flags \DateTime is still imported, but \strlen is left alone.
  GlobalImportFlags flags = {};
};

TEST(ShortenNamesTest, FixAllKeepsMeaning) {
  // App\Local makes the short name Local unavailable for importing \Lib\Local, App\helper lets
  // \App\helper() become helper(), and strlen is a global function for the flag cases.
  const FakeIndex index({{SymbolKind::kClass, "App\\Local"},
                         {SymbolKind::kFunction, "App\\helper"},
                         {SymbolKind::kFunction, "strlen"}});
  // The first case has three absolute names but two fixes: the argument inside the rewritten new
  // expression stays as it was. Where two imports fit \Vendor\Lib\Sub\Thing, the longer one is
  // used, giving Sub\Thing. With use Other\Sub present, \App\Sub\f() cannot become Sub\f(), which
  // would mean Other\Sub\f, so it gets a function import.
  const ShortenCase cases[] = {
      {"own namespace and a new import",
       "<?php\nnamespace App;\n\nnew \\App\\Models\\User(\\Lib\\Mail::X);\n$x = \\Lib\\Mail::X;\n",
       "<?php\nnamespace App;\n\nuse Lib\\Mail;\n\nnew Models\\User(\\Lib\\Mail::X);\n$x = "
       "Mail::X;\n",
       2},
      {"through an existing namespace import",
       "<?php\nnamespace App;\nuse Vendor\\Lib;\nuse Vendor\\Lib\\Sub;\n"
       "new \\Vendor\\Lib\\Sub\\Thing;\n",
       "<?php\nnamespace App;\nuse Vendor\\Lib;\nuse Vendor\\Lib\\Sub;\nnew Sub\\Thing;\n", 1},
      {"same name twice, one import", "<?php\nnamespace App;\nnew \\Lib\\Mail;\nnew \\Lib\\Mail;\n",
       "<?php\nnamespace App;\n\nuse Lib\\Mail;\n\nnew Mail;\nnew Mail;\n", 2},
      {"two classes of one short name: neither in the combined edits",
       "<?php\nnamespace App;\nnew \\Lib\\Mail;\nnew \\Other\\Mail;\n",
       "<?php\nnamespace App;\nnew \\Lib\\Mail;\nnew \\Other\\Mail;\n", 2},
      {"a declared class of that short name blocks the import",
       "<?php\nnamespace App;\nnew \\Lib\\Local;\n", "<?php\nnamespace App;\nnew \\Lib\\Local;\n",
       0},
      {"an unqualified name of that alias blocks the import",
       "<?php\nnamespace App;\nnew \\Lib\\Mail;\nnew Mail;\nMail\\x();\n",
       "<?php\nnamespace App;\nnew \\Lib\\Mail;\nnew Mail;\nMail\\x();\n", 0},
      {"a relative replacement whose alias a new import takes",
       "<?php\nnamespace App;\nnew \\App\\Mail;\nnew \\Lib\\Mail;\n",
       "<?php\nnamespace App;\n\nuse Lib\\Mail;\n\nnew \\App\\Mail;\nnew Mail;\n", 2},
      {"global class in a namespace", "<?php\nnamespace App;\nnew \\DateTime;\n",
       "<?php\nnamespace App;\n\nuse DateTime;\n\nnew DateTime;\n", 1},
      {"global class without namespace", "<?php\nnew \\DateTime;\n", "<?php\nnew DateTime;\n", 1},
      {"global function, flag off", "<?php\nnamespace App;\n\\strlen('x');\n",
       "<?php\nnamespace App;\n\\strlen('x');\n", 0},
      {"global function, flag on",
       "<?php\nnamespace App;\n\\strlen('x');\n",
       "<?php\nnamespace App;\n\nuse function strlen;\n\nstrlen('x');\n",
       1,
       {true, true, false}},
      {"the file writes the function unqualified",
       "<?php\nnamespace App;\n\\Lib\\fmt();\nfmt();\n",
       "<?php\nnamespace App;\n\\Lib\\fmt();\nfmt();\n",
       0,
       {true, true, false}},
      {"own namespace function", "<?php\nnamespace App;\n\\App\\helper();\n",
       "<?php\nnamespace App;\nhelper();\n", 1},
      {"qualified function through a class import, not made relative under it",
       "<?php\nnamespace App;\nuse Other\\Sub;\n\\App\\Sub\\f();\nSub\\g();\n",
       "<?php\nnamespace App;\nuse Other\\Sub;\n\nuse function App\\Sub\\f;\n"
       "use function Other\\Sub\\g;\nf();\ng();\n",
       2},
      {"constants keep their case",
       "<?php\nnamespace App;\nuse const Lib\\LEVEL;\necho \\Lib\\LEVEL, \\Lib\\level;\n",
       "<?php\nnamespace App;\nuse const Lib\\LEVEL;\nuse const Lib\\level;\necho LEVEL, level;\n",
       2},
      {"do-while and class constants are not searched",
       "<?php\nnamespace App;\ndo { new \\App\\X; } while (0);\nclass C { const A = \\App\\X::B; "
       "}\n",
       "<?php\nnamespace App;\ndo { new \\App\\X; } while (0);\nclass C { const A = \\App\\X::B; "
       "}\n",
       0},
      {"several namespace sections give no fixes",
       "<?php\nnamespace A;\nnew \\A\\X;\nnamespace B;\nnew \\B\\X;\n",
       "<?php\nnamespace A;\nnew \\A\\X;\nnamespace B;\nnew \\B\\X;\n", 0},
      {"self and string are no classes", "<?php\nfunction f(string $s): self {}\n",
       "<?php\nfunction f(string $s): self {}\n", 0},
      {"import needed but no block edit possible",
       "<?php use A\\B;\nnamespace_x();\nnew \\Lib\\Mail;\n",
       "<?php use A\\B;\nnamespace_x();\nnew \\Lib\\Mail;\n", 0},
  };
  for (const ShortenCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = test::ParseForTest(c.source);
    // One call gives both results checked below: the separate fixes and the edits that can be
    // applied together.
    NameFixResult r = FindShortenableNames(*file->text, file->root, &index, c.flags);
    EXPECT_EQ(static_cast<int>(r.fixes.size()), c.fixes);
    EXPECT_EQ(Applied(*file->text, r.fix_all_edits), c.fix_all);
    for (const NameFix& fix : r.fixes) {
      // Each fix alone keeps the file valid: an import fix carries its block edit.
      EXPECT_EQ(fix.edits.size(), fix.adds_import ? 2u : 1u) << fix.fqcn;
    }
  }
}

TEST(ShortenNamesTest, ReplaceRangeEditClamps) {
  base::Position pos{1, 1, 2, 100};
  LineEdit e = ReplaceRangeEdit("ab\ncd", &pos, "x");
  EXPECT_EQ(e, (LineEdit{0, 2, 1, 2, "x"}));
  // Without a position the edit is an insertion at the very start of the text.
  EXPECT_EQ(ReplaceRangeEdit("ab", nullptr, "y"), (LineEdit{0, 0, 0, 0, "y"}));
}

// Adds one class import at a cursor and checks the chosen alias and the resulting text. The
// present imports are not sorted again: B\B goes in front of C\C, and the misplaced A\A stays
// where it is.
TEST(AddImportTest, Edits) {
  struct Case {
    const char* name;
    const char* source;
    int64_t offset;  // -1: none; else the offset of this marker text's first byte
    // Searched for in the source, which spares counting bytes by hand; the first match is used, so
    // it has to be unique enough to hit the intended section.
    const char* at;
    const char* fqcn;
    // Empty for requests that are refused: a class already imported in the section, the section's
    // own namespace, a cursor on a use line, or text that is no valid name.
    const char* alias;  // "" for not ok
    const char* want;
  };
  // Aliases and existing imports are judged per section: X\Y imported in namespace A does not stop
  // the same import in namespace B. A function import does not occupy a class alias, whereas a
  // class declared in the file does, so Lib\User becomes LibUser.
  const Case cases[] = {
      {"sorted place",
       "<?php\nnamespace App;\nuse App\\Mail\\Mailer;\nuse App\\Support\\Str;\n\n"
       "echo 1;\n",
       0, "echo", "App\\Models\\User", "User",
       "<?php\nnamespace App;\nuse App\\Mail\\Mailer;\nuse App\\Models\\User;\n"
       "use App\\Support\\Str;\n\necho 1;\n"},
      {"alias taken", "<?php\nuse Other\\User;\necho 1;\n", 0, "echo", "App\\Models\\User",
       "ModelsUser", "<?php\nuse App\\Models\\User as ModelsUser;\nuse Other\\User;\necho 1;\n"},
      {"declared class takes the alias", "<?php\nnamespace App;\nclass User {}\n", 0, "class",
       "Lib\\User", "LibUser",
       "<?php\nnamespace App;\n\nuse Lib\\User as LibUser;\n\nclass User {}\n"},
      {"a function import takes no class alias", "<?php\nuse function Lib\\user;\necho 1;\n", 0,
       "echo", "App\\User", "User", "<?php\nuse App\\User;\nuse function Lib\\user;\necho 1;\n"},
      {"already imported in another case", "<?php\nuse app\\models\\user;\necho 1;\n", 0, "echo",
       "App\\Models\\User", "", ""},
      {"already imported by a group use", "<?php\nuse App\\{Models\\User, X};\necho 1;\n", 0,
       "echo", "App\\Models\\User", "", ""},
      {"cursor on a use line", "<?php\nuse A\\B;\necho 1;\n", 0, "B;", "C\\D", "", ""},
      {"braced namespace",
       "<?php\nnamespace A {\n  echo 1;\n}\nnamespace B {\n  use X\\Y;\n  echo 2;\n}\n", 0,
       "echo 1", "Foo\\Bar", "Bar",
       "<?php\nnamespace A {\n\n  use Foo\\Bar;\n\n  echo 1;\n}\nnamespace B {\n  use X\\Y;\n"
       "  echo 2;\n}\n"},
      {"second unbraced section", "<?php\nnamespace A;\nuse X\\Y;\nnamespace B;\necho 2;\n", 0,
       "echo 2", "X\\Y", "Y",
       "<?php\nnamespace A;\nuse X\\Y;\nnamespace B;\n\nuse X\\Y;\n\necho 2;\n"},
      {"several sections, no offset", "<?php\nnamespace A;\nnamespace B;\n", -1, "", "X\\Y", "",
       ""},
      {"the namespace itself", "<?php\nnamespace App;\necho 1;\n", 0, "echo", "app", "", ""},
      {"no namespace, no imports", "<?php\necho 1;\n", -1, "", "\\Foo\\Bar", "Bar",
       "<?php\n\nuse Foo\\Bar;\n\necho 1;\n"},
      {"unsorted block", "<?php\nuse C\\C;\nuse A\\A;\necho 1;\n", -1, "", "B\\B", "B",
       "<?php\nuse B\\B;\nuse C\\C;\nuse A\\A;\necho 1;\n"},
      {"not a name", "<?php\necho 1;\n", -1, "", "A;echo 2;//", "", ""},
      {"empty segment", "<?php\necho 1;\n", -1, "", "A\\\\B", "", ""},
      {"open tag on the use line", "<?php use Z\\Z;\necho 1;\n", -1, "", "A\\A", "A",
       "<?php use Z\\Z;\nuse A\\A;\necho 1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.source;
    // In the table 0 just means that the marker is to be searched for; the real offset comes from
    // find.
    const int64_t offset = c.offset < 0 ? -1 : static_cast<int64_t>(text.find(c.at));
    auto file = test::ParseForTest(text);
    AddImportResult r = AddImportEdit(*file->text, file->root, c.fqcn, offset);
    // Refused requests end here, since there is no edit to apply and the expected text is empty.
    if (*c.alias == '\0') {
      EXPECT_FALSE(r.ok);
      continue;
    }
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.alias, c.alias);
    EXPECT_EQ(Applied(text, {r.edit}), c.want);
  }
}

}  // namespace
}  // namespace phpq::symbols
