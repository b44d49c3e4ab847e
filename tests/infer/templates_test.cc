/*
 * Checks how template parameters get their types: by matching parameter types with arguments, by
 * replacing names inside a type, and by following the extends, implements and use tags of a class.
 * Helpers build parameters and types from text and print a binding map as text like "K=int,
 * V=User", which the tables compare. The class tests share one fixture of PHP declarations and a
 * bindings cache whose entries outlast a single call. A test that changes what a source declares
 * must therefore clear the cache before it can see the new answer.
 */
#include "infer/templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "php_symbols.h"
#include "types/type_text.h"

namespace phpq::infer {
namespace {

using types::ParseTypeText;
using types::Type;

// Keeps the order of the map's entries, so the expected texts check the order of binding as well
// as the types.
std::string Text(const TemplateBindingMap& map) {
  std::string out;
  for (const auto& [name, type] : map.Entries()) {
    if (!out.empty()) out += ", ";
    out += name + "=" + type.TypeString();
  }
  return out;
}

std::vector<types::TemplateParam> Params(const std::vector<std::string>& names) {
  std::vector<types::TemplateParam> out;
  for (const std::string& n : names) {
    types::TemplateParam p;
    // "T of Countable" gives the name T and the bound Countable, which starts four characters
    // after the match. Without " of " the position is npos, so substr takes the whole text as the
    // name and the bound stays unset.
    const size_t of = n.find(" of ");
    p.name = n.substr(0, of);
    if (of != std::string::npos) p.bound = ParseTypeText(n.substr(of + 4));
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<Type> Types(const std::vector<std::string>& texts) {
  std::vector<Type> out;
  for (const std::string& t : texts) out.push_back(ParseTypeText(t));
  return out;
}

TEST(TemplatesTest, BindTemplates) {
  struct Case {
    std::vector<std::string> templates, params, args;
    std::string want;
  };
  // A template that nothing binds falls back to its bound, or to mixed, and is added after the
  // bound ones: array<K, V> against int[] gives V=int first and K=mixed second. A null on the
  // parameter's side is matched away, so ?T against ?int binds int, not ?int. Callables match
  // parameter by parameter and then the return type; intersections pair their members in order.
  const std::vector<Case> cases = {
      {{"T"}, {}, {}, "T=mixed"},
      {{"T of Countable"}, {"int"}, {"int"}, "T=Countable"},
      {{"T"}, {"T"}, {"Foo"}, "T=Foo"},
      // The first occurrence binds.
      {{"T"}, {"T", "T"}, {"int", "string"}, "T=int"},
      {{"T"}, {"?T"}, {"?int"}, "T=int"},
      {{"T"}, {"?T"}, {"int"}, "T=int"},
      {{"T"}, {"T|null"}, {"Foo"}, "T=Foo"},
      {{"T"}, {"Box<T>"}, {"Box<int>"}, "T=int"},
      {{"T"}, {"Box<T>"}, {"Foo"}, "T=mixed"},
      {{"T"}, {"T[]"}, {"int[]"}, "T=int"},
      {{"T"}, {"T[]"}, {"list<int>"}, "T=int"},
      // A declared generic array against an element array binds its value.
      {{"K", "V"}, {"array<K, V>"}, {"int[]"}, "V=int, K=mixed"},
      {{"V"}, {"iterable<V>"}, {"Foo[]"}, "V=Foo"},
      {{"T", "U"}, {"callable(T): U"}, {"callable(int): string"}, "T=int, U=string"},
      {{"A", "B"}, {"A&B"}, {"X&Y"}, "A=X, B=Y"},
      {{"A"}, {"A&Countable"}, {"Foo"}, "A=Foo"},
      // An argument of the very same template binds nothing.
      {{"T"}, {"T"}, {"T"}, "T=mixed"},
      // Parameters past the arguments are not matched.
      {{"T", "U"}, {"T", "U"}, {"int"}, "T=int, U=mixed"},
  };
  for (const Case& c : cases) {
    const auto templates = Params(c.templates);
    const auto params = Types(c.params);
    const auto args = Types(c.args);
    EXPECT_EQ(Text(BindTemplates(templates, params, args)), c.want) << c.params.front();
  }
  // With no templates declared, T is an ordinary name and the result is empty.
  EXPECT_TRUE(BindTemplates({}, Types({"T"}), Types({"int"})).empty());
  // A binding handed in beforehand wins over the argument: T stays string although int is passed.
  TemplateBindingMap given;
  given.Insert("T", ParseTypeText("string"));
  const auto templates = Params({"T"});
  EXPECT_EQ(Text(BindTemplates(templates, Types({"T"}), Types({"int"}), given)), "T=string");
}

TEST(TemplatesTest, Substitution) {
  TemplateBindingMap map;
  map.Insert("T", ParseTypeText("int"));
  // This binding itself names T, so U is right only if the replacement is substituted in turn: U,
  // T[], int[].
  map.Insert("U", ParseTypeText("T[]"));
  struct Case {
    std::string type, want;
  };
  // In T|int|null the substitution yields int twice, and the union keeps it once.
  const std::vector<Case> cases = {
      {"T", "int"},
      {"?T", "?int"},
      {"U", "int[]"},
      {"Box<T, string>", "Box<int, string>"},
      {"T|int|null", "int|null"},
      {"T&Countable", "int&Countable"},
      {"callable(T): U", "callable(int):int[]"},
      {"array<string, T>", "array<string, int>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubstituteTemplates(ParseTypeText(c.type), map).TypeString(), c.want) << c.type;
  // What does not change is the very same record.
  for (std::string text :
       {"Box<int, string>", "int|string", "?Foo", "callable(int): Foo", "array{a: T}", "Foo[]"}) {
    const Type t = ParseTypeText(text);
    // Compares identity, not text: an unchanged type must come back without being rebuilt.
    // array{a: T} belongs here although it names T, as the fields of a shape are not substituted.
    EXPECT_TRUE(SubstituteTemplates(t, map).SameRecord(t)) << text;
  }
  const Type t = ParseTypeText("T");
  EXPECT_TRUE(SubstituteTemplates(t, TemplateBindingMap()).SameRecord(t));
  // A binding that refers to itself is expanded once; one that doubles
  // at every level ends without growing past a few levels.
  TemplateBindingMap loop;
  loop.Insert("T", ParseTypeText("T[]"));
  EXPECT_EQ(SubstituteTemplates(t, loop).TypeString(), "T[]");
  TemplateBindingMap doubling;
  const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
  // Builds A=Pair<B, B, A>, B=Pair<C, C, A> and so on to K. L has no binding and ends the chain.
  // Each level names the next one twice, so full expansion reaches L 2^11 = 2048 times, even
  // before the A in each pair is counted.
  for (int i = 0; i + 1 < 12; ++i)
    doubling.Insert(names[i], ParseTypeText(std::string("Pair<") + names[i + 1] + ", " +
                                            names[i + 1] + ", " + names[0] + ">"));
  EXPECT_LT(SubstituteTemplates(ParseTypeText("A"), doubling).TypeString().size(), 200000u);
  // The depth limit: nesting past 64 levels is left as it is.
  std::string nested = "T";
  // A capital T in the result can only be the unreplaced template, as the types around it print in
  // lower case.
  for (int i = 0; i < 100; ++i) nested = "?(" + nested + "|int)";
  EXPECT_NE(SubstituteTemplates(ParseTypeText(nested), map).TypeString().find('T'),
            std::string::npos);
  // Overwrite only when asked.
  EXPECT_FALSE(map.Insert("T", ParseTypeText("string")));
  EXPECT_EQ(map.Find("T")->TypeString(), "int");
  EXPECT_TRUE(map.Insert("T", ParseTypeText("string"), true));
  EXPECT_EQ(map.Find("T")->TypeString(), "string");
  EXPECT_EQ(map.Find("X"), nullptr);
}

// Built on first use and never deleted, so the tests in this program share one source with one id,
// and it stays valid until exit.
const FixtureSymbols& Classes() {
  static const FixtureSymbols* fixture = new FixtureSymbols(testing::SymbolsOf(R"php(
/** @template T */
class Box {}
/** @template T of Model */
class Model {}
class User extends Model {}
/** @extends Box<int> */
class IntBox extends Box {}
/**
 * @template V
 * @extends Box<V>
 */
class Wrapper extends Box {}
/** @extends Wrapper<string> */
class Strings extends Wrapper {}
class PlainBox extends Box {}
/**
 * @template K
 * @template V
 */
interface Repo {}
/** @implements Repo<int, User> */
class UserRepo implements Repo {}
/** @template T */
trait Holds {}
/** @use Holds<float> */
class Holder { use Holds; }
/**
 * @template T
 * @extends Loop<int>
 */
class Loop extends Loop {}
class Other {}
)php"));
  return *fixture;
}

std::string Bindings(const std::string& receiver, const SymbolSource* source = &Classes()) {
  // The map is read only after the check for empty, which stands for a receiver without bindings.
  const TemplateBindings b = ClassTemplateBindings(ParseTypeText(receiver), source);
  return b.empty() ? "" : Text(*b.map);
}

TEST(TemplatesTest, ClassTemplateBindings) {
  struct Case {
    std::string receiver, want;
  };
  // null and false are dropped from a union first; if two classes are left, there is no answer.
  // Bindings run from the class up through its parents: Strings passes string to Wrapper's V, and
  // Wrapper passes V on to Box, giving V=string, T=string. User has no tag, but T is bounded by
  // Model, its parent, so T becomes User. Loop extends itself, yet the walk ends and the
  // receiver's string wins over the int in its own tag.
  const std::vector<Case> cases = {
      {"Box<int>", "T=int"},
      {"Box", "T=mixed"},
      {"?Box<int>", "T=int"},
      {"Box<int>|null", "T=int"},
      {"Box<int>|false|null", "T=int"},
      {"Box<int>|Other", ""},
      {"Box<int>|Box<string>", ""},
      {"int", ""},
      // The explicit parent wins over the plain extends of the same class.
      {"IntBox", "T=int"},
      {"Strings", "V=string, T=string"},
      {"Wrapper<Foo>", "V=Foo, T=Foo"},
      {"PlainBox", "T=mixed"},
      // A parent template bounded by the parent binds the child.
      {"User", "T=User"},
      {"UserRepo", "K=int, V=User"},
      {"Holder", "T=float"},
      {"Loop<string>", "T=string"},
      {"Nowhere<int>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Bindings(c.receiver), c.want) << c.receiver;
  EXPECT_EQ(Bindings("Box<int>", nullptr), "");
}

TEST(TemplatesTest, CacheKeysAndClearing) {
  const TemplateBindings first = ClassTemplateBindings(ParseTypeText("Box<int>"), &Classes());
  const TemplateBindings again = ClassTemplateBindings(ParseTypeText("Box<int>"), &Classes());
  ASSERT_FALSE(first.empty());
  // The same map object shows that the second call was answered from the cache.
  EXPECT_EQ(first.map.get(), again.map.get());
  // Two sources never share an entry, even with the same class names.
  const FixtureSymbols other = testing::SymbolsOf("/** @template U */ class Box {}");
  // Each source must answer from its own declarations: U here, and still T for the shared fixture
  // afterwards.
  EXPECT_EQ(Bindings("Box<int>", &other), "U=int");
  EXPECT_EQ(Bindings("Box<int>"), "T=int");
  // A copy of a source is a source of its own.
  const FixtureSymbols copy = other;
  EXPECT_NE(copy.SourceId(), other.SourceId());
  ClearTemplateBindingsCache("/fixture.php");
  const TemplateBindings after = ClassTemplateBindings(ParseTypeText("Box<int>"), &Classes());
  // first still holds the old map, so a new one cannot land at the same address and the comparison
  // does show a rebuild.
  EXPECT_NE(after.map.get(), first.map.get());
  EXPECT_EQ(Text(*after.map), "T=int");
}

// A source whose declarations change under one id, as a workspace's do.
class ChangingSource final : public SymbolSource {
 public:
  explicit ChangingSource(const FixtureSymbols* now) : now_(now) {}
  // Swaps the declarations but not the source's id, so answers cached earlier are still found. The
  // pointer is borrowed: the fixture must outlive this object.
  void Set(const FixtureSymbols* now) { now_ = now; }
  // This and the other queries go straight to the current fixture, so anything looked up anew sees
  // the latest Set.
  std::vector<SymbolPtr> All() const override { return now_->All(); }
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override {
    return now_->AllTo(list);
  }
  SymbolPtr Lookup(std::string_view name) const override { return now_->Lookup(name); }
  std::vector<SymbolPtr> LookupAll(std::string_view name) const override {
    return now_->LookupAll(name);
  }
  SymbolPtr LookupByShortName(std::string_view name) const override {
    return now_->LookupByShortName(name);
  }

 private:
  const FixtureSymbols* now_;
};

TEST(TemplatesTest, AClassWithoutBindingsIsKeptUntilTheSymbolsChange) {
  const FixtureSymbols plain = testing::SymbolsOf("class Crate {}\nclass Lid extends Crate {}");
  const FixtureSymbols templated =
      testing::SymbolsOf("/** @template T */ class Crate {}\nclass Lid extends Crate {}");
  // Lid is asked as well, since its answer depends on a parent's declaration rather than on its
  // own.
  ChangingSource source(&plain);
  EXPECT_EQ(Bindings("Crate<int>", &source), "");
  EXPECT_EQ(Bindings("Lid", &source), "");
  source.Set(&templated);
  // The answer without bindings is kept like one with them, until a change
  // of the symbols clears the cache.
  EXPECT_EQ(Bindings("Crate<int>", &source), "");
  // Once cleared, both are worked out anew: Crate<int> binds its argument, while Lid's plain
  // extends names none, so T is mixed.
  ClearTemplateBindingsCache("/fixture.php");
  EXPECT_EQ(Bindings("Crate<int>", &source), "T=int");
  EXPECT_EQ(Bindings("Lid", &source), "T=mixed");
}

}  // namespace
}  // namespace phpq::infer
