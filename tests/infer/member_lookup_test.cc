/*
 * Checks what a workspace answers about the PHP class member at a byte offset, against a small
 * project indexed from disk. The suite writes a library and a file of marked uses, indexes both
 * once, and the tests share that workspace through static pointers. Each marked point becomes an
 * offset, the two bytes before it pick the instance or the static lookup, and the symbol found is
 * compared by its qualified name. Setup has to finish the indexing and the reference work before a
 * test asks anything, and teardown undoes its steps in reverse.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "annotations.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

// Several declarations need care from a lookup. Loop extends itself and SelfUse uses itself, so
// following parents or traits has to end without reaching a root. A and B declare the same method
// with no common base, and Route has a method and a property both called parameters. Calls has two
// users and Solo has one, which decides whether $this inside the trait stands for a single class.
constexpr std::string_view kLibrary = R"php(<?php
namespace App;
interface Named { public function label(); }
class Base {
  public function run() {}
  public $value;
  const LIMIT = 1;
  public static $count;
  public static function make() {}
}
class Mid extends Base implements Named { public function label() {} }
class Leaf extends Mid {}
trait Greets { public function hello() {} }
trait Waves { public function hello() {} }
class Greeter {
  use Greets, Waves { Waves::hello insteadof Greets; Greets::hello as greet; }
}
class Loop extends Loop {}
class A { public function only() {} }
class B { public function only() {} }
class UserOne { use Calls; public function work() {} }
class UserTwo { use Calls; public function work() {} }
class SoloUser { use Solo; public function job() {} }
trait SelfUse { use SelfUse; public function s() {} }
class UsesSelfUse { use SelfUse; }
enum Suit: string { case Hearts = 'h'; }
class Route { protected $parameters; public function parameters() {} }
trait Helpers { protected $user; abstract public function key(); }
class KeyBase { public function key() {} }
class Guard extends KeyBase { use Helpers; public function user() {} }
trait AbstractTalk { abstract public function talk(); }
trait RealTalk { public function talk() {} }
class Talker { use AbstractTalk, RealTalk; }
class Gaps { public $t; public $d; /** @var Route */ public $name; }
)php";

// The cursor cases: each named point sits on a member name.
constexpr std::string_view kUses = R"php(<?php
namespace App;
trait Calls { public function go() { $this->$two_users^work(); } }
trait Solo { public function go() { $this->$one_user^job(); } }
class Orphan { function m() { parent::$orphan^x(); } }
class Child extends Base {
  function m() { self::$self^LIMIT; static::$static^make(); parent::$parent^run(); }
}
function t(Leaf $leaf, A|B $ab, Greeter $g, Loop $loop, UsesSelfUse $u) {
  $leaf->$method_case^RUN();
  $leaf->$property_case^Value;
  $leaf->$property^value;
  $leaf->$line_break^label
    ();
  $leaf->$interface^label();
  $ab->$union^only();
  $g->$insteadof^hello();
  $g->$alias^greet();
  $loop->$cycle^none();
  $u->$trait_cycle^s();
  Base::$constant^LIMIT;
  Base::$static_property^$count;
  Leaf::$static_call^make();
  Suit::$enum_case^Hearts;
  Suit::Hearts->$case_name^name;
  Suit::Hearts->$case_other^other;
  $leaf->$offset_one^run();
}
class Probe extends Gaps {
  function m($x, $name, Route $r, Guard $g, Talker $tk) {
    $r->$same_name_method^parameters();
    $r->$same_name_property^parameters;
    $g->$trait_property^user;
    $g->$inherited_fulfils^key();
    $tk->$concrete_trait_fulfils^talk();
    g($x | $this->$bitwise^t);
    [$this->$list_target^t] = $x;
    $y = clone $this->$clone^t;
    $z = $x instanceof $this->$instanceof_right^d;
    $this->{$this->$dynamic_name^t} = 1;
    yield $this->$yield^t;
    \App\Base::$fully_qualified^LIMIT;
    $w = $this->$name;
    $w->$dynamic_fetch^parameters();
  }
}
)php";

// One workspace serves the whole suite. A test that needs other bytes passes them as the text
// argument and leaves the files on disk alone, so the tests do not depend on their order.
class MemberLookupTest : public ::testing::Test {
 protected:
  // The ASSERT macros return from this function when they fail, so a failed creation leaves ws_
  // null. Teardown still works then, since deleting a null pointer does nothing.
  static void SetUpTestSuite() {
    // The process id keeps two runs at the same time from writing into one directory.
    root_ = new fs::path(fs::temp_directory_path() /
                         ("phpq-member-lookup-" + std::to_string(::getpid())));
    fs::create_directories(*root_);
    // text() is the source without its markers: `$leaf->$method_case^RUN()` becomes
    // `$leaf->RUN()`, and the point method_case is the offset of the R. The stripped text is also
    // what goes to disk, so offsets and file agree.
    uses_ = new test::Annotations(kUses);
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the project is indexed.
    std::ofstream(*root_ / "lib.php") << kLibrary;
    std::ofstream(*root_ / "uses.php") << uses_->text();
    auto created = Workspace::CreateWithoutCache(root_->string(), "");
    ASSERT_TRUE(created.has_value());
    ws_ = new std::shared_ptr<Workspace>(*created);
    ASSERT_FALSE((*ws_)->IndexProject(std::stop_token{}).error.has_value());
    (*ws_)->ReferencesDone()->Wait();
  }
  static void TearDownTestSuite() {
    // The workspace is released first, while the files it was built from still exist.
    delete ws_;
    delete uses_;
    fs::remove_all(*root_);
    delete root_;
  }

  static std::string Path() { return (*root_ / "uses.php").string(); }
  static Workspace& Ws() { return **ws_; }
  // Offsets count from the start of the unedited text; MemberAt shifts them for an edited one.
  static int32_t At(std::string_view point) { return uses_->point(point).offset; }
  // The name written at the point, with a leading `$`.
  static std::string NameAt(std::string_view text, int32_t offset) {
    size_t end = static_cast<size_t>(offset);
    // The `$` is stepped over but stays in the result, so static_property gives `$count` while
    // constant gives `LIMIT`. The cast below is needed because std::isalnum is undefined for
    // negative char values.
    if (end < text.size() && text[end] == '$') ++end;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    return std::string(text.substr(static_cast<size_t>(offset), end - offset));
  }
  static std::string Found(const symbols::SymbolPtr& s) {
    return s != nullptr ? std::string(s->fqcn) : "none";
  }
  // The member at the point, by the operator before it.
  static std::string MemberAt(std::string_view point, std::string_view text = {}) {
    if (text.empty()) text = uses_->text();
    // The shift is the growth in length, which is right as long as the edit lies wholly before the
    // point. With 12 bytes inserted near the top, a point at 500 is looked up at 512.
    const int32_t offset = At(point) + static_cast<int32_t>(text.size() - uses_->text().size());
    const std::string name = NameAt(text, offset);
    // Anything other than `->` is taken as static, so a point has to sit directly after its
    // operator, at offset 2 or later.
    if (text.substr(offset - 2, 2) == "->")
      return Found(Ws().MemberAtInstanceOperator(Path(), text, offset, name));
    return Found(Ws().StaticMemberAt(Path(), text, offset, name));
  }

  static fs::path* root_;
  static test::Annotations* uses_;
  static std::shared_ptr<Workspace>* ws_;
};

fs::path* MemberLookupTest::root_ = nullptr;
test::Annotations* MemberLookupTest::uses_ = nullptr;
std::shared_ptr<Workspace>* MemberLookupTest::ws_ = nullptr;

// The wanted name is that of the declaring class, so `run` on a Leaf is App\Base::run. An
// ambiguous receiver gives none rather than a first guess: A|B has two unrelated owners of `only`,
// and Calls has two users. Orphan gives none because it has no parent.
TEST_F(MemberLookupTest, MembersAtTheCursor) {
  const struct {
    std::string_view point;
    std::string want;
  } cases[] = {
      {"method_case", "App\\Base::run"},
      {"property_case", "none"},  // properties compare byte for byte
      {"property", "App\\Base::$value"},
      {"line_break", "App\\Mid::label"},
      {"interface", "App\\Mid::label"},
      {"union", "none"},
      {"insteadof", "App\\Waves::hello"},
      {"alias", "App\\Greets::hello"},
      {"cycle", "none"},
      {"trait_cycle", "App\\SelfUse::s"},
      {"constant", "App\\Base::LIMIT"},
      {"static_property", "App\\Base::$count"},
      {"static_call", "App\\Base::make"},
      {"enum_case", "App\\Suit::Hearts"},
      {"self", "App\\Base::LIMIT"},
      {"static", "App\\Base::make"},
      {"parent", "App\\Base::run"},
      {"orphan", "none"},
      {"one_user", "App\\SoloUser::job"},
      {"two_users", "none"},
      // A method and a property of one name are both members.
      {"same_name_method", "App\\Route::parameters"},
      {"same_name_property", "App\\Route::$parameters"},
      {"trait_property", "App\\Helpers::$user"},
      // An abstract trait method is fulfilled by an inherited or another
      // trait's concrete method.
      {"inherited_fulfils", "App\\KeyBase::key"},
      {"concrete_trait_fulfils", "App\\RealTalk::talk"},
      // `$this` is typed wherever an expression holds it.
      {"bitwise", "App\\Gaps::$t"},
      {"list_target", "App\\Gaps::$t"},
      {"clone", "App\\Gaps::$t"},
      {"instanceof_right", "App\\Gaps::$d"},
      {"dynamic_name", "App\\Gaps::$t"},
      {"yield", "App\\Gaps::$t"},
      {"fully_qualified", "App\\Base::LIMIT"},
      // `$this->$name` is no fetch of the property `name`.
      {"dynamic_fetch", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(MemberAt(c.point), c.want) << c.point;
}

TEST_F(MemberLookupTest, OperatorsAndOffsets) {
  const std::string text(uses_->text());
  // Offsets 0 and 1 leave no room for a two-byte operator, so the lookup has to answer without
  // reading before the start of the text.
  EXPECT_EQ(Found(Ws().MemberAtInstanceOperator(Path(), text, 0, "run")), "none");
  EXPECT_EQ(Found(Ws().MemberAtInstanceOperator(Path(), text, 1, "run")), "none");
  // Each lookup accepts just its own operator: offset_one follows `->` and constant follows `::`,
  // so swapping the two calls finds nothing even though the names exist.
  EXPECT_EQ(Found(Ws().StaticMemberAt(Path(), text, At("offset_one"), "run")), "none");
  EXPECT_EQ(Found(Ws().MemberAtInstanceOperator(Path(), text, At("constant"), "LIMIT")), "none");
  EXPECT_EQ(Ws().ReceiverClassAtInstanceOperator(Path(), text, At("offset_one")), "App\\Leaf");
  // `parent` is resolved from the enclosing class. Child extends Base, while Orphan extends
  // nothing and gives an empty name.
  EXPECT_EQ(Ws().StaticReceiverClassAt(Path(), text, At("parent")), "App\\Base");
  EXPECT_EQ(Ws().StaticReceiverClassAt(Path(), text, At("orphan")), "");
}

// An unsaved buffer is parsed and typed as it is, not through the file
// cache's tree of the file on disk.
TEST_F(MemberLookupTest, BytesDifferingFromTheFileCache) {
  std::string edited(uses_->text());
  // The first `namespace` stands before every point, as the shift in MemberAt requires. Offsets
  // into the edited text are 12 bytes off in the saved file, so a lookup in the saved file's tree
  // would land on the wrong node.
  edited.insert(edited.find("namespace"), "\n\n// edited\n");
  EXPECT_EQ(MemberAt("property", edited), "App\\Base::$value");
  EXPECT_EQ(MemberAt("self", edited), "App\\Base::LIMIT");
}

TEST_F(MemberLookupTest, TraitUsersAndSiblings) {
  const std::string text(uses_->text());
  std::vector<std::string> users;
  for (const auto& s :
       Ws().TraitUserMembersAtInstanceOperator(Path(), text, At("two_users"), "work"))
    users.push_back(s->fqcn);
  EXPECT_EQ(users, (std::vector<std::string>{"App\\UserOne::work", "App\\UserTwo::work"}));
  std::vector<std::string> siblings;
  // The list includes the symbol that was asked about. A trait with one user gives an empty list,
  // not a list of one.
  for (const auto& s : Ws().SiblingTraitImplementations(Ws().LookupSymbol("App\\UserOne::work")))
    siblings.push_back(s->fqcn);
  EXPECT_EQ(siblings, (std::vector<std::string>{"App\\UserOne::work", "App\\UserTwo::work"}));
  EXPECT_TRUE(Ws().SiblingTraitImplementations(Ws().LookupSymbol("App\\SoloUser::job")).empty());
}

TEST_F(MemberLookupTest, EnumCasePropertiesAndClasses) {
  const std::string text(uses_->text());
  const auto found = Ws().EnumCasePropertyAt(Path(), text, At("case_name"), "name");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->enum_case->fqcn, "App\\Suit::Hearts");
  EXPECT_EQ(found->property, "name");
  EXPECT_FALSE(Ws().EnumCasePropertyAt(Path(), text, At("case_other"), "other").has_value());
  // Steps back over the six bytes of the prefix to its S, because this lookup takes the offset
  // where the class name starts. The name must match the whole word there, so `Sui` is not found.
  const int32_t suit = At("enum_case") - 6;  // `Suit::`
  EXPECT_EQ(Found(Ws().ClassBeforeStaticOperator(Path(), text, suit, "Suit")), "App\\Suit");
  EXPECT_EQ(Found(Ws().ClassBeforeStaticOperator(Path(), text, suit, "Sui")), "none");
  // PHP method names ignore case, so RUN reaches run two parents up. `value` is a property of
  // Base, and a method lookup passes it by.
  EXPECT_EQ(Found(Ws().FindMethod("App\\Leaf", "RUN")), "App\\Base::run");
  EXPECT_EQ(Found(Ws().FindMethod("App\\Leaf", "value")), "none");
  // An aliased member changes its name but keeps the qualified name of its declaration, so both
  // are compared as a pair.
  std::vector<std::string> members;
  // `insteadof` drops Greets' hello; its alias brings it back as greet.
  for (const auto& s : Ws().MembersOf("App\\Greeter")) members.push_back(s->name + "=" + s->fqcn);
  EXPECT_EQ(members,
            (std::vector<std::string>{"hello=App\\Waves::hello", "greet=App\\Greets::hello"}));
}

}  // namespace
}  // namespace phpq::workspace
