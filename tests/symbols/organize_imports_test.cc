// Names used by code and doc comments, and organize imports, checked on the
// text that results when the edits are applied (and applied again).
#include "symbols/organize_imports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apply_edits.h"
#include "ast/nodes.h"
#include "parse_for_test.h"
#include "symbols/referenced_names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// Joins a prefix for the place to each name, so that one string comparison checks both: a class
// used in code becomes c:Foo, a function call f:helper, a constant k:LIMIT, and a place that is
// none of these three d:Foo. The order is the one NamesUsedInStatements returns, and the tables
// below compare it exactly. Each entry is a new string, so the result does not depend on the
// parsed file after the return.
std::vector<std::string> Names(std::string_view source) {
  auto file = test::ParseForTest(source);
  const auto* root = ast::Cast<ast::Root>(file->root);
  std::vector<const ast::Node*> statements(root->Statements.begin(), root->Statements.end());
  std::vector<std::string> out;
  for (const NameRef& n : NamesUsedInStatements(statements)) {
    const char* place = n.place == NamePlace::kClass      ? "c:"
                        : n.place == NamePlace::kFunction ? "f:"
                        : n.place == NamePlace::kConst    ? "k:"
                                                          : "d:";
    out.push_back(place + n.name);
  }
  return out;
}

using List = std::vector<std::string>;

TEST(ReferencedNamesTest, CodeNames) {
  struct Case {
    const char* source;
    List want;
  };
  // A name is reported once per spelling: the five uses of Foo in the first row give one entry,
  // while Foo and foo in a later row give two. Names that an import cannot change are left out,
  // such as \Bar, namespace\rel(), self, int and the dynamic $cls. A qualified name keeps its
  // whole spelling, as Models\User does, and the use statement in the last row adds nothing
  // itself.
  const Case cases[] = {
      {"<?php new Foo; Foo::m(); Foo::C; Foo::$p; $x instanceof Foo; new \\Bar; new $cls;",
       {"c:Foo"}},
      {"<?php function f(?A $a, B|C $b, D&E $d, int $i = X\\DEF): self {}",
       {"c:A", "c:B", "c:C", "c:D", "c:E", "k:X\\DEF"}},
      {"<?php do { new InDo; } while (0); class K { const V = InConst::X; }",
       {"c:InDo", "c:InConst"}},
      {"<?php declare(ticks=1) { new InDeclare; } static $s = S::X; global $g; unset($u[U::K]);",
       {"c:InDeclare", "c:S", "c:U"}},
      {"<?php $o = new class(Arg::X) extends P implements I { public T $t; function m() { "
       "return new Inner; } };",
       {"c:Arg", "c:P", "c:I", "c:T", "c:Inner"}},
      {"<?php #[Attr(Opt::ON)] function g() { helper(); LIMIT; \\Full\\f(); namespace\\rel(); }",
       {"c:Attr", "c:Opt", "f:helper", "k:LIMIT"}},
      {"<?php new Foo; new foo; new Foo; Models\\User::x();", {"c:Foo", "c:foo", "c:Models\\User"}},
      {"<?php namespace App; use X\\Y; catch_me(); try {} catch (E1 | E2 $e) {}",
       {"f:catch_me", "c:E1", "c:E2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.source), c.want) << c.source;
}

TEST(ReferencedNamesTest, DocNames) {
  struct Case {
    const char* source;
    List want;
  };
  // The first two rows differ in the class's @template T: with it T is a type parameter and stays
  // out, without it T counts as a class name. A @phpstan-type alias stays out in the same way,
  // while the type behind it, Used, is reported. The order is not that of the tags: in the third
  // row the @param names come before those of @return, though @return is written first.
  const Case cases[] = {
      {"<?php\n/** @template T */\nclass Box {\n  /** @param T $t @return T */\n"
       "  function set($t) {}\n}\n",
       {}},
      {"<?php\nclass Plain {\n  /** @param T $t */\n  function set($t) {}\n}\n", {"d:T"}},
      {"<?php\n/**\n * @return Foo|Bar\n * @param array<int, Baz> $a\n * @param Qux[] $q\n */\n"
       "function f($a, $q) {}\n",
       {"d:Baz", "d:Qux", "d:Foo", "d:Bar"}},
      {"<?php\n/**\n * @throws FooException\n * @mixin Mixed\n */\nfunction f() {}\n",
       {"d:FooException"}},
      {"<?php\n// @var Foo $x\n$x = 1;\n// Bar is not parsed\n$y = 2;\n", {"d:Foo"}},
      {"<?php\n/** @phpstan-type Alias = array<Used> */\nclass C {\n  /** @return Alias */\n"
       "  function f() {}\n}\n",
       {"d:Used"}},
      {"<?php\n/**\n * @extends Base<Arg>\n * @implements Iface<int>\n */\nclass C {}\n",
       {"d:Base", "d:Arg", "d:Iface"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.source), c.want) << c.source;
}

// Both statements end in the same semicolon token, so a walk over the two meets the comment
// attached to it twice. The tree is built by hand to get this sharing.
TEST(ReferencedNamesTest, OneCommentReachedTwiceIsReadOnce) {
  const std::string text = "<?php /** @var Once $x */\n;;";
  lexer::Token comment;
  comment.ID = lexer::T_DOC_COMMENT;
  // Skips the 6 bytes of the open tag and its space and takes the 19 bytes of the comment, which
  // matches the byte range 6 to 25 in Pos. The view points into text, so text has to outlive the
  // token.
  comment.Value = std::string_view(text).substr(6, 19);
  comment.Pos = {1, 1, 6, 25};
  lexer::Token* comments[] = {&comment};
  lexer::Token semicolon;
  semicolon.ID = ';';
  semicolon.FreeFloating = {comments, 1, 1};
  ast::StmtNop first, second;
  // No parser filled in these nodes, so their type tag must be set before anything walks them.
  first.node_type = second.node_type = ast::StmtNop::kType;
  first.SemicolonToken = second.SemicolonToken = &semicolon;
  const ast::Node* statements[] = {&first, &second};
  std::vector<std::string> out;
  DocNamesInStatements(statements, out);
  EXPECT_EQ(out, List{"Once"});
}

// A fixed list of declarations, scanned from end to end and matched without regard to case. It
// does not filter by kind: asking for tool or LEVEL returns the function or constant, so the rows
// that expect no import for them test the choice made in OrganizeImports.
class FakeIndex : public ImportCandidateLookup {
 public:
  FakeIndex(std::initializer_list<std::pair<SymbolKind, std::string>> decls) {
    for (const auto& [kind, fqcn] : decls) {
      Symbol s;
      s.kind = kind;
      s.fqcn = fqcn;
      // The last backslash divides the name: Lib\Foo gives the short name Foo in the namespace
      // Lib. Without a backslash the whole text is the short name and the namespace is empty.
      const size_t slash = fqcn.rfind('\\');
      s.name = slash == std::string::npos ? fqcn : fqcn.substr(slash + 1);
      s.namespace_name = slash == std::string::npos ? "" : fqcn.substr(0, slash);
      all_.push_back(Share(std::move(s)));
    }
  }
  SymbolPtr Lookup(std::string_view fqcn) const override {
    for (const auto& s : all_) {
      if (types::LowerText(s->fqcn) == types::LowerText(fqcn)) return s;
    }
    return nullptr;
  }
  std::vector<SymbolPtr> ShortNameCandidates(std::string_view name) const override {
    std::vector<SymbolPtr> out;
    for (const auto& s : all_) {
      if (types::LowerText(s->name) == types::LowerText(name)) out.push_back(s);
    }
    // Sorting by full name makes the candidate order independent of the order of declarations,
    // which matters because the test compares the candidates as one line of text.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a->fqcn < b->fqcn; });
    return out;
  }

 private:
  std::vector<SymbolPtr> all_;
};

// The declarations are chosen by how many candidates a short name has: Foo has two, Solo and Doc
// have one, and Local exists in Lib but also in App, the namespace that the row uses it from.
TEST(OrganizeImportsTest, Blocks) {
  const FakeIndex index({{SymbolKind::kClass, "Acme\\Foo"},
                         {SymbolKind::kClass, "Lib\\Foo"},
                         {SymbolKind::kClass, "Lib\\Solo"},
                         {SymbolKind::kClass, "App\\Local"},
                         {SymbolKind::kClass, "Lib\\Local"},
                         {SymbolKind::kFunction, "Lib\\tool"},
                         {SymbolKind::kConst, "Lib\\LEVEL"},
                         {SymbolKind::kInterface, "Contracts\\Doc"}});
  // The choices default to an empty list, so a row that leaves them out also asserts that no
  // choice is offered.
  struct Case {
    const char* name;
    const char* source;
    const char* want;  // the text after the edits; "" for no edit
    List choices = {};
  };
  // A newly inserted block has one blank line on each side, and a blank line already in the source
  // is counted, as the Solo row shows. A rewritten block replaces the old one without new lines
  // around it. Functions come before constants, with a blank line between the two groups.
  const Case cases[] = {
      {"the only import unused", "<?php\nuse A\\B;\necho 1;\n", "<?php\n\necho 1;\n"},
      {"used as a first segment", "<?php\nuse App\\Models;\nnew Models\\User;\n", ""},
      {"sorted and used", "<?php\nuse A\\A;\nuse B\\B;\nnew A; new B;\n", ""},
      {"another order", "<?php\nuse B\\B;\nuse A\\A;\nnew A; new B;\n",
       "<?php\nuse A\\A;\nuse B\\B;\nnew A; new B;\n"},
      {"two candidates give a choice, once",
       "<?php\nnamespace App;\nnew Foo; new Foo;\n",
       "",
       {"Foo: Acme\\Foo Lib\\Foo"}},
      {"declared in the current namespace: nothing", "<?php\nnamespace App;\nnew Local;\n", ""},
      {"one candidate is added", "<?php\nnamespace App;\n\nnew Solo;\n",
       "<?php\nnamespace App;\n\nuse Lib\\Solo;\n\nnew Solo;\n"},
      {"a doc class name is added and kept",
       "<?php\nnamespace App;\nuse Lib\\Gone;\n/** @return Doc */\nfunction f() {}\n",
       "<?php\nnamespace App;\nuse Contracts\\Doc;\n/** @return Doc */\nfunction f() {}\n"},
      {"never for functions or constants", "<?php\nnamespace App;\ntool(); echo LEVEL;\n", ""},
      {"qualified names add nothing", "<?php\nnamespace App;\nnew Sub\\Solo;\n", ""},
      {"function and constant imports kept with their keywords",
       "<?php\nuse const Lib\\LEVEL;\nuse function Lib\\tool;\nuse Lib\\Unused;\ntool(LEVEL);\n",
       "<?php\nuse function Lib\\tool;\n\nuse const Lib\\LEVEL;\ntool(LEVEL);\n"},
      {"a group use, one statement per name",
       "<?php\nuse Lib\\{Zed, Alpha, Unused};\nnew Zed; new Alpha;\n",
       "<?php\nuse Lib\\Alpha;\nuse Lib\\Zed;\nnew Zed; new Alpha;\n"},
      {"comments between imports stay", "<?php\nuse B\\B;\n// about A\nuse A\\A;\nnew A; new B;\n",
       "<?php\n// about A\nuse A\\A;\nuse B\\B;\nnew A; new B;\n"},
      {"code between imports: no edit", "<?php\nuse B\\B;\n$x = 1;\nuse A\\A;\nnew A;\n", ""},
      {"two unbraced namespaces, a block each",
       "<?php\nnamespace One;\nuse X\\Gone;\nuse X\\Kept;\nnew Kept;\nnamespace Two;\nnew Solo;\n",
       "<?php\nnamespace One;\nuse X\\Kept;\nnew Kept;\nnamespace Two;\n\nuse Lib\\Solo;\n\nnew "
       "Solo;\n"},
      {"two braced namespaces keep their indentation",
       "<?php\nnamespace One {\n    use X\\B;\n    use X\\A;\n    new A; new B;\n}\nnamespace Two "
       "{\n"
       "  new Solo;\n}\n",
       "<?php\nnamespace One {\n    use X\\A;\n    use X\\B;\n    new A; new B;\n}\nnamespace Two "
       "{\n"
       "\n  use Lib\\Solo;\n\n  new Solo;\n}\n"},
      {"CRLF files get CRLF blocks", "<?php\r\nuse B\\B;\r\nuse A\\A;\r\nnew A; new B;\r\n",
       "<?php\r\nuse A\\A;\r\nuse B\\B;\r\nnew A; new B;\r\n"},
      {"CRLF insertion", "<?php\r\nnamespace App;\r\nnew Solo;\r\n",
       "<?php\r\nnamespace App;\r\n\r\nuse Lib\\Solo;\r\n\r\nnew Solo;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = test::ParseForTest(c.source);
    OrganizeResult r = OrganizeImports(*file->text, file->root, &index);
    List choices;
    for (const ImportChoice& ch : r.choices) {
      std::string line = ch.name + ":";
      for (const auto& s : ch.candidates) line += " " + s->fqcn;
      choices.push_back(line);
    }
    // This comes before the early continue because an ambiguous name gives choices without edits,
    // and such a row must still have its choices compared.
    EXPECT_EQ(choices, c.choices);
    if (*c.want == '\0') {
      EXPECT_TRUE(r.edits.empty());
      continue;
    }
    auto applied = test::ApplyEdits(*file->text, r.edits);
    // An empty result must not be dereferenced below. A failure here leaves the whole test, so the
    // rows after it do not run.
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, c.want);
    // A second run gives no edit.
    auto again = test::ParseForTest(*applied);
    EXPECT_TRUE(OrganizeImports(*again->text, again->root, &index).edits.empty());
  }
}

}  // namespace
}  // namespace phpq::symbols
