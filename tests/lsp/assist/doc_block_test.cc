// The declaration after an offset, the doc block written for it, and the
// namespace and imports in force at an offset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotations.h"
#include "ast/nodes.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_block_text.h"
#include "lsp/assist/import_context.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::assist {
namespace {

// Uses EXPECT because ASSERT cannot appear in a function that returns a value. A text with errors
// fails the test, but its tree is still returned.
parsecache::ParsedFilePtr Parse(const std::string& text) {
  auto parsed = parsecache::ParseText(text);
  EXPECT_TRUE(parsed->errors.empty()) << text;
  return parsed;
}

// Gives -1 for a null node or one without a position, so a declaration that was not found shows up
// as a failed comparison with an offset, not as a crash.
int64_t StartOf(const ast::Node* n) {
  return n != nullptr && n->GetPosition() != nullptr ? n->GetPosition()->StartPos : -1;
}

struct Placement {
  std::string name;
  std::string marked;  // ^ the offset; [[ ]] the declaration expected, none when absent
};

// The search takes a declaration that starts strictly after the offset, within the innermost
// namespace or class-like body around it. One starting exactly at the offset does not count.
// Constant lists are passed over, a method body is skipped in favour of the next member, and an
// unbraced namespace ahead hides the functions below it.
TEST(DeclarationAfterTest, Placement) {
  const std::vector<Placement> rows = {
      {"expression then function", "<?php\n$a = 1;^\n[[function f() {}]]\n"},
      {"after the last declaration", "<?php\nfunction f() {}\n^$a = 1;\n"},
      {"unbraced namespace above", "<?php\n^\nnamespace A;\nfunction f() {}\n"},
      {"below an unbraced namespace", "<?php\nnamespace A;\n^\n[[function f() {}]]\n"},
      {"method in a class body", "<?php\nclass C {\n  ^\n  [[public function m() {}]]\n}\n"},
      {"property list", "<?php\nclass C {\n  ^\n  [[public int $p;]]\n}\n"},
      {"constant list then method",
       "<?php\nclass C {\n  ^\n  const A = 1;\n  [[function m() {}]]\n}\n"},
      {"method body not searched",
       "<?php\nclass C {\n  function m() {\n    ^\n    $f = function () {};\n  }\n"
       "  [[function n() {}]]\n}\n"},
      {"statement at exactly the offset", "<?php\n^function f() {}\n"},
      {"braced namespace body", "<?php\nnamespace A {\n  ^\n  [[class B {}]]\n}\n"},
      {"interface member", "<?php\ninterface I {\n  ^\n  [[function m();]]\n}\n"},
  };
  for (const Placement& row : rows) {
    const test::Annotations a(row.marked);
    const auto parsed = Parse(a.text());
    const ast::Node* found = DeclarationAfter(parsed->root, a.point().offset);
    // Rows without a [[ ]] range expect no declaration at all.
    if (a.ranges().empty()) {
      EXPECT_EQ(found, nullptr) << row.name;
    } else {
      EXPECT_EQ(StartOf(found), a.range().start.offset) << row.name;
      EXPECT_TRUE(IsDocumentableDeclaration(found)) << row.name;
    }
  }
}

// The function itself is passed where the root belongs; the answer is null even though offset 0
// lies before it.
TEST(DeclarationAfterTest, OnlyARootIsSearched) {
  const auto parsed = Parse("<?php\nfunction f() {}\n");
  const auto* root = ast::As<ast::Root>(parsed->root);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(DeclarationAfter(root->Statements[0], 0), nullptr);
  EXPECT_EQ(DeclarationAfter(nullptr, 0), nullptr);
}

// Offset 0 lies before the open tag, so the first declaration of the text qualifies. It is null
// when there is none.
const ast::Node* OnlyFunction(const parsecache::ParsedFilePtr& parsed) {
  return DeclarationAfter(parsed->root, 0);
}

// An entry holds the name with its dollar sign, the type as text and the variadic flag. A missing
// type is an empty string here; the mixed placeholder appears later, in the block text.
TEST(ParameterDocEntriesTest, TypedThenUntypedVariadic) {
  const auto parsed = Parse("<?php\nfunction f(int $a, ...$rest) {}\n");
  const auto* f = ast::As<ast::StmtFunction>(OnlyFunction(parsed));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ParameterDocEntries(f->Parameters),
            (std::vector<DocBlockParam>{{"$a", "int", false}, {"$rest", "", true}}));
}

// Placeholder 1 is the summary, and a parameter's number comes from its place in the list: the
// first has 2, the second 3. A typed parameter uses up its number without showing it, so (int $a,
// $b) goes from ${1} to ${3:mixed}. A void return type adds no @return line.
TEST(DocBlockTextTest, FunctionBlocks) {
  struct Case {
    std::string code;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"function f(): void {}", " ${1}\n"},
      {"function f($a, $b) {}", " ${1}\n * @param ${2:mixed} $a\n * @param ${3:mixed} $b\n"},
      {"function f(int $a, $b, string ...$c): ?Foo {}",
       " ${1}\n * @param int $a\n * @param ${3:mixed} $b\n * @param string ...$c\n"
       " * @return ?Foo\n"},
      {"function f(\\A\\B|(C&D)|null $x): static {}",
       " ${1}\n * @param \\A\\B|(C&D)|null $x\n * @return static\n"},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse("<?php\n" + c.code + "\n");
    EXPECT_EQ(DocBlockText(OnlyFunction(parsed), "    ", false), c.expected) << c.code;
  }
}

TEST(DocBlockTextTest, WithAndWithoutIndent) {
  const auto parsed = Parse("<?php\nclass C {\n    public function m(int $a): int {}\n}\n");
  // Byte 16 is the start of the line after "class C {", so the search begins inside the class
  // body. An offset before byte 6 would find the class instead.
  const ast::Node* method = DeclarationAfter(parsed->root, 16);
  ASSERT_NE(ast::As<ast::StmtClassMethod>(method), nullptr);
  // With false the indent argument has no effect and the text ends in a line break, without the
  // closing mark. With true the lines after the first are indented and the block is closed.
  EXPECT_EQ(DocBlockText(method, "    ", false), " ${1}\n * @param int $a\n * @return int\n");
  EXPECT_EQ(DocBlockText(method, "    ", true),
            " ${1}\n     * @param int $a\n     * @return int\n     */");
}

TEST(DocBlockTextTest, PropertyAndClassBlocks) {
  const test::Annotations a(
      "<?php\n^class C {\n  ^public ?int $a;\n  ^public $b;\n}\n^interface I {}\n");
  const auto parsed = Parse(a.text());
  const std::vector<test::Point> at = a.points();
  const auto block = [&](size_t i, bool indent) {
    // One byte before the marked declaration, because a declaration at the offset itself is not
    // found.
    return DocBlockText(DeclarationAfter(parsed->root, at[i].offset - 1), "  ", indent);
  };
  EXPECT_EQ(block(0, false), " ${1}\n");
  // A property block has no summary line, so the placeholder of an untyped property is number 1.
  EXPECT_EQ(block(1, false), " @var ?int\n");
  EXPECT_EQ(block(1, true), " @var ?int\n   */");
  EXPECT_EQ(block(2, false), " @var ${1:mixed}\n");
  EXPECT_EQ(block(3, true), " ${1}\n   */");
}

TEST(DocBlockContextTest, Triggers) {
  DocBlockPlace place;
  const test::Annotations a("<?php\nclass C {\n    /**  ^\n    function m() {}\n}\n");
  ASSERT_TRUE(DocBlockContext(a.text(), a.point().offset, &place));
  EXPECT_EQ(place.indent, "    ");
  EXPECT_EQ(place.line, 2);
  EXPECT_EQ(place.character, 4);
  EXPECT_EQ(place.line_end, a.point().offset);

  const test::Annotations after_code("<?php\n$a = 1; /**^\nfunction f() {}\n");
  EXPECT_FALSE(DocBlockContext(after_code.text(), after_code.point().offset, &place));
  // Offset 2 falls inside the opener and 4 lies past the end of the text; 3, the end of the text
  // itself, is accepted.
  EXPECT_FALSE(DocBlockContext("/**", 2, &place));
  EXPECT_FALSE(DocBlockContext("/**", 4, &place));
  EXPECT_TRUE(DocBlockContext("/**", 3, &place));
}

TEST(ImportContextTest, ShortenAndResolve) {
  ImportContext context;
  context.namespace_name = "App";
  AddImport(&context, "Lib\\Net\\Client", "C");
  // The same import again: a leading backslash and the case of the alias make no difference, and
  // the first spelling, C, is the one kept.
  AddImport(&context, "\\Lib\\Net\\Client", "c");
  ASSERT_EQ(context.imports.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> shorten = {
      {"Lib\\Net\\Client", "C"}, {"Lib\\Net\\Client\\Request", "C\\Request"},
      {"App\\Model", "Model"},   {"Other\\Thing", "\\Other\\Thing"},
      {"\\App\\Model", "Model"},
  };
  // An import also shortens names below it, the current namespace is dropped, and anything else
  // gets a leading backslash so that it is not read relative to App.
  for (const auto& [full, text] : shorten) EXPECT_EQ(ShortenName(context, full), text) << full;
  EXPECT_EQ(ResolveImportedName(context, "c\\Request"), "Lib\\Net\\Client\\Request");
  EXPECT_EQ(ResolveImportedName(context, "C"), "Lib\\Net\\Client");
  EXPECT_EQ(ResolveImportedName(context, "Model"), "App\\Model");
  EXPECT_EQ(ResolveImportedName(context, "\\X\\Y"), "X\\Y");
  EXPECT_EQ(ResolveImportedName(context, "namespace\\Sub\\Z"), "App\\Sub\\Z");
  // Without a namespace or imports no leading backslash is needed.
  EXPECT_EQ(ShortenName(ImportContext{}, "\\Top\\Level"), "Top\\Level");
}

TEST(ImportContextTest, ContextAtAnOffset) {
  const test::Annotations a(
      "<?php\nnamespace A;\nuse Lib\\Net\\Client as C;\nuse function Lib\\f;\n"
      "use const Lib\\K;\nuse Lib\\{One, Two as T};\n$x = n^ew C();\n^\n"
      "namespace B;\nuse Other\\Z;\n$y = ^1;\n");
  const auto parsed = Parse(a.text());
  const std::vector<test::Point> at = a.points();
  const ImportContext first = ImportContextAt(parsed->root, at[0].offset);
  EXPECT_EQ(first.namespace_name, "A");
  // Group members become separate entries in source order, while function and constant imports are
  // left out.
  EXPECT_EQ(first.imports, (std::vector<std::pair<std::string, std::string>>{
                               {"C", "Lib\\Net\\Client"}, {"One", "Lib\\One"}, {"T", "Lib\\Two"}}));
  // The blank line between the last statement of A and the start of B yields an empty context, not
  // that of A.
  EXPECT_EQ(ImportContextAt(parsed->root, at[1].offset), ImportContext{});
  const ImportContext second = ImportContextAt(parsed->root, at[2].offset);
  EXPECT_EQ(second.namespace_name, "B");
  EXPECT_EQ(second.imports, (std::vector<std::pair<std::string, std::string>>{{"Z", "Other\\Z"}}));
}

TEST(ImportContextTest, BracedNamespaceStartsEmpty) {
  const test::Annotations a(
      "<?php\nnamespace A {\n  use X\\Y;\n  $a = ^1;\n}\nnamespace B {\n  $b = ^2;\n}\n");
  const auto parsed = Parse(a.text());
  const std::vector<test::Point> at = a.points();
  const ImportContext first = ImportContextAt(parsed->root, at[0].offset);
  EXPECT_EQ(first.namespace_name, "A");
  ASSERT_EQ(first.imports.size(), 1u);
  const ImportContext second = ImportContextAt(parsed->root, at[1].offset);
  EXPECT_EQ(second.namespace_name, "B");
  // The import made inside A's braces must not reach B.
  EXPECT_TRUE(second.imports.empty());
}

}  // namespace
}  // namespace phpq::lsp::assist
