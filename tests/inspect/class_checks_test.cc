// The class hierarchy, signature, magic-method, generic and property checks,
// run on a project made of PHP sources: the declaration collector gives the
// symbols, so parents carry what the index would hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inspect/hierarchy_texts.h"
#include "inspect/run.h"
#include "inspect/type_rules.h"
#include "inspect_fakes.h"
#include "parse_for_test.h"
#include "symbols/collect_file_symbols.h"
#include "types/intern.h"
#include "types/type_text.h"

namespace phpq::inspect {
namespace {

// PHP matches class and method names without regard to case, so the fake index has to fold both
// sides; otherwise a method M could not be found as m.
bool SameFold(std::string_view a, std::string_view b) {
  return types::LowerText(a) == types::LowerText(b);
}

// The symbols of PHP sources, looked up as the index does.
class SourceWorkspace final : public WorkspaceView {
 public:
  explicit SourceWorkspace(std::string version = "") : version_(std::move(version)) {}
  // Parses one source and appends its symbols after those of earlier files. The parsed file is
  // kept in files_, so it lives as long as the workspace does.
  void Add(const std::string& path, const std::string& code) {
    auto file = test::ParseForTest(code);
    // A slip in a test's PHP is reported here with its source, rather than showing up later as a
    // puzzling missing or extra finding.
    EXPECT_EQ(test::ErrorText(*file), "") << code;
    for (symbols::SymbolPtr& s : symbols::CollectSharedFileSymbols(path, file->root)) {
      symbols_.push_back(std::move(s));
    }
    files_.push_back(std::move(file));
  }
  std::string PHPVersion() const override { return version_; }
  // A linear search in which the first symbol added wins when a name occurs twice. Import records
  // are passed over, so that a use statement cannot answer in place of the declaration it names.
  symbols::SymbolPtr LookupSymbol(std::string_view name) const override {
    for (const symbols::SymbolPtr& s : symbols_) {
      if (s->kind != symbols::SymbolKind::kUse && SameFold(s->fqcn, name)) return s;
    }
    return nullptr;
  }
  // No guess by short name is offered: a parent is found by its full name or not at all.
  symbols::SymbolPtr LookupSymbolByShortName(std::string_view) const override { return nullptr; }
  // Appends to the caller's list in the order the symbols were added, without clearing it. The
  // test for an empty owner keeps top-level symbols out even if an empty name is asked for.
  void MembersByOwner(std::string_view owner, std::vector<symbols::SymbolPtr>* out) const override {
    for (const symbols::SymbolPtr& s : symbols_) {
      if (!s->owner_fqcn.empty() && SameFold(s->owner_fqcn.view(), owner)) out->push_back(s);
    }
  }
  std::vector<symbols::SymbolPtr> All() const override { return symbols_; }
  int64_t Len() const override { return static_cast<int64_t>(symbols_.size()); }
  std::vector<symbols::SymbolPtr> LookupGlobalVariable(std::string_view) const override {
    return {};
  }
  // Paths are compared byte for byte, unlike symbol names.
  std::vector<symbols::SymbolPtr> SymbolsForFile(std::string_view path) const override {
    std::vector<symbols::SymbolPtr> out;
    for (const symbols::SymbolPtr& s : symbols_) {
      if (s->file.view() == path) out.push_back(s);
    }
    return out;
  }
  UsageCounts UsageCountersOf(std::string_view) const override { return {}; }

 private:
  std::string version_;
  std::vector<symbols::SymbolPtr> symbols_;
  std::vector<parsecache::ParsedFilePtr> files_;
};

// The codes this file judges. Findings with other codes are dropped, so a snippet may hold unused
// variables and the like. Marks are also looked up through this list: a mark whose code is absent
// here expects nothing, so a new check must be added before its marks have effect.
const std::vector<std::string_view> kCodes = {texts::kAbstractMethodNotImplemented,
                                              texts::kMethodCompatibility,
                                              texts::kInvalidOverride,
                                              texts::kMagicMethodSignature,
                                              texts::kGenericBounds,
                                              texts::kGenericVariance,
                                              texts::kArrayShapeKey,
                                              texts::kReadonlyPropertyDecl,
                                              texts::kPropertyHooksOutsideClass,
                                              texts::kStaticPropertyWithHooks,
                                              texts::kReadonlyPropertyWithHook,
                                              texts::kGetHookVisibility,
                                              texts::kInvalidAsymmetricVisibility,
                                              texts::kReadonlyPromotedNoType,
                                              texts::kReadonlyPropertyOutsideCtor,
                                              texts::kAsymmetricVisibilityWrite};

// Optional settings for one ExpectFindings call. The keys of types are mark names as well: the
// text inside a mark named o gets the type listed under o. The messages pointer is borrowed, and
// the list behind it must outlive the call.
struct Input {
  std::string version;                           // the project's PHP version
  std::vector<std::string> others;               // further files of the project
  std::map<std::string, std::string> types;      // marked range name -> type text
  std::vector<std::string>* messages = nullptr;  // the messages, when asked
};

// The findings of the marked file as "Code start..end", against the marks:
// each range named by a code is where that code must be filed.
void ExpectFindings(const std::string& marked, const Input& in = {}) {
  SCOPED_TRACE(marked);
  // The opening tag is added before the marks are read, so expected offsets already include it and
  // need no correction when compared with the parsed positions.
  const test::Annotations a("<?php\n" + marked);
  SourceWorkspace ws(in.version);
  // Further files go in ahead of the main one, so on a duplicate name the lookup returns their
  // symbol.
  for (size_t i = 0; i < in.others.size(); ++i) {
    ws.Add("/p/other" + std::to_string(i) + ".php", "<?php\n" + in.others[i]);
  }
  ws.Add("/p/main.php", a.text());
  // The workspace parsed its own copy in Add. This second parse of the same text gives the tree to
  // inspect, and its offsets agree with the marks because the text is identical.
  auto file = test::ParseForTest(a.text());
  std::unique_ptr<test::FakeTypes> types;
  // Without listed types the run gets a null type source, so checks that depend on expression
  // types have nothing to work with.
  if (!in.types.empty()) types = std::make_unique<test::FakeTypes>(a, in.types);
  RunInput run;
  run.root = file->root;
  run.workspace = &ws;
  run.text = *file->text;
  run.file_path = "/p/main.php";
  run.types = types.get();
  std::vector<std::string> got, want;
  for (const DiagnosticRecord& r : RunInspections(run)) {
    if (std::find(kCodes.begin(), kCodes.end(), r.Code) == kCodes.end()) continue;
    // A finding without a position becomes "Code -", which no mark can produce, so it fails the
    // comparison instead of going unnoticed.
    got.push_back(
        r.Code + " " +
        (r.Pos ? std::to_string(r.Pos->StartPos) + ".." + std::to_string(r.Pos->EndPos) : "-"));
    // Messages are added to the list and never cleared, so several calls can share one list. They
    // arrive in report order, not sorted.
    if (in.messages != nullptr) in.messages->push_back(r.Message);
  }
  // Each mark gives one entry, so two nested marks around the same text demand two findings at
  // that place.
  for (std::string_view code : kCodes) {
    for (const test::Range& r : a.ranges(code)) {
      want.push_back(std::string(code) + " " + std::to_string(r.start.offset) + ".." +
                     std::to_string(r.end.offset));
    }
  }
  // Sorting both lists makes the order of reports irrelevant while duplicates still count: one
  // finding where two are marked fails, and so does an unmarked finding.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(AbstractMethodsTest, Table) {
  for (const char* c : {
           // Interface and abstract methods left open, each once, on the name.
           "interface I { function a(); function b(); }\n"
           "abstract class B implements I { abstract function c(); function a() {} }\n"
           "class $AbstractMethodNotImplemented[[$AbstractMethodNotImplemented[[C]]]] extends B {}",
           // A diamond: the interface reached through two paths and an
           // abstract class that implements it; the concrete grandparent
           // deletes the entry, a trait provides another.
           "interface I { function m(); function t(); }\n"
           "interface J extends I {}\ninterface K extends I {}\n"
           "trait T { function t() {} }\n"
           "class G { function m() {} }\n"
           "abstract class A extends G implements J, K { use T; }\n"
           "class C extends A implements I {}",
           // An abstract class may leave them; the class may declare them.
           "interface I { function m(); }\nabstract class A implements I {}\n"
           "class C implements I { function M() {} }",
           // A trait's method under an alias implements the method.
           "interface I { function run(); }\ntrait T { function go() {} }\n"
           "class C implements I { use T { go as run; } }\n"
           "class D implements I { use T { T::go as run; } }",
           // A doc-comment method is no implementation.
           "interface I { function m(); }\n/** @method void m() */\n"
           "class $AbstractMethodNotImplemented[[C]] implements I {}",
           // An anonymous class: from the keyword to the brace.
           "interface I { function m(); }\n$x = new $AbstractMethodNotImplemented[[class "
           "implements I {]] };",
       }) {
    ExpectFindings(c);
  }
}

TEST(MethodOverrideTest, Table) {
  // The first row breaks four rules at once, each marked where it occurs: int became string for
  // $a, $b lost its reference, $c lost its default, and the return type changed from string to
  // int. A missing parameter has no place of its own, so the second row marks the method name. For
  // E only the first surplus required parameter, $c, is marked and not $d.
  for (const char* c : {
           // Types, count, by-reference, default.
           "class P { function m(int $a, &$b, $c = 1): string { return ''; } }\n"
           "class C extends P { function m($MethodCompatibility[[string]] $a, "
           "$MethodCompatibility[[$b]], $MethodCompatibility[[$c]]): $MethodCompatibility[[int]] "
           "{ return 1; } }",
           "abstract class P { abstract function m(int $a, int $b); }\n"
           "class C extends P { function $MethodCompatibility[[m]](int $a) {} }",
           // Untyped against a concrete parent: the count is not compared,
           // only a required surplus parameter.
           "class P { function m($a, $b) {} }\n"
           "class C extends P { function m($a) {} }\n"
           "class D extends P { function m($a, $b, $c = 1, ...$d) {} }\n"
           "class E extends P { function m($a, $b, $MethodCompatibility[[$c]], $d) {} }",
           // Valid variants: covariant returns, contravariant parameters, a
           // private parent, never, an extra optional parameter.
           "interface R {}\nclass S implements R {}\n"
           "class P { function m(S $s): ?R { return null; } private function p(int $x) {} }\n"
           "class C extends P { function m(R $s, int $x = 0): S { return new S; } "
           "function p(string $y, $z) {} }\n"
           "class D extends P { function m(?R $s): never { exit; } }",
           // A private parent does not hide the grandparent.
           "class G { function m(int $a) {} }\nclass P extends G { private function m() {} }\n"
           "class C extends P { function m($MethodCompatibility[[string]] $a) {} }",
           // #[\Override]: with nothing to override; inside a trait never.
           "class P { function m() {} }\n"
           "class C extends P { #[\\Override] function m() {} "
           "#[\\Override] function $InvalidOverride[[n]]() {} }\n"
           "trait T { #[\\Override] function z() {} }",
           // A doc-comment method of an ancestor satisfies the marker.
           "/** @method void d() */\nclass P {}\nclass C extends P { #[\\Override] function d() {} "
           "}",
           // Old-style constructor and __construct are never compared.
           "class P { function __construct(int $a) {} }\n"
           "class C extends P { function __construct(string $a, $b) {} }",
           // PHP gives __toString its string return type.
           "class S implements Stringable { function __toString() { return ''; } }",
       }) {
    ExpectFindings(c);
  }
}

// The same parameter against two ancestors that print one signature is
// reported once; the message is the parent's signature.
TEST(MethodOverrideTest, DedupeAndMessage) {
  // One list serves both calls below. The first snippet marks string twice because I::m and P::m
  // print differently: only P's has the default "= 1".
  std::vector<std::string> messages;
  Input in;
  in.messages = &messages;
  ExpectFindings(
      "namespace App;\ninterface I { function m(int $a, array ...$r): ?\\Countable; }\n"
      "abstract class P implements I { function m(int $a = 1, array ...$r): ?\\Countable "
      "{ return null; } }\n"
      "class C extends P implements I { function "
      "m($MethodCompatibility[[$MethodCompatibility[[string]]]] $a = '', array "
      "...$r): "
      "?\\Countable { return null; } }",
      in);
  // Sorted now, before the second call adds to the list, so that the order in which the ancestors
  // were visited does not matter and I::m stands before P::m.
  std::sort(messages.begin(), messages.end());
  // Two ancestors that print one signature: one report.
  ExpectFindings(
      "namespace A { interface I { function m(int $a); } }\n"
      "namespace B { interface I { function m(int $a); } }\n"
      "namespace C { class D implements \\A\\I, \\B\\I { "
      "function m($MethodCompatibility[[string]] $a) {} } }",
      in);
  // The second call appended exactly one message after the sort, so it is the last element. It is
  // removed afterwards, leaving the first call's two for the comparison with want. Types print by
  // short name, so \Countable appears as Countable.
  EXPECT_EQ(messages.back(), "Declaration must be compatible with I::m(int $a)");
  messages.pop_back();
  const std::vector<std::string> want = {
      "Declaration must be compatible with I::m(int $a, array ...$r): ?Countable",
      "Declaration must be compatible with P::m(int $a = 1, array ...$r): ?Countable"};
  EXPECT_EQ(messages, want);
}

TEST(MagicMethodsTest, Table) {
  struct Row {
    const char* name;
    const char* params;  // the right list
    const char* ret;     // a right return type, "" none
  };
  // The 16 methods: each right form is clean; each wrong one reported.
  const Row rows[] = {
      {"__sleep", "", "array"},
      {"__wakeup", "", "void"},
      {"__serialize", "", "array"},
      {"__toString", "", "string"},
      {"__clone", "", "void"},
      {"__debugInfo", "", "?array"},
      {"__destruct", "", ""},
      {"__construct", "int ...$any", ""},
      {"__call", "string $n, array $a", "mixed"},
      {"__callStatic", "string $n, array $a", "mixed"},
      {"__get", "string $n", "mixed"},
      {"__set", "string $n, int $value", "void"},
      {"__isset", "?string $n", "bool"},
      {"__unset", "string|int $n", "void"},
      {"__unserialize", "iterable $d", "void"},
      {"__set_state", "array $p", "object"},
  };
  for (const Row& r : rows) {
    // These two are declared static and the others are not, so that the right form of each row
    // differs from the wrong ones only in its parameters or return type.
    const bool is_static =
        std::string_view(r.name) == "__callStatic" || std::string_view(r.name) == "__set_state";
    const std::string head =
        std::string("class C { public ") + (is_static ? "static " : "") + "function ";
    const std::string ret = *r.ret ? std::string(": ") + r.ret : "";
    ExpectFindings(head + r.name + "(" + r.params + ")" + ret + " {} }");
    // Untyped parameters and never are accepted too.
    std::string untyped = r.params;
    // Strips the types to get an untyped list: "string $n, array $a" becomes "$n, $a". The order
    // matters: removing "string " before "?string " would leave a stray question mark, and
    // removing "int " before "string|int " would leave "string|". The trailing space in each
    // pattern keeps the variable directly after the comma and space.
    for (const char* t : {"?string ", "string|int ", "string ", "array ", "iterable ", "int "}) {
      // Repeats until the type no longer occurs, since erasing shifts the text and a type may
      // appear more than once.
      for (size_t at; (at = untyped.find(t)) != std::string::npos;) untyped.erase(at, strlen(t));
    }
    ExpectFindings(head + r.name + "(" + untyped + ") {} }");
    const std::string marked = head + "$MagicMethodSignature[[" + r.name + "]]";
    // A constructor may take any parameters, so one more is no fault. Its row also ends in a
    // variadic, after which PHP allows no further parameter.
    if (std::string_view(r.name) != "__construct") {
      // A parameter too many.
      ExpectFindings(marked + "(" + r.params + (*r.params ? ", " : "") + "$extra) {} }");
    }
    // These two may not declare a return type at all, so even void is reported. The remaining
    // variants do not apply to them.
    if (std::string_view(r.name) == "__destruct" || std::string_view(r.name) == "__construct") {
      ExpectFindings(marked + "(" + r.params + "): void {} }");
      continue;
    }
    ExpectFindings(head + r.name + "(" + untyped + "): never {} }");
    // The prefixes need a parameter to attach to, and they change only the first one: for __call
    // the by-reference form is "&$n, $a".
    if (*r.params != '\0') {
      std::string p = untyped;
      // By reference, variadic, then a wrong type on the first parameter.
      ExpectFindings(marked + "(&" + p + ")" + ret + " {} }");
      ExpectFindings(marked + "(..." + p + ")" + ret + " {} }");
      ExpectFindings(marked + "(float " + p + ")" + ret + " {} }");
    }
    // A float return cannot be wrong where mixed is allowed, so such rows are left out, as are
    // those with object.
    if (std::string_view(r.ret) != "" && std::string_view(r.ret) != "mixed" &&
        std::string_view(r.ret) != "object") {
      ExpectFindings(marked + "(" + r.params + "): float {} }");
    }
  }
  // Before PHP 8.0 the parameter types are not compared; the count is.
  Input old;
  // Elsewhere the version is left empty. Under 7.4 the int parameter of __get passes, while __set
  // with one parameter instead of two is still reported.
  old.version = "7.4";
  ExpectFindings("class C { function __get(int $n) {} }", old);
  ExpectFindings("class C { function $MagicMethodSignature[[__set]]($n) {} }", old);
  // The decision's rejections still stand.
  ExpectFindings("class C { function $MagicMethodSignature[[__call]](string $n, int $a) {} }");
  ExpectFindings("class C { function $MagicMethodSignature[[__debugInfo]](): iterable {} }");
  // Magic names are recognised in any case. The next line shows that two leading underscores alone
  // do not make a method magic.
  ExpectFindings("class C { function $MagicMethodSignature[[__TOSTRING]](): int {} }");
  ExpectFindings("class C { function __toy(int $a): int {} }");
}

TEST(PropertyRulesTest, Declarations) {
  // The place of a mark depends on the fault: a missing type or a static modifier marks the
  // property name, a default marks the value, and a hook fault on a readonly or private getter
  // marks the whole hook. In the visibility matrix, set must be strictly narrower than get: public
  // with protected(set) passes, while protected with protected(set) and protected with public(set)
  // do not.
  for (const char* c : {
           "class C { public readonly $ReadonlyPropertyDecl[[$x]]; "
           "public static readonly int $ReadonlyPropertyDecl[[$y]]; "
           "public readonly int $z = $ReadonlyPropertyDecl[[1]]; public int $plain = 1; }",
           "interface I { public int $PropertyHooksOutsideClass[[$x]] { get; } }\n"
           "trait T { public int $PropertyHooksOutsideClass[[$y]] { get => 1; } }\n"
           "class C { public static int $StaticPropertyWithHooks[[$s]] { get => 1; } "
           "public readonly int $r { $ReadonlyPropertyWithHook[[get => 1;]] } "
           "public int $g { $GetHookVisibility[[private get => 1;]] } }",
           // The get/set visibility matrix.
           "class C { protected protected(set) int $InvalidAsymmetricVisibility[[$a]]; "
           "protected public(set) int $InvalidAsymmetricVisibility[[$b]]; "
           "protected private(set) int $c; public protected(set) int $d; "
           "public private(set) int $e; "
           "private private(set) int $InvalidAsymmetricVisibility[[$g]]; "
           "private protected(set) int $InvalidAsymmetricVisibility[[$h]]; "
           "public public(set) int $InvalidAsymmetricVisibility[[$i]]; }",
           "class C { function __construct(public readonly $ReadonlyPromotedNoType[[$a]], "
           "public readonly int $b) {} }",
       }) {
    ExpectFindings(c);
  }
}

TEST(PropertyRulesTest, Writes) {
  Input in;
  // Each mark name gives the object its class. P's constructor may set x and the trait's t, but m
  // may not set x again. In C's constructor x and the private(set) ps are both refused, while the
  // protected(set) pp is allowed. Outside any class pp is refused when the object is known to be a
  // P; $w has no listed type, so nothing is reported for it.
  in.types = {{"o", "P"}, {"t", "C"}, {"s", "S"}, {"a", "A"}};
  // A readonly write in its own constructor, a subclass constructor, a
  // trait's property and another method.
  ExpectFindings(
      "trait T { public readonly int $t; }\n"
      "class P { use T; public readonly int $x; public private(set) int $ps; "
      "public protected(set) int $pp;\n"
      "  function __construct() { $o[[$this]]->x = 1; $o[[$this]]->t = 1; }\n"
      "  function m() { $o[[$this]]->$ReadonlyPropertyOutsideCtor[[x]] = 2; "
      "$o[[$this]]->ps = 1; } }\n"
      "class C extends P { function __construct() { "
      "$t[[$this]]->$ReadonlyPropertyOutsideCtor[[x]] = 1; "
      "$t[[$this]]->$AsymmetricVisibilityWrite[[ps]] = 1; $t[[$this]]->pp = 1; } }\n"
      "function f($v, $w) { $o[[$v]]->$AsymmetricVisibilityWrite[[pp]] = 1; "
      "$w->pp = 1; }",
      in);
}

TEST(GenericsTest, BoundsVarianceAndShapes) {
  // Box declares two template parameters, the first bound to Animal. Box<Dog, int> fits;
  // Box<string, int, float> breaks the bound and has one argument too many, yet Bad carries a
  // single mark. The variance finding is likewise filed once, on the class name.
  ExpectFindings(
      "interface Animal {}\nclass Dog implements Animal {}\n"
      "/** @template T of Animal\n @template U */\nclass Box {}\n"
      "/** @extends Box<Dog, int> */\nclass Good extends Box {}\n"
      "/** @extends Box<string, int, float> */\nclass $GenericBounds[[Bad]] extends Box {}\n"
      "/** @template-covariant T */\nclass $GenericVariance[[Out]] {\n"
      "  /** @param T $t */ function __construct($t) {}\n"
      "  /** @param T $t */ function put($t) {} }");
  Input in;
  in.types = {{"shape", "array{a: int, 'b c': string}"}, {"open", "array{a: int, ...}"}};
  ExpectFindings(
      "function f($x, $y) { $shape[[$x]]['a']; $shape[[$x]][\"b c\"]; "
      "$shape[[$x]][$ArrayShapeKey[['nope']] ]; $shape[[$x]][0]; $open[[$y]]['nope'];\n"
      "  $shape[[$x]]['new'] = 1; isset($shape[[$x]]['q']); $shape[[$x]]['z'] ?? 0; }",
      in);
}

TEST(TypeRulesTest, PickVersionedType) {
  containers::CompactMap<std::string, std::string> m;
  m.emplace("8.0", "int");
  m.emplace("8.2", "string");
  m.emplace("8.2.10", " bool ");
  // The highest key not above the asked version wins: 8.1 lies between 8.0 and 8.2 and takes int.
  // 7.4 is below all keys and falls back to the default.
  EXPECT_EQ(PickVersionedType(m, "float", "8.1").text, "int");
  EXPECT_EQ(PickVersionedType(m, "float", "7.4").text, "float");
  // Both 8.2 and 8.2.10 qualify for 8.3; the latter is greater, and its text comes back trimmed.
  EXPECT_EQ(PickVersionedType(m, "float", "8.3").text, "bool");  // the greatest whole key
  // With entries in the map an empty default still counts as found. With no entries a blank
  // default does not.
  EXPECT_TRUE(PickVersionedType(m, "", "7.4").found);
  EXPECT_FALSE(PickVersionedType({}, " ", "8.1").found);
}

TEST(TypeRulesTest, RenderForms) {
  struct Case {
    const char* text;
    const char* full;
    const char* short_form;
    const char* concrete;
  };
  // The first two rows differ in binding: ?int[] is a nullable array, (?int)[] an array of
  // nullable ints, and only the concrete form drops the parentheses. The full form puts a
  // backslash before names that contain a separator, so a plain Foo stays bare. The concrete form
  // is empty as soon as one part is a class, self, mixed, iterable or object, as with int|App\Foo.
  for (const Case& c : {
           Case{"?int[]", "?int[]", "?int[]", "?int[]"},
           Case{"(?int)[]", "(?int)[]", "(?int)[]", "?int[]"},
           Case{"App\\Foo", "\\App\\Foo", "Foo", ""},
           Case{"?App\\Foo", "?\\App\\Foo", "?Foo", ""},
           Case{"int|string", "int|string", "int|string", "int|string"},
           Case{"int|App\\Foo", "int|\\App\\Foo", "int|Foo", ""},
           Case{"self", "self", "self", ""},
           Case{"mixed", "mixed", "mixed", ""},
           Case{"iterable", "iterable", "iterable", ""},
           Case{"object", "object", "object", ""},
           Case{"A\\B&C\\D", "\\A\\B&\\C\\D", "B&D", ""},
           Case{"Foo", "Foo", "Foo", ""},
       }) {
    SCOPED_TRACE(c.text);
    const types::Type t = types::ParseTypeText(c.text);
    EXPECT_EQ(RenderType(t), c.full);
    EXPECT_EQ(RenderShortType(t), c.short_form);
    EXPECT_EQ(ConcreteTypeText(t), c.concrete);
  }
  // An absent type prints as mixed rather than as empty text.
  EXPECT_EQ(RenderType(types::Type()), "mixed");
}

}  // namespace
}  // namespace phpq::inspect
