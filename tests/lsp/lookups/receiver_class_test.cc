/*
 * Checks that the class of the receiver left of an access operator can be told while the code is
 * still being typed. Small PHP texts with a ^ cursor mark go, with some shared model classes, into
 * one project that lives as long as the fixture's suite. A small scanner of the test's own reads
 * the access back from the cursor, and the class name found for it is compared with the expected
 * one. Other tests take away the type graph, the project or the operator, or call the chain
 * splitter and the syntax tree search without a project.
 */
#include "lsp/lookups/receiver_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marked_project.h"
#include "parsecache/parse_text.h"

namespace phpq::lsp::lookups {
namespace {

using testing::MarkedProject;

// The backslash counts, so a qualified name such as \Other\Foo is read as one piece. The dollar
// counts only on request, since it begins a variable.
bool IsNameByte(char c, bool dollar) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\\' || (dollar && c == '$');
}

// The access before the cursor, read back over the bytes as completion's
// cursor scan reads it.
MemberAccess AccessAt(std::string_view text, int64_t cursor) {
  MemberAccess a;
  int64_t start = cursor;
  while (start > 0 && IsNameByte(text[start - 1], false)) --start;
  // A static property is typed with its dollar, as in T::$na. Stepping over it brings the operator
  // right in front of start.
  if (start > 0 && text[start - 1] == '$') --start;
  // An operator takes two bytes. With fewer in front there is none, and the substr below would get
  // a negative offset.
  if (start < 2) return a;
  const std::string_view op = text.substr(start - 2, 2);
  if (op != kInstanceAccess && op != kStaticAccess) return a;
  a.op = op == kInstanceAccess ? kInstanceAccess : kStaticAccess;
  a.operator_start = start - 2;
  // From here end is the receiver's last byte, inclusive. For ?-> the two bytes matched are the
  // plain arrow, so the question mark stays behind as part of the receiver.
  int64_t end = a.operator_start - 1;
  while (end >= 0 && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n')) --end;
  a.receiver_end = end;
  if (end < 0) return a;
  // The byte at end is taken untested, and only those before it must be name bytes: $r?->f gives
  // the receiver $r?, while find()->i gives just the closing parenthesis.
  int64_t from = end;
  while (from > 0 && IsNameByte(text[from - 1], a.op == kInstanceAccess)) --from;
  a.receiver = text.substr(from, end - from + 1);
  return a;
}

// The cases lean on these declarations: $this->repo->find() comes to Model through the return type
// of find, and parent:: comes to Base.
constexpr const char* kModels = R"php(<?php
namespace App;

class Model
{
    public int $id = 0;
}

class Repo
{
    public Model $model;
    public function find(): Model {}
    public static function make(): static {}
}

class Base {}
)php";

// The ^ in text marks the cursor. The wanted name has no leading backslash, and is empty where no
// single class can be told.
struct Case {
  const char* file;
  const char* text;
  const char* want;
};

// One file per case, so that every text is the project's own and each
// cursor stands in code that is being typed.
const Case kCases[] = {
    // Nothing typed after $this, and the line does not parse: the patched
    // copy, else the enclosing class.
    {"this_fallback.php",
     "<?php\nnamespace App;\nclass Plain\n{\n    function f()\n    {\n        $this->^\n    }\n}\n",
     "App\\Plain"},
    {"this_repo.php",
     "<?php\nnamespace App;\nclass Holder\n{\n    private Repo $repo;\n    function f()\n    {\n"
     "        $this->repo->^\n    }\n}\n",
     "App\\Repo"},
    {"this_call_chain.php",
     "<?php\nnamespace App;\nclass Holder2\n{\n    private Repo $repo;\n    function f()\n    {\n"
     "        $this->repo->find()->i^;\n    }\n}\n",
     "App\\Model"},
    {"typed_param.php", "<?php\nnamespace App;\nfunction g(Repo $r)\n{\n    $r->fi^\n}\n",
     "App\\Repo"},
    // The access does not parse: the rest of the line becomes a member.
    {"patched.php", "<?php\nnamespace App;\n$m = new Model();\n$m->^\n", "App\\Model"},
    {"nullsafe_typed.php", "<?php\nnamespace App;\nfunction n(?Repo $r)\n{\n    $r?->f^;\n}\n",
     "App\\Repo"},
    {"union.php", "<?php\nnamespace App;\nfunction u(Repo|Model $u)\n{\n    $u->^;\n}\n", ""},
    {"self.php",
     "<?php\nnamespace App;\nclass Child extends Base\n{\n    function f()\n    {\n"
     "        self::^\n    }\n}\n",
     "App\\Child"},
    {"static.php",
     "<?php\nnamespace App;\nclass Child2 extends Base\n{\n    function f()\n    {\n"
     "        static::^\n    }\n}\n",
     "App\\Child2"},
    {"parent.php",
     "<?php\nnamespace App;\nclass Child3 extends Base\n{\n    function f()\n    {\n"
     "        parent::^\n    }\n}\n",
     "App\\Base"},
    {"parent_none.php",
     "<?php\nnamespace App;\nclass Orphan\n{\n    function f()\n    {\n        parent::^\n    "
     "}\n}\n",
     ""},
    {"fully_qualified.php", "<?php\nnamespace App;\n\\Other\\Foo::^\n", "Other\\Foo"},
    {"imported.php", "<?php\nnamespace App;\nuse Lib\\Thing as T;\nT::^\n", "Lib\\Thing"},
    {"namespaced.php", "<?php\nnamespace App;\nRepo::ma^\n", "App\\Repo"},
    {"self_outside.php", "<?php\nself::^\n", ""},
};

class ReceiverClass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MarkedProject::Files files = {{"composer.json", "{}"}, {"Models.php", kModels}};
    // Marks looks a text up by its file name, so two cases must not share one.
    for (const Case& c : kCases) files.emplace_back(c.file, c.text);
    project_ = new MarkedProject("receiver", files);
  }
  static void TearDownTestSuite() {
    delete project_;
    project_ = nullptr;
  }
  // The offset belongs to the text without its mark, the same text the document is made from, so
  // document, graph and access agree on positions.
  static std::string At(const char* file) {
    const test::Annotations& a = project_->Marks(file);
    Document doc(project_->env(), project_->Project(file), project_->Path(file), a.text());
    return ReceiverClassName(doc, DocumentTypeGraph(doc), AccessAt(a.text(), a.point().offset));
  }
  static MarkedProject* project_;
};
MarkedProject* ReceiverClass::project_ = nullptr;

TEST_F(ReceiverClass, EdgeList) {
  for (const Case& c : kCases) EXPECT_EQ(At(c.file), c.want) << c.file;
}

// With an empty graph no variable has a type, so $this can only come from the class around the
// cursor.
TEST_F(ReceiverClass, ThisFallsBackToTheEnclosingClassWithoutAGraph) {
  const char* file = "this_fallback.php";
  const test::Annotations& a = project_->Marks(file);
  Document doc(project_->env(), project_->Project(file), project_->Path(file), a.text());
  EXPECT_EQ(ReceiverClassName(doc, DocumentGraph{}, AccessAt(a.text(), a.point().offset)),
            "App\\Plain");
}

// Gets just the text and the operator's position, no document or graph: $this->repo is followed
// through the property's declared type Repo.
TEST_F(ReceiverClass, ChainThroughTheDeclaredPropertyType) {
  const char* file = "this_repo.php";
  const test::Annotations& a = project_->Marks(file);
  const MemberAccess access = AccessAt(a.text(), a.point().offset);
  EXPECT_EQ(ReceiverClassOfChain(project_->Project(file).get(), project_->Path(file), a.text(),
                                 access.operator_start),
            "App\\Repo");
}

// Each half lacks one thing: first the project, with a whole access, then the operator, with the
// project in place.
TEST_F(ReceiverClass, NoOperatorOrNoProjectGivesNothing) {
  const test::Annotations& a = project_->Marks("typed_param.php");
  Document doc(project_->env(), nullptr, project_->Path("typed_param.php"), a.text());
  EXPECT_EQ(ReceiverClassName(doc, {}, AccessAt(a.text(), a.point().offset)), "");
  Document own(project_->env(), project_->Project("typed_param.php"),
               project_->Path("typed_param.php"), a.text());
  EXPECT_EQ(ReceiverClassName(own, {}, MemberAccess{}), "");
}

TEST(SplitArrowChain, Names) {
  const struct {
    const char* before;  // the text in front of the operator
    std::vector<std::string_view> want;
  } cases[] = {
      {"$this->repo", {"$this", "repo"}},
      {"$this -> repo ->  model ", {"$this", "repo", "model"}},
      {"$a?", {}},  // nullsafe: the chain is never read as text
      {"$this->repo?->x", {}},
      {"foo()", {}},
      {"$list[0]", {}},
      {"\\App\\Box", {"\\App\\Box"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The offset passed is where the appended arrow starts: $a? becomes the five bytes $a?-> and
    // the call gets 3.
    const std::string text = std::string(c.before) + "->";
    EXPECT_EQ(SplitArrowChain(text, static_cast<int64_t>(text.size()) - 2), c.want) << c.before;
  }
  EXPECT_TRUE(SplitArrowChain("$a->", -1).empty());
  EXPECT_TRUE(SplitArrowChain("$a->", 99).empty());
}

TEST(MemberAccessObject, InnermostAccessWhoseNameHoldsTheCursor) {
  // The cursor stands after fi, so its offset less 2 is the start of the name find. The double
  // brackets enclose the object expected for it.
  const test::Annotations a("<?php\n[[$this->repo]]->fi^nd();\n");
  auto file = parsecache::ParseText(a.text());
  const int64_t word_start = a.point().offset - 2;
  const ast::Node* object = MemberAccessObjectAt(file->root, word_start);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->GetPosition(), nullptr);
  EXPECT_EQ(object->GetPosition()->StartPos, a.range().start.offset);
  EXPECT_EQ(object->GetPosition()->EndPos, a.range().end.offset);
  EXPECT_EQ(MemberAccessObjectAt(file->root, -1), nullptr);
  EXPECT_EQ(MemberAccessObjectAt(nullptr, 3), nullptr);
}

TEST(MemberAccessObject, DeepChainsStayWithinTheWalkLimit) {
  std::string text = "<?php\n$a";
  // Each call is the object of the next, so the tree nests thousands of levels deep and a
  // recursive walk without a limit would go as deep.
  for (int i = 0; i < 5000; ++i) text += "->b()";
  text += "->c;\n";
  auto file = parsecache::ParseText(text);
  // Beyond the walk's depth limit nothing is found; nothing overflows either.
  (void)MemberAccessObjectAt(file->root, static_cast<int64_t>(text.size()) - 4);
  SUCCEED();
}

}  // namespace
}  // namespace phpq::lsp::lookups
