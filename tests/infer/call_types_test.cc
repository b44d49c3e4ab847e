/*
 * Runs short PHP snippets through the parser and the type graph and compares the type found at one
 * variable with the expected text. Snippets are typed against one set of declarations shared by
 * the whole process and wrapped so that meta overrides can answer as well. The value under test
 * ends up in $r, either by assignment or as a parameter or by-reference argument. Literal typing
 * and the caching of symbol lookups are tested directly, without a snippet.
 */
#include "infer/call_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "infer/infer_context.h"
#include "infer/subtree_walk.h"
#include "parse_helpers.h"
#include "php_symbols.h"

namespace phpq::infer {
namespace {

// Several names are declared twice on purpose. FOO is an int globally and a string in App, so the
// result shows which one was found. A::b and B::b return different types, to show up in a union.
// $instance exists in S1 and S2 but $only just in S1, which matters when the class is unknown.
// Changing a signature here can change expected texts in many tests below.
constexpr std::string_view kDeclarations = R"php(
namespace {
  const FOO = 1;
  function strlen(string $s): int {}
  /**
   * @template T
   * @param T $x
   * @return T
   */
  function ident($x) {}
  /**
   * @template T
   * @param int $x
   * @return T
   */
  function unbound($x) {}
  /** @param-out int $count */
  function countInto(array $a, &$count): void {}
  function pick(int $a, string $b): string {}
  /** @param callable(string): void $cb */
  function named(int $a, $cb): void {}
  function refs(string $a, int &...$rest): void {}
  /**
   * @template T
   * @template R
   * @param array<T> $array
   * @param callable(R, T): R $callback
   * @param R $initial
   * @return R
   */
  function array_reduce($array, $callback, $initial = null) {}
  class Closure {
    public static function bind(Closure $c, ?object $o, $scope = 'static'): ?Closure {}
    public function call(object $o, mixed ...$args): mixed {}
  }
}
namespace App {
  const FOO = 'x';
  function helper(): float {}
  class Item {}
  class A {
    public ?A $next;
    const LIMIT = 10;
    public function b(): int {}
    public static function make(): static {}
  }
  class B { public function b(): string {} }
  /**
   * @template T
   * @template U
   */
  class Box {
    /** @param T $item */
    public function __construct($item) {}
  }
  /** @template T */
  class Holder {
    /** @param T $v */
    public function __construct($v) {}
  }
  /**
   * @template T
   * @extends Holder<T>
   */
  class SubHolder extends Holder {}
  enum Suit { case Hearts; }
  class S1 { public static ?Item $instance; public static string $only; }
  class S2 { public static int $instance; }
  function app(string $id): mixed {}
  class Container { public function get(string $id): mixed {} }
  class Factory { public static function make(): object {} }
  class Binder {
    /** @param-closure-this Item $f */
    public function run(\Closure $f) {}
    /** @param-closure-this Item $f */
    public function after(int $n, \Closure $f) {}
  }
}
)php";

// Parsed once and never freed, so references to it stay valid for the other static objects.
const FixtureSymbols& Declarations() {
  static const FixtureSymbols* fixture = new FixtureSymbols(testing::SymbolsOf(kDeclarations));
  return *fixture;
}

// The declarations with a few meta directives: "app" and
// "app\\container::get" map "db" (or App\\Item, from Item::class) to a
// type; "app\\factory::make" maps any argument.
class WithMeta final : public SymbolSource, public MetaOverrideProvider {
 public:
  // Keeps a reference, so the wrapped source must outlive this object.
  explicit WithMeta(const SymbolSource& inner) : inner_(inner) {}
  std::vector<SymbolPtr> All() const override { return inner_.All(); }
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override {
    return inner_.AllTo(list);
  }
  SymbolPtr Lookup(std::string_view name) const override { return inner_.Lookup(name); }
  std::vector<SymbolPtr> LookupAll(std::string_view name) const override {
    return inner_.LookupAll(name);
  }
  SymbolPtr LookupByShortName(std::string_view name) const override {
    return inner_.LookupByShortName(name);
  }
  // This is how a user of the plain SymbolSource interface gets to the overrides.
  const MetaOverrideProvider* AsMeta() const override { return this; }
  // Keys arrive in lower case with their namespace, and text is the argument's content without
  // quotes, so 'db' and "db" both match db. An argument of Item::class arrives as the full class
  // name.
  std::optional<types::Type> OverrideType(std::string_view key, int64_t index,
                                          std::string_view text) const override {
    if (key == "app\\factory::make" && index == 0 && text.empty())
      return types::MakeClassType("App\\Made");
    if ((key == "app" || key == "app\\container::get") && index == 0) {
      if (text == "db") return types::MakeClassType("App\\Db");
      if (text == "App\\Item") return types::MakeClassType("App\\Item");
    }
    // No override: the declared type stands. For app('other') that is the mixed return type of
    // app.
    return std::nullopt;
  }

 private:
  const SymbolSource& inner_;
};

// The type of $name at its last occurrence in the code, typed against the
// declarations above.
std::string TypeAtLast(const std::string& code, std::string_view name = "r") {
  // Made once, so all snippets are typed against the same source object.
  static const WithMeta* source = new WithMeta(Declarations());
  // Must stay alive until the end, because last points into its tree.
  testing::Parsed parsed = testing::Parse(code);
  std::shared_ptr<const TypeGraph> graph =
      BuildTypeGraph("/src/x.php", parsed.root(), source, false);
  const ast::Node* last = nullptr;
  internal::WalkPreOrder(parsed.root(), [&](const ast::Node* n) {
    // Later matches overwrite earlier ones, so the last occurrence in walk order wins, also when
    // it lies inside a closure.
    if (n->node_type == ast::NodeType::ExprVariable && VarNameText(n) == name) last = n;
    // Going on after a match is what makes the last one win.
    return true;
  });
  // The two bracketed texts can't be mistaken for a type, so a failed check shows whether the
  // variable was missing or had no type.
  if (last == nullptr) return "<no variable>";
  // The variable is asked for by its start offset, so the answer is the type at that occurrence
  // and not at the end of the snippet.
  VarTypeResult r = graph->VarTypeAtEx(name, last->Position.StartPos);
  return r.type ? r.type.TypeString() : "<absent>";
}

struct Case {
  std::string code;
  std::string want;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(TypeAtLast(c.code), c.want) << c.code;
}

TEST(CallTypesTest, LiteralType) {
  // Quotes must match: '12' in single quotes is a numeric-string, but a text opened by ' and
  // closed by " is just a string. Octal forms such as 017 and -0o17 give int, while hex digits and
  // underscores give unknown, as do a lone minus and an empty text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NULL", "null"},
      {"True", "true"},
      {"false", "false"},
      {"'12'", "numeric-string"},
      {"'1.5e3'", "numeric-string"},
      {"'abc'", "string"},
      {"\"1\"", "numeric-string"},
      {"'1\"", "string"},
      {"-0o17", "int"},
      {"017", "int"},
      {"0", "int"},
      {"42", "int"},
      {"1.5", "float"},
      {"-2e-3", "float"},
      {".", "float"},
      {"1e", "float"},
      {"0x1F", "unknown"},
      {"1_000", "unknown"},
      {"-", "unknown"},
      {"", "unknown"},
      {"FOO", "unknown"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(LiteralType(text).TypeString(), want) << text;
  // A leading zero makes the number octal, and 8 is no octal digit. A lone 0 still has to pass.
  EXPECT_FALSE(IsIntegerLiteral("08"));
  EXPECT_TRUE(IsIntegerLiteral("0"));
  EXPECT_FALSE(IsFloatLiteral("1.2.3"));
  // A single quote character is both first and last, so comparing the two ends isn't enough; the
  // length counts too.
  EXPECT_FALSE(IsQuotedNumber("'"));
}

TEST(CallTypesTest, FunctionsAndConstants) {
  // In App, strlen isn't declared and falls back to the global function, while FOO finds App's
  // string before the global int. The template of unbound appears in its return tag alone, so no
  // argument can bind it and the result reads T. The two reductions differ in the hint on $c: with
  // int the result is int|string, without it string.
  ExpectAll({
      // Functions fall back to the global one; constants prefer the namespace's.
      {"namespace App; $r = strlen('x');", "int"},
      {"namespace App; $r = helper();", "float"},
      {"namespace Other; use function App\\helper as h; $r = h();", "float"},
      {"namespace App; $r = FOO;", "string"},
      {"$r = FOO;", "int"},
      {"namespace Other; use const App\\FOO as BAR; $r = BAR;", "string"},
      {"$r = NOPE;", "unknown"},
      {"$r = nope();", "unknown"},
      // Templates bound from the arguments; an unbound one stays.
      {"$r = ident(1.5);", "float"},
      {"$r = unbound(1);", "T"},
      // The carried value of a reduction holds the initial value and what the
      // callback returns.
      {"$r = array_reduce([1], fn (int $c, $i) => 'x', 0);", "int|string"},
      {"$r = array_reduce([1], fn ($c, $i) => 'x', 0);", "string"},
      // First-class callables.
      {"$r = strlen(...);", "callable(string):int"},
      {"$r = nope(...);", "callable"},
  });
}

TEST(CallTypesTest, MembersAndNew) {
  // Calling b on A|B|null joins int from A and string from B and leaves null out. new Box(new
  // Item()) binds T but nothing binds U, which becomes mixed; without arguments no template is
  // bound and the name stays bare. The anonymous class has no written name to compare with, so its
  // expected text comes from typing $this in the same code. $cls::$instance is unknown because S1
  // and S2 declare it with different types.
  ExpectAll({
      {"namespace App; function f(A|B|null $o) { $r = $o->b(); }", "int|string"},
      {"namespace App; function f(A $a) { $r = $a->next; }", "?App\\A"},
      {"namespace App; function f(A $a) { $r = $a->next->next; }", "?App\\A"},
      {"namespace App; $r = A::make();", "App\\A"},
      {"namespace App; $r = A::LIMIT;", "int"},
      {"namespace App; $r = Suit::Hearts;", "App\\Suit"},
      {"namespace App; $r = new A();", "App\\A"},
      // An anonymous class is the class its methods' $this is.
      {"$o = new class { function m() { $r = $this; } }; $r = $o;",
       TypeAtLast("$o = new class { function m() { $r = $this; } };")},
      {"namespace App; $r = new Box(new Item());", "App\\Box<App\\Item, mixed>"},
      {"namespace App; $r = new Box();", "App\\Box"},
      // The constructor is inherited.
      {"namespace App; $r = new SubHolder(new Item());", "App\\SubHolder<App\\Item>"},
      // Static properties of an unknown class: the one declaration of the name.
      {"namespace App; $r = $cls::$only;", "string"},
      {"namespace App; $r = $cls::$instance;", "unknown"},
      {"namespace App; $r = S2::$instance;", "int"},
  });
}

TEST(CallTypesTest, Arguments) {
  // With cb written first, matching by position would pair the closure with the int parameter; the
  // name leads it to the callable(string) hint, so $s is a string. In refs, $r is the second extra
  // argument and still gets the int of the variadic parameter. In countInto, $r has no value
  // before the call, so its int can come from @param-out alone.
  ExpectAll({
      // Named arguments find their parameter.
      {"named(cb: function ($s) { $r = $s; }, a: 1);", "string"},
      {"named(1, function ($s) { $r = $s; });", "string"},
      {"named(1, fn ($s) => $r = $s);", "string"},
      // A declared hint wins over the expected type.
      {"named(1, function (int $r) {});", "int"},
      // By-reference variadic parameters bind every extra argument.
      {"refs('a', $x, $r);", "int"},
      // @param-out, also for a named argument.
      {"countInto([1], $r);", "int"},
      {"countInto(count: $r, a: [1]);", "int"},
      {"function g() { $k = 1; countInto([1], $r); }", "int"},
  });
}

TEST(CallTypesTest, Closures) {
  // Return types of a closure are joined, so 1 and 'a' give int|string. In the receiver cases
  // $this comes from the second argument of bind, the first argument of call, or the
  // @param-closure-this tag. In the last row strlen is handled before the closure is reached, so
  // the tag must be read from after and not from strlen.
  ExpectAll({
      {"$r = function () { if (rand()) { return 1; } return 'a'; };", "callable():int|string"},
      {"$r = function () {};", "callable():unknown"},
      // Bound receivers.
      {"namespace App; \\Closure::bind(function () { $r = $this; }, new Item(), Item::class);",
       "App\\Item"},
      {"namespace App; (function () { $r = $this; })->call(new Item());", "App\\Item"},
      {"namespace App; (new Binder())->run(function () { $r = $this; });", "App\\Item"},
      // The callee is restored after a call nested in an earlier argument.
      {"namespace App; (new Binder())->after(strlen('x'), function () { $r = $this; });",
       "App\\Item"},
  });
}

TEST(CallTypesTest, MetaOverrides) {
  // The overrides win over declared return types: app is declared mixed but gives App\Db for db,
  // and Factory::make is declared object but gives App\Made even with no argument. An argument
  // without an override keeps mixed. Names are tried in short and fully qualified form, and both
  // must lead to the same key.
  ExpectAll({
      {"namespace App; $r = app('db');", "App\\Db"},
      {"namespace App; $r = app(\"db\");", "App\\Db"},
      {"namespace App; $r = app('other');", "mixed"},
      {"namespace App; function f(Container $c) { $r = $c->get('db'); }", "App\\Db"},
      {"namespace App; function f(Container $c) { $r = $c->get(Item::class); }", "App\\Item"},
      {"namespace App; $r = Factory::make();", "App\\Made"},
      {"namespace App; $r = \\App\\Factory::make();", "App\\Made"},
  });
}

// Counts the lookups that reach the source.
class CountingSource final : public SymbolSource {
 public:
  explicit CountingSource(const SymbolSource& inner) : inner_(inner) {}
  std::vector<SymbolPtr> All() const override { return inner_.All(); }
  std::vector<SymbolPtr>& AllTo(std::vector<SymbolPtr>& list) const override {
    return inner_.AllTo(list);
  }
  SymbolPtr Lookup(std::string_view name) const override {
    // Just Lookup is counted; the other queries pass through without a trace.
    ++lookups;
    return inner_.Lookup(name);
  }
  std::vector<SymbolPtr> LookupAll(std::string_view name) const override {
    return inner_.LookupAll(name);
  }
  SymbolPtr LookupByShortName(std::string_view name) const override {
    return inner_.LookupByShortName(name);
  }
  // Mutable because Lookup is const but has to count.
  mutable int lookups = 0;

 private:
  const SymbolSource& inner_;
};

TEST(CallTypesTest, ABuildAsksTheSourceOncePerName) {
  // Declared before the lookup, which keeps a pointer to it.
  CountingSource counting(Declarations());
  SymbolLookup lookup(&counting);
  EXPECT_NE(lookup.Lookup("App\\A"), nullptr);
  // The same name asked through the view is answered from what the first lookup kept, so the count
  // doesn't rise.
  EXPECT_NE(lookup.Source()->Lookup("App\\A"), nullptr);
  EXPECT_EQ(lookup.Lookup("App\\Missing"), nullptr);
  // A miss is remembered too: the second question about App\Missing must not reach the source.
  EXPECT_EQ(lookup.Lookup("App\\Missing"), nullptr);
  // One lookup for App\A and one for App\Missing, out of four questions.
  EXPECT_EQ(counting.lookups, 2);
  // The view keeps the source's id, so what caches keep for one serves both.
  EXPECT_EQ(lookup.Source()->SourceId(), counting.SourceId());
  // Drops the kept answers, so the next question about App\A goes to the source again and the
  // count rises from 2 to 3.
  lookup.Release();
  lookup.Lookup("App\\A");
  EXPECT_EQ(counting.lookups, 3);
}

}  // namespace
}  // namespace phpq::infer
