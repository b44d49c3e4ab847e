/*
 * Checks how the type of a PHP method call, property read or iterated object follows from the
 * receiver's type and the declarations. Types are written as text, parsed, passed to the lookups
 * and compared as text again, with the symbols of one shared source behind most tests. The lookups
 * replace static, self and parent, fill in template parameters from the receiver or the arguments,
 * and fall back on generic parents or on the users of a trait. The last tests run whole snippets
 * through the type graph to show that its statement walk gives the same answers.
 */
#include "infer/member_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/nodes.h"
#include "infer/hierarchy.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "php_symbols.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::ParseTypeText;

// An empty method body matters here: owner and chain both declare self, but just chain returns
// $this, which makes it fluent. Labels calls a label() that it does not declare, so its type has
// to come from Red and Blue.
constexpr std::string_view kCode = R"php(
namespace App;
class Item {}
class Model {
  /** @return static */
  public function fresh() {}
  /** @return $this */
  public function touch() {}
  public function owner(): self {}
  public function chain(): self { return $this; }
  public function fluent() { return $this; }
  public function again() { return $this->fluent(); }
  public function item(): Item {}
  public ?Item $item;
}
class User extends Model {
  public function up(): parent {}
  public function me(): User { return $this; }
}
class Admin extends User {}
/** @template T of Model */
class Coll {
  /** @return T */
  public function first() {}
  /** @var T */
  public $last;
  /**
   * @template U
   * @param callable(T): U $f
   * @return U[]
   */
  public function map(callable $f) {}
  /**
   * @template C
   * @param class-string<C> $class
   * @return C
   */
  public function make(string $class) {}
}
/** @template T */
interface Repo {
  /** @return T */
  public function find(int $id);
  /** @return T */
  public function get();
  /** @param T $item */
  public function save($item): void;
}
/** @implements Repo<User> */
class UserRepo implements Repo {
  public function find(int $id) {}
  public function get(): mixed {}
  public function save($item): void {}
}
trait Labels {
  public function shout() { return $this->label(); }
}
class Red { use Labels; public function label(): string {} public int $size; }
class Blue { use Labels; public function label(): int {} public float $size; }
class DarkRed extends Red {}
trait Lonely {}
class OnlyUser { use Lonely; public function label(): Item {} }
class Items implements \Iterator {
  public function current(): Item {}
  public function key(): int {}
}
)php";

// The fixture is allocated once and never deleted, so no destructor runs for it at program exit.
const FixtureSymbols& Classes() {
  static const FixtureSymbols* fixture = new FixtureSymbols(testing::SymbolsOf(kCode));
  return *fixture;
}

// An absent type is kept apart from `mixed`: the first means that no type was found, the second is
// a type of its own.
std::string Text(const types::Type& t) { return t.IsAbsent() ? "<none>" : t.TypeString(); }

TEST(MemberTypesTest, MethodReturnTypeOf) {
  struct Case {
    std::string receiver, method, want;
  };
  // The receivers differ from the declaring class where it matters. For an Admin, `chain` is
  // declared self in Model, but its body returns $this, so the answer is Admin and not Model.
  // `again` gets there through its call to fluent. On a User, `owner` has no such body and stays
  // Model.
  const std::vector<Case> cases = {
      {"App\\User", "fresh", "App\\User"},
      {"App\\User", "touch", "App\\User"},
      {"App\\User", "owner", "App\\Model"},
      // Fluent methods give the receiver for self and for no type at all.
      {"App\\Admin", "chain", "App\\Admin"},
      {"App\\Admin", "fluent", "App\\Admin"},
      {"App\\Admin", "again", "App\\Admin"},
      {"App\\Admin", "me", "App\\Admin"},
      {"App\\User", "up", "App\\Model"},
      {"App\\User", "item", "App\\Item"},
      {"?App\\User", "item", "App\\Item"},
      {"App\\User", "missing", "<none>"},
      {"int", "item", "<none>"},
      {"App\\Items&App\\User", "item", "App\\Item"},
      // Template bindings of the receiver.
      {"App\\Coll<App\\User>", "first", "App\\User"},
      // A plain receiver's template is only its bound: nothing is known.
      {"App\\Coll", "first", "mixed"},
      // The inherited generic declaration when the own one says nothing.
      {"App\\UserRepo", "find", "App\\User"},
      {"App\\UserRepo", "get", "App\\User"},
      // A trait's member its users declare: one type per user.
      {"App\\Labels", "label", "string|int"},
      {"App\\Lonely", "label", "App\\Item"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(MethodReturnTypeOf(ParseTypeText(c.receiver), c.method, &Classes())), c.want)
        << c.receiver << "->" << c.method;
  }
  // Without a symbol source there is no declaration to read, so the type is absent.
  EXPECT_EQ(Text(MethodReturnTypeOf(ParseTypeText("App\\User"), "item", nullptr)), "<none>");
}

TEST(MemberTypesTest, MethodTemplatesFromArguments) {
  // The argument types are passed in call order, so they bind the method's own templates by
  // position.
  const auto with = [](std::string receiver, std::string method, std::vector<std::string> args) {
    std::vector<types::Type> types;
    for (const std::string& a : args) types.push_back(ParseTypeText(a));
    return Text(MethodReturnTypeWithArguments(ParseTypeText(receiver), method, types, &Classes()));
  };
  // The parameter is class-string<C>, so an argument of class-string<App\Item> binds C to
  // App\Item, which is then the return type.
  EXPECT_EQ(with("App\\Coll<App\\User>", "make", {"class-string<App\\Item>"}), "App\\Item");
  // The receiver's bindings go into the parameter types first.
  EXPECT_EQ(with("App\\Coll<App\\User>", "map", {"callable(App\\User): int"}), "int[]");
  // With no argument to bind it, the template's own name is left in the result.
  EXPECT_EQ(with("App\\Coll<App\\User>", "make", {}), "C");
  // No trait users without arguments' lookup.
  EXPECT_EQ(with("App\\Labels", "label", {"int"}), "<none>");
}

TEST(MemberTypesTest, PropertyTypeOf) {
  struct Case {
    std::string receiver, property, want;
  };
  // The property name is accepted with or without its `$`. A nullable declaration keeps its null,
  // unlike a nullable receiver, whose null is dropped before the lookup. Labels has no `size`, so
  // the types of its users are joined.
  const std::vector<Case> cases = {
      {"App\\User", "$item", "?App\\Item"},
      {"App\\User", "item", "?App\\Item"},
      {"App\\Coll<App\\User>", "last", "App\\User"},
      {"App\\Labels", "size", "int|float"},
      {"App\\User", "nothing", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(PropertyTypeOf(ParseTypeText(c.receiver), c.property, &Classes())), c.want)
        << c.receiver << "->" << c.property;
  }
}

TEST(MemberTypesTest, SelfReferences) {
  const types::Type user = ParseTypeText("App\\User");
  auto bind = [&](std::string type, bool fluent) {
    // The arguments after the type are the receiver, the class that `self` stands for, the one
    // that `parent` stands for, and whether the method is fluent.
    return BindSelfReferences(ParseTypeText(type), user, "App\\Model", "App\\Base", fluent,
                              &Classes())
        .TypeString();
  };
  EXPECT_EQ(bind("static|null", false), "App\\User|null");
  EXPECT_EQ(bind("$this", false), "App\\User");
  EXPECT_EQ(bind("self", false), "App\\Model");
  // For a fluent method, `self` and the declaring class written by name both give way to the
  // receiver. The same two types stay App\Model when the flag is off.
  EXPECT_EQ(bind("self", true), "App\\User");
  EXPECT_EQ(bind("parent", false), "App\\Base");
  EXPECT_EQ(bind("App\\Model", true), "App\\User");
  EXPECT_EQ(bind("App\\Model", false), "App\\Model");
  // Replacement also reaches inside type arguments, array shapes and element types, not just the
  // outermost name.
  EXPECT_EQ(bind("Box<static>", false), "Box<App\\User>");
  EXPECT_EQ(bind("array{a: static}", false), "array{a: App\\User}");
  EXPECT_EQ(bind("static[]", false), "App\\User[]");
  // `again` returns the result of another method, so the check has to follow that call to find the
  // $this in fluent.
  EXPECT_TRUE(ReturnsReceiver(user, *Classes().Lookup("App\\Model::again"), &Classes()));
  EXPECT_FALSE(ReturnsReceiver(user, *Classes().Lookup("App\\Model::owner"), &Classes()));
  // An Item is no Model, so the body of fluent says nothing about such a receiver, even though it
  // returns $this.
  EXPECT_FALSE(ReturnsReceiver(ParseTypeText("App\\Item"), *Classes().Lookup("App\\Model::fluent"),
                               &Classes()));
}

TEST(MemberTypesTest, IteratedObjects) {
  // The value type comes from the return type of current() and the key type from that of key().
  EXPECT_EQ(Text(IterableValueType(ParseTypeText("App\\Items"), &Classes())), "App\\Item");
  EXPECT_EQ(Text(IterableKeyType(ParseTypeText("App\\Items"), &Classes())), "int");
  EXPECT_EQ(Text(IterableValueType(ParseTypeText("?App\\Items"), &Classes())), "App\\Item");
  // With no class to look into, the value is unknown and the key falls back to int|string, the two
  // types a PHP array key can have.
  EXPECT_EQ(Text(IterableValueType(ParseTypeText("App\\Items"), nullptr)), "unknown");
  EXPECT_EQ(Text(IterableKeyType(ParseTypeText("App\\Items"), nullptr)), "int|string");
  EXPECT_EQ(Text(IterableValueType(ParseTypeText("array<int, App\\Item>"), &Classes())),
            "App\\Item");
}

// The type of $name at its last occurrence in the code.
std::string TypeAtLast(const std::string& code, std::string_view name) {
  // The symbols are built from the snippet itself, because the tests add classes to the shared
  // source. They are declared before the graph that takes their address, so they are still alive
  // when it is queried.
  const FixtureSymbols symbols = testing::SymbolsOf(code);
  auto parsed = testing::Parse(code);
  auto graph = BuildTypeGraph("/src/x.php", parsed.root(), &symbols, false);
  const ast::Node* last = nullptr;
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    // Each match overwrites the one before, so the last one visited remains. A snippet therefore
    // has to end with the use it asks about.
    if (n->node_type == ast::NodeType::ExprVariable && VarNameText(n) == name) last = n;
    return true;
  });
  if (last == nullptr) return "<no variable>";
  VarTypeResult r = graph->VarTypeAtEx(name, last->Position.StartPos);
  return r.type ? r.type.TypeString() : "<absent>";
}

TEST(MemberTypesTest, StatementWalkUsesTheLookups) {
  // The shared source opens `namespace App`, so classes and functions appended to it land there
  // too, and a plain Item in them means App\Item.
  const std::string base(kCode);
  // A parameter without a type takes the generic parent's.
  EXPECT_EQ(TypeAtLast(base + "class Saver implements Repo { /** @param User $x */ "
                              "public function save($item): void { $item; } }",
                       "item"),
            "unknown");
  // `@implements Repo<Item>` binds T to App\Item, which types the untyped parameter through the
  // `@param T` of the interface. The case above has no such binding and stays unknown.
  EXPECT_EQ(TypeAtLast(base + "/** @implements Repo<Item> */ class Saver implements Repo { "
                              "public function save($item): void { $item; } }",
                       "item"),
            "App\\Item");
  // A wider own type gives way to the narrower inherited one.
  EXPECT_EQ(TypeAtLast(base + "/** @implements Repo<Item> */ class Saver implements Repo { "
                              "public function save(object $item): void { $item; } }",
                       "item"),
            "App\\Item");
  // An own type that is not wider than the inherited one is kept: int has nothing in common with
  // App\Item.
  EXPECT_EQ(TypeAtLast(base + "/** @implements Repo<Item> */ class Saver implements Repo { "
                              "public function save(int $item): void { $item; } }",
                       "item"),
            "int");
  // foreach over an iterator class.
  EXPECT_EQ(TypeAtLast(base + "function f(Items $xs) { foreach ($xs as $k => $v) { $v; } }", "v"),
            "App\\Item");
  EXPECT_EQ(TypeAtLast(base + "function f(Items $xs) { foreach ($xs as $k => $v) { $k; } }", "k"),
            "int");
}

}  // namespace
}  // namespace phpq::infer
