/*
 * Checks how methods, properties and class constants are found through parents, traits, interfaces
 * and mixins, and how types map to class names and declarations. Most tests query one shared set
 * of PHP declarations and compare the fully qualified name of the symbol found, which shows which
 * class or trait won the search. The method searches also run through a lookup that keeps answers,
 * to show that keeping them changes no result until the source itself changes.
 */
#include "infer/hierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "php_symbols.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::ParseTypeText;

// Built on the first call and never deleted, so every test shares one fixture and no destructor
// runs at exit. It is handed out as const; a test that has to add declarations builds its own.
// Several classes declare the same member on purpose: hello exists in Hello, World and Base with
// different return types, and the expected names depend on which one the search meets first.
const FixtureSymbols& Classes() {
  static const FixtureSymbols* fixture = new FixtureSymbols(testing::SymbolsOf(R"php(
trait Hello { public function hello(): string {} public $greeting; const GREETING = 1; }
trait World { public function hello(): int {} public function world() {} }
trait Both { use Hello, World { Hello::hello insteadof World; World::hello as worldHello; } }
trait Inner { public function inner() {} }
trait Outer { use Inner; }
trait Named { public function original() {} }
interface Greets { public function greet(); const KIND = 'i'; }
class Base { public function hello(): float {} public function base() {} public $greeting; const GREETING = 2; }
class User extends Base implements Greets {
  use Hello;
  use Named { original as renamed; }
  public function own() {}
}
class Pair { use Both; }
class Deep { use Outer; }
class Helper { public function helped() {} public $help; }
/** @mixin Helper */
class Magic extends Base {}
class SelfLoop extends SelfLoop {}
class LoopA extends LoopB {}
class LoopB extends LoopA {}
trait MutualA { use MutualB; }
trait MutualB { use MutualA; }
class UsesMutual { use MutualA; }
class Overloaded { const same = 1; public function same() {} }
trait Creates { public static function create() {} }
trait Compares { public function greet() {} }
/**
 * @method static Documented create()
 * @method static Documented only()
 * @property int $virtual
 */
class Documented { use Creates; }
trait NeedsKey { abstract public function key(); public function uses() {} }
class Keyed { public function key() {} }
class KeyedChild extends Keyed { use NeedsKey; }
class OnlyAbstract { use NeedsKey; }
)php"));
  return *fixture;
}

// A search without a result becomes the text "null", so hits and misses fit in one table and a
// failed comparison prints a readable name instead of a pointer.
std::string Fqcn(const SymbolPtr& s) { return s != nullptr ? s->fqcn : "null"; }

TEST(HierarchyTest, MethodSearchOrder) {
  struct Case {
    std::string cls, method, want;
  };
  const std::vector<Case> cases = {
      {"User", "own", "User::own"},
      // A trait's method overrides the inherited one.
      {"User", "hello", "Hello::hello"},
      {"User", "base", "Base::base"},
      {"User", "greet", "Greets::greet"},
      {"\\user", "OWN", "User::own"},
      // Aliases: found under the alias, in the trait that has the original.
      {"User", "renamed", "Named::original"},
      {"User", "original", "Named::original"},
      // insteadof: World's hello is excluded, its alias still reaches it.
      {"Pair", "hello", "Hello::hello"},
      {"Pair", "worldHello", "World::hello"},
      {"Pair", "world", "World::world"},
      // A trait used by a trait.
      {"Deep", "inner", "Inner::inner"},
      // @mixin after the parent.
      {"Magic", "helped", "Helper::helped"},
      {"Magic", "hello", "Base::hello"},
      // Cycles and the unknown end without an answer.
      {"SelfLoop", "x", "null"},
      {"LoopA", "x", "null"},
      {"UsesMutual", "x", "null"},
      {"Nowhere", "x", "null"},
      // A method beside a constant of the same key.
      {"Overloaded", "same", "Overloaded::same"},
      // A real declaration before a doc-comment one, before none.
      {"Documented", "create", "Creates::create"},
      {"Documented", "only", "Documented::only"},
      // An inherited method before a trait's abstract one, before none.
      {"KeyedChild", "key", "Keyed::key"},
      {"OnlyAbstract", "key", "NeedsKey::key"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Fqcn(FindMethodInHierarchy(c.cls, c.method, &Classes())), c.want)
        << c.cls << "::" << c.method;
  // Without a symbol source even a method the class declares itself is not found, and the call
  // must return null rather than crash.
  EXPECT_EQ(FindMethodInHierarchy("User", "own", nullptr), nullptr);
  // Through a lookup, which keeps the searches' answers: the same, asked
  // anew and asked again.
  SymbolLookup lookup(&Classes());
  // The first round fills the lookup and the second is answered with what it kept. Rows that
  // expect "null" take part too, so a kept miss has to stay a miss.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases)
      EXPECT_EQ(Fqcn(FindMethodInHierarchy(c.cls, c.method, lookup.Source())), c.want)
          << c.cls << "::" << c.method << " round " << round;
  }
}

// One name, same, stands for a method, a constant and a property, so an answer kept under the name
// alone would come back for the wrong kind in a later search. Child declares none of them, which
// makes each search go up to the parent.
TEST(HierarchyTest, ALookupKeepsEachKindsAnswerUntilReleased) {
  FixtureSymbols source = testing::SymbolsOf(R"php(
class Overloaded { const same = 1; public function same() {} public $same; }
class Child extends Overloaded {}
)php");
  // The lookup reads from source, which must outlive it and is changed further down while the
  // lookup is still in use.
  SymbolLookup lookup(&source);
  for (int round = 0; round < 2; ++round) {
    const SymbolPtr method = FindMethodInHierarchy("Child", "same", lookup.Source());
    const SymbolPtr constant = FindClassConstantInHierarchy("Child", "same", lookup.Source());
    const SymbolPtr property = FindPropertyInHierarchy("Child", "same", lookup.Source());
    // Stops the test here on a miss, since the checks below dereference all three pointers.
    ASSERT_TRUE(method && constant && property) << round;
    EXPECT_EQ(method->kind, symbols::SymbolKind::kMethod);
    EXPECT_EQ(constant->kind, symbols::SymbolKind::kClassConst);
    EXPECT_EQ(property->kind, symbols::SymbolKind::kProperty);
  }
  // This miss is asked for before the declaration exists, so that the lookup has a negative answer
  // to keep.
  EXPECT_EQ(FindMethodInHierarchy("Child", "later", lookup.Source()), nullptr);
  // A declaration the source gains is seen once the kept answers go, as
  // with the kept lookups.
  for (const SymbolPtr& s : testing::SymbolsOf("class Child { public function later() {} }").All())
    source.Add(*s);
  // The source has the method by now, yet the earlier miss is still returned.
  EXPECT_EQ(FindMethodInHierarchy("Child", "later", lookup.Source()), nullptr);
  lookup.Release();
  EXPECT_EQ(Fqcn(FindMethodInHierarchy("Child", "later", lookup.Source())), "Child::later");
}

// Property names work with or without the dollar sign, while the resulting name always carries it
// in these cases. As with methods, a trait's member comes before the inherited one: User gets
// greeting from Hello, not from Base.
TEST(HierarchyTest, PropertiesAndConstants) {
  EXPECT_EQ(Fqcn(FindPropertyInHierarchy("User", "$greeting", &Classes())), "Hello::$greeting");
  EXPECT_EQ(Fqcn(FindPropertyInHierarchy("Base", "greeting", &Classes())), "Base::$greeting");
  EXPECT_EQ(Fqcn(FindPropertyInHierarchy("Magic", "help", &Classes())), "Helper::$help");
  EXPECT_EQ(Fqcn(FindPropertyInHierarchy("SelfLoop", "x", &Classes())), "null");
  EXPECT_EQ(Fqcn(FindPropertyInHierarchy("Documented", "virtual", &Classes())),
            "Documented::$virtual");
  EXPECT_EQ(Fqcn(FindClassConstantInHierarchy("User", "GREETING", &Classes())), "Hello::GREETING");
  EXPECT_EQ(Fqcn(FindClassConstantInHierarchy("User", "KIND", &Classes())), "Greets::KIND");
  // Helper has a property called help but no such constant, so a constant search must not settle
  // for a member of another kind.
  EXPECT_EQ(Fqcn(FindClassConstantInHierarchy("Magic", "help", &Classes())), "null");
  EXPECT_EQ(Fqcn(FindClassConstantInHierarchy("Overloaded", "same", &Classes())),
            "Overloaded::same");
}

// Descent covers more than extends: interfaces, used traits and mixins count as ancestors too, and
// a class counts as its own. The relation runs one way, so Base is no descendant of User.
TEST(HierarchyTest, SameOrDescendant) {
  EXPECT_TRUE(IsSameOrDescendant("User", "user", &Classes()));
  EXPECT_TRUE(IsSameOrDescendant("User", "\\Base", &Classes()));
  EXPECT_TRUE(IsSameOrDescendant("User", "Greets", &Classes()));
  EXPECT_TRUE(IsSameOrDescendant("User", "Hello", &Classes()));
  EXPECT_TRUE(IsSameOrDescendant("Magic", "Helper", &Classes()));
  EXPECT_FALSE(IsSameOrDescendant("Base", "User", &Classes()));
  // LoopA and LoopB extend each other, so this returns only if the walk notices classes it has
  // already visited.
  EXPECT_FALSE(IsSameOrDescendant("LoopA", "User", &Classes()));
  EXPECT_FALSE(IsSameOrDescendant("User", "Base", nullptr));
}

TEST(HierarchyTest, ClassNameOfType) {
  struct Case {
    std::string type, want;
  };
  // Null and false are set aside first, and then exactly one class must remain. "User|null" leaves
  // User, while "User|Base" leaves two classes and "User|int|null" still has int beside User, so
  // both give an empty name. Type arguments are dropped, as in "Box<int>".
  const std::vector<Case> cases = {
      {"\\App\\User", "App\\User"},
      {"?User", "User"},
      {"Box<int>", "Box"},
      {"User|null", "User"},
      {"User|false", "User"},
      {"User|Base", ""},
      {"int", ""},
      {"User|int|null", ""},
      {"int[]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassNameOfType(ParseTypeText(c.type)), c.want) << c.type;
  // A default-constructed type names no class either.
  EXPECT_EQ(ClassNameOfType(types::Type()), "");
}

// Uses a namespace of its own to show that the short name Item comes back qualified as App\Item. A
// method without a return type gives "unknown", and the question mark of a nullable property is
// kept.
TEST(HierarchyTest, DeclaredTypeOf) {
  const FixtureSymbols s = testing::SymbolsOf(R"php(
namespace App;
class Item {}
class Box {
  public function make(): Item {}
  public function none() {}
  public ?Item $item;
}
)php");
  EXPECT_EQ(DeclaredTypeOf(*s.Lookup("App\\Box::make"), &s).TypeString(), "App\\Item");
  EXPECT_EQ(DeclaredTypeOf(*s.Lookup("App\\Box::none"), &s).TypeString(), "unknown");
  EXPECT_EQ(DeclaredTypeOf(*s.Lookup("App\\Box::$item"), &s).TypeString(), "?App\\Item");
}

}  // namespace
}  // namespace phpq::infer
