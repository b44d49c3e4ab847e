/*
 * Checks the PHP source text generated for getters, setters and stubs of missing methods. The
 * tests go from small parts to the whole: accessor names, type hints that a language level allows,
 * complete accessor texts, the search for unimplemented methods in a class hierarchy held in
 * memory, and stub texts. The last test puts generated accessors and stubs into one class and
 * parses it at several language levels, with a run of the PHP linter where one is installed.
 * Levels are PHP versions without the dot, so 74 is PHP 7.4.
 */
#include "lsp/navigation/code_generation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "parse_for_test.h"
#include "workspace/language_level.h"

namespace phpq::lsp::navigation {
namespace {

using symbols::ParamInfo;
using symbols::Symbol;
using symbols::SymbolKind;
using symbols::SymbolPtr;

TEST(CodeGenerationTest, NamesOfAccessors) {
  struct Case {
    const char* name;
    const char* type;
    const char* pascal;
    const char* getter;
    const char* setter;
  };
  // Names are split at underscores, empty parts are dropped and the first letter of each part is
  // raised, so "a__b" gives "AB". A getter of a boolean type takes "is" instead of "get", unless
  // the Pascal name already begins with "Is"; then only its first letter is lowered: "is_active"
  // gives "IsActive" and so "isActive". The setter keeps the whole Pascal name, hence
  // "setIsActive".
  const Case cases[] = {
      {"first_name", "string", "FirstName", "getFirstName", "setFirstName"},
      {"_id", "int", "Id", "getId", "setId"},
      {"a__b", "", "AB", "getAB", "setAB"},
      {"count", "", "Count", "getCount", "setCount"},
      {"énergie", "", "Énergie", "getÉnergie", "setÉnergie"},
      {"active", "bool", "Active", "isActive", "setActive"},
      {"is_active", "boolean", "IsActive", "isActive", "setIsActive"},
      {"isOpen", "?bool", "IsOpen", "isOpen", "setIsOpen"},
      // "Is" is compared as it is written, whole word or not.
      {"island", "BOOL", "Island", "island", "setIsland"},
      {"visible", "?int", "Visible", "getVisible", "setVisible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PascalName(c.name), c.pascal);
    EXPECT_EQ(GetterName(c.name, c.type), c.getter);
    EXPECT_EQ(SetterName(c.name), c.setter);
  }
  EXPECT_EQ(PascalName(""), "");
}

// An empty hint means that the type cannot be declared at that level. The flag `ret` marks a
// return position, where void, never and static are possible although a parameter or property
// cannot have them.
TEST(CodeGenerationTest, NativeTypeHintsFollowTheLevel) {
  struct Case {
    const char* type;
    int level;
    bool ret;
    const char* hint;
  };
  // The same type appears on both sides of the level that brings it in. "int|null" needs the
  // nullable form, so it is "?int" at 74 and nothing at 70; "int|string" needs unions, so it is
  // kept at 80 and dropped at 74. Documentation forms are reduced to what PHP can declare: "int[]"
  // and "list<User>" become "array", "Collection<User>" loses its argument. A return type needs at
  // least 70, which is why "array<string, int>" gives nothing at 56.
  const Case cases[] = {
      {"int|null", 74, false, "?int"},
      {"int|null", 70, false, ""},
      {"int|string", 80, false, "int|string"},
      {"int|string", 74, false, ""},
      {"?mixed", 85, true, ""},
      {"mixed|null", 85, false, ""},
      {"mixed", 80, false, "mixed"},
      {"mixed", 74, false, ""},
      {"integer", 70, false, "int"},
      {"double", 70, true, "float"},
      {"boolean", 56, false, ""},
      {"string", 56, false, ""},
      {"iterable", 70, false, ""},
      {"iterable", 71, false, "iterable"},
      {"void", 71, true, "void"},
      {"void", 70, true, ""},
      {"void", 85, false, ""},
      {"never", 81, true, "never"},
      {"never", 80, true, ""},
      {"null", 82, true, "null"},
      {"false", 81, true, ""},
      {"true", 82, false, "true"},
      {"object", 72, false, "object"},
      {"object", 71, false, ""},
      {"static", 80, true, "static"},
      {"static", 85, false, ""},
      {"static", 74, true, ""},
      {"self", 56, false, "self"},
      {"App\\Model\\User", 56, false, "App\\Model\\User"},
      {"\\App\\User", 56, true, ""},
      {"\\App\\User", 70, true, "\\App\\User"},
      {"?User", 71, false, "?User"},
      {"?User", 70, false, ""},
      {"int[]", 56, false, "array"},
      {"array<string, int>", 56, true, ""},
      {"array{a: int}", 70, true, "array"},
      {"list<User>", 80, false, "array"},
      {"Collection<User>", 74, false, "Collection"},
      {"callable(int): string", 56, false, "callable"},
      {"Closure", 56, false, "Closure"},
      {"A&B", 85, false, ""},
      {"T", 85, false, "T"},
      {"int|false", 81, false, ""},
      {"int|false", 82, false, "int|false"},
      {"int|true", 81, false, ""},
      {"int|string|null", 82, false, "int|string|null"},
      {"?int|string", 82, false, ""},
      {"", 85, false, ""},
      // Doc-comment words that name no class PHP knows.
      {"positive-int", 85, false, ""},
      {"class-string", 85, false, ""},
      {"resource", 85, false, ""},
      {"$this", 85, true, ""},
      {"numeric", 85, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.level));
    EXPECT_EQ(NativeTypeHintOf(c.type, c.level, c.ret), c.hint);
  }
}

AccessorProperty Property(std::string name, std::string native, std::string doc) {
  AccessorProperty p;
  p.name = std::move(name);
  p.native_type = std::move(native);
  p.doc_type = std::move(doc);
  // The declared type wins over the documented one, so `type` is empty only when both are.
  p.type = !p.native_type.empty() ? p.native_type : p.doc_type;
  return p;
}

TEST(CodeGenerationTest, GetterAndSetterTexts) {
  // The documented type "int|null" is spelled differently from the declared "?int", so both texts
  // keep their doc comment. The body is indented by four blanks more than the indent passed in,
  // here six in total.
  const std::vector<AccessorProperty> props = {Property("radius", "", "int|null")};
  EXPECT_EQ(GenerateAccessors(props, 3, {}, "  ", 80),
            (std::vector<std::string>{"  /**\n"
                                      "   * @return int|null\n"
                                      "   */\n"
                                      "  public function getRadius(): ?int\n"
                                      "  {\n"
                                      "      return $this->radius;\n"
                                      "  }",
                                      "  /**\n"
                                      "   * @param int|null $radius\n"
                                      "   */\n"
                                      "  public function setRadius(?int $radius): static\n"
                                      "  {\n"
                                      "      $this->radius = $radius;\n"
                                      "      return $this;\n"
                                      "  }"}));
  // The documented type goes when it equals the declaration.
  const std::vector<AccessorProperty> same = {Property("name", "string", "string")};
  // The second argument chooses what is made: 1 getters, 2 setters, 3 both. At 72 a setter cannot
  // declare static, so it declares self and the doc comment adds "@return $this"; at 80 the
  // declaration says static and that line is not needed.
  EXPECT_EQ(GenerateAccessors(same, 2, {}, "", 72),
            (std::vector<std::string>{"/**\n"
                                      " * @return $this\n"
                                      " */\n"
                                      "public function setName(string $name): self\n"
                                      "{\n"
                                      "    $this->name = $name;\n"
                                      "    return $this;\n"
                                      "}"}));
  // A getter returns its value, which PHP refuses under void and never.
  for (const char* type : {"void", "never"}) {
    SCOPED_TRACE(type);
    // The line break right after the parentheses in the search text proves that no return type was
    // written.
    const auto texts = GenerateAccessors({Property("x", "", type)}, 1, {}, "", 85);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("public function getX()\n"), std::string::npos) << texts[0];
  }
  // At 56 there is no hint for string, so the documented type comes back although it equals the
  // property's own declaration, and the setter has no return type at all.
  EXPECT_EQ(GenerateAccessors(same, 2, {}, "", 56),
            (std::vector<std::string>{"/**\n"
                                      " * @param string $name\n"
                                      " * @return $this\n"
                                      " */\n"
                                      "public function setName($name)\n"
                                      "{\n"
                                      "    $this->name = $name;\n"
                                      "    return $this;\n"
                                      "}"}));
}

TEST(CodeGenerationTest, WhichAccessorsAreMade) {
  AccessorProperty plain = Property("size", "int", "");
  AccessorProperty fixed = Property("id", "int", "");
  // A read-only property gets a getter but no setter.
  fixed.read_only = true;
  AccessorProperty shared = Property("count", "int", "");
  // A static property gets neither accessor, since the generated bodies go through $this.
  shared.is_static = true;
  AccessorProperty flag = Property("done", "bool", "");
  const std::vector<AccessorProperty> props = {plain, fixed, shared, flag};
  auto names = [](const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) {
      // "function " is 9 bytes long, so `at` is the start of the name, which runs up to the
      // opening parenthesis.
      const size_t at = t.find("function ") + 9;
      out.push_back(t.substr(at, t.find('(', at) - at));
    }
    return out;
  };
  // Accessors come out property by property, the getter before the setter.
  EXPECT_EQ(names(GenerateAccessors(props, 3, {}, "", 85)),
            (std::vector<std::string>{"getSize", "setSize", "getId", "isDone", "setDone"}));
  EXPECT_EQ(names(GenerateAccessors(props, 1, {}, "", 85)),
            (std::vector<std::string>{"getSize", "getId", "isDone"}));
  // An existing method counts under any letter case (the set is lower-cased).
  EXPECT_EQ(names(GenerateAccessors(props, 3, {"getsize", "isdone"}, "", 85)),
            (std::vector<std::string>{"setSize", "getId", "setDone"}));
}

// A small hierarchy in memory: class lookups and member lookups by name.
struct Hierarchy {
  // Both maps are keyed by the exact class name. A second Type call with a known name replaces
  // that class, while Method calls add to the owner's list in call order.
  std::map<std::string, SymbolPtr> classes;
  std::map<std::string, symbols::SymbolList> members;

  void Type(SymbolKind kind, const std::string& name, std::vector<std::string> extends,
            std::vector<std::string> implements) {
    Symbol s;
    s.kind = kind;
    s.fqcn = s.name = name;
    for (auto& e : extends) s.mutable_extends().push_back(e);
    for (auto& i : implements) s.mutable_implements().push_back(i);
    classes[name] = symbols::Share(std::move(s));
  }
  void Method(const std::string& owner, const std::string& name, bool is_abstract,
              std::string ret = "", bool doc = false) {
    Symbol s;
    s.kind = SymbolKind::kMethod;
    s.name = name;
    s.fqcn = owner + "::" + name;
    s.owner_fqcn = owner;
    s.is_abstract = is_abstract;
    s.is_docblock = doc;
    s.return_type = ret;
    members[owner].push_back(symbols::Share(std::move(s)));
  }
  std::vector<std::string> Missing(const std::string& cls) const {
    const auto found = CollectMissingMethods(
        cls,
        [this](std::string_view n) {
          // The map compares std::string keys, so the view has to be copied into a string before
          // the lookup. An unknown name gives a null pointer here and an empty list in the member
          // lookup below.
          auto it = classes.find(std::string(n));
          return it == classes.end() ? nullptr : it->second;
        },
        [this](std::string_view n) {
          auto it = members.find(std::string(n));
          return it == members.end() ? symbols::SymbolList{} : it->second;
        });
    std::vector<std::string> out;
    // The order of the search is kept, so the tests check the order of the results as well as
    // their names.
    for (const MissingMethod& m : found) out.push_back(m.owner + "::" + m.name);
    return out;
  }
};

TEST(CodeGenerationTest, MissingMethodsSeeEveryConcreteMethodFirst) {
  Hierarchy h;
  h.Type(SymbolKind::kInterface, "Runs", {}, {});
  // Methods of an interface are not flagged abstract here; they are owed because their owner is an
  // interface.
  h.Method("Runs", "run", false);
  h.Method("Runs", "stop", false);
  h.Type(SymbolKind::kClass, "Base", {}, {});
  h.Method("Base", "run", false);  // walked before the interface
  h.Method("Base", "size", true);
  // A method known only from a doc comment is never owed, even when it is flagged abstract.
  h.Method("Base", "magic", true, "", /*doc=*/true);
  h.Type(SymbolKind::kClass, "Child", {"Base"}, {"Runs"});
  h.Method("Child", "Size", false);
  // Base::run fulfils Runs::run, and Child::Size fulfils Base::size because method names are
  // compared without letter case. That leaves only stop.
  EXPECT_EQ(h.Missing("Child"), (std::vector<std::string>{"Runs::stop"}));
  // A concrete method of the class itself walked before an abstract one of
  // its parent, and an interface reached twice.
  h.Type(SymbolKind::kClass, "Other", {"Base"}, {"Runs", "Runs"});
  // The parent's methods come before those of interfaces, and stop is listed once although Runs is
  // named twice.
  EXPECT_EQ(h.Missing("Other"), (std::vector<std::string>{"Base::size", "Runs::stop"}));
  EXPECT_TRUE(h.Missing("Nowhere").empty());
  // A cycle of parents ends.
  h.Type(SymbolKind::kClass, "A", {"B"}, {});
  h.Type(SymbolKind::kClass, "B", {"A"}, {});
  h.Method("B", "x", true);
  // A leads to B and B back to A; B::x is still found, and only once.
  EXPECT_EQ(h.Missing("A"), (std::vector<std::string>{"B::x"}));
}

ParamInfo Param(std::string name, std::string type) {
  ParamInfo p;
  p.name = std::move(name);
  p.type = type;
  return p;
}

TEST(CodeGenerationTest, StubTexts) {
  MissingMethod m;
  m.name = "area";
  m.owner = "App\\Shape";
  // Class names in stubs get a leading backslash, so they mean the same class in whatever
  // namespace the stub is pasted. In "?App\User" it goes after the question mark.
  ParamInfo thing = Param("t", "Other\\Thing");
  ParamInfo user = Param("u", "?App\\User");
  user.has_default = true;
  ParamInfo none = Param("n", "int|null");
  none.has_default = true;  // a default whose text is not known
  ParamInfo ids = Param("ids", "int[]");
  // A type that comes from a doc comment is not declared, so this parameter is written as "$ids"
  // alone. The same holds for the return type of `make` below.
  ids.type_from_docblock = true;
  ParamInfo rest = Param("rest", "array");
  rest.by_ref = true;
  rest.variadic = true;
  m.params = {thing, user, none, ids, rest};
  m.return_type = "static";
  MissingMethod s;
  s.name = "make";
  s.is_static = true;
  s.visibility = symbols::Visibility::kProtected;
  s.return_type = "list<int>";
  s.return_type_from_doc = true;
  MissingMethod there;
  there.name = "Exists";
  // The existing names are lower-cased, so "exists" keeps the method Exists from being written
  // again.
  EXPECT_EQ(RenderMethodStubs({m, s, there}, {"exists"}, "    "),
            (std::vector<std::string>{
                "    public function area(\\Other\\Thing $t, ?\\App\\User $u = null, int|null $n = "
                "null, $ids, array &...$rest): static\n"
                "    {\n"
                "        throw new \\BadMethodCallException('Not implemented');\n"
                "    }",
                "    protected static function make()\n"
                "    {\n"
                "        throw new \\BadMethodCallException('Not implemented');\n"
                "    }"}));
}

// The generated methods inside a class of their own, at `level`.
std::string ClassWith(const std::vector<std::string>& methods) {
  // The accessors use properties that this class does not declare. Neither parsing nor linting
  // looks them up, so the code is still accepted.
  std::string out = "<?php\nnamespace App\\Model;\n\nclass Generated\n{\n    private $v;\n";
  for (const std::string& m : methods) out += m + "\n\n";
  return out + "}\n";
}

// Answers true only if the linter exits with 0. The process id in the file name keeps test
// processes that run side by side from overwriting each other's file.
bool PhpLintPasses(const std::string& code) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("codegen-lint-" + std::to_string(::getpid()) + ".php"))
                               .string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the linter reads it.
  std::ofstream(path, std::ios::binary) << code;
  const int rc = std::system(("XDEBUG_MODE=off php -l '" + path + "' >/dev/null 2>&1").c_str());
  std::filesystem::remove(path);
  return rc == 0;
}

TEST(CodeGenerationTest, GeneratedCodeParsesAtItsLevel) {
  const std::vector<std::string> types = {
      "int",          "?int",          "int|null",    "string|int",
      "bool",         "float",         "mixed",       "?mixed",
      "iterable",     "object",        "self",        "static",
      "User",         "?User",         "\\App\\User", "int[]",
      "list<int>",    "array{a: int}", "callable",    "void",
      "never",        "null",          "false",       "true",
      "int|false",    "A&B",           "(A&B)|null",  "resource",
      "class-string", "positive-int",  "$this",       "Collection<User>"};
  std::vector<AccessorProperty> props;
  // Each type is tried once as documentation and once as a declaration. The index keeps the
  // property names apart, so no accessor is defined twice in the class.
  for (size_t i = 0; i < types.size(); ++i) {
    props.push_back(Property("p" + std::to_string(i), "", types[i]));
    props.push_back(Property("q" + std::to_string(i), types[i], ""));
  }
  MissingMethod params;
  params.name = "withParams";
  ParamInfo rest = Param("rest", "");
  rest.by_ref = true;
  rest.variadic = true;
  ParamInfo opt = Param("opt", "");
  opt.has_default = true;
  // Variadic parameters exist since PHP 5.6, and neither parameter has a type, so this stub is
  // valid at the lowest level too.
  params.params = {opt, rest};
  MissingMethod nothing;
  nothing.name = "nothing";
  nothing.return_type = "void";
  nothing.is_static = true;
  // Where no php command can be run the lint step is skipped; the checks with the built-in parser
  // still apply.
  const bool php = std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") == 0;
  for (int level : {56, 70, 71, 72, 73, 74, 80, 81, 82}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::vector<std::string> methods = GenerateAccessors(props, 3, {}, "    ", level);
    // Stubs copy the declarations they implement, which parse at the level.
    std::vector<MissingMethod> stubs = {params};
    // The void return type of this stub exists only from 71 on, and stubs copy return types
    // without looking at the level.
    if (level >= 71) stubs.push_back(nothing);
    // The returned vector lives as long as the loop, so its strings can be moved out instead of
    // copied.
    for (std::string& s : RenderMethodStubs(stubs, {}, "    ")) methods.push_back(std::move(s));
    const std::string code = ClassWith(methods);
    parsecache::ParseOptions options;
    options.version = level;
    const auto parsed = test::ParseForTest(code, options);
    EXPECT_EQ(test::ErrorText(*parsed), "") << code;
    std::string reports;
    // A text may parse and still use a feature newer than the level. The scan finds those, and its
    // reports are joined so that a failure shows them together.
    for (const auto& r : workspace::ScanLanguageLevel(level, parsed->root))
      reports += std::string(r.Feature) + ": " + r.Message + "\n";
    EXPECT_EQ(reports, "") << code;
    // The linter judges by its own PHP version and knows nothing of `level`, so it is asked only
    // about the newest level of the list.
    if (level == 82 && php) {
      EXPECT_TRUE(PhpLintPasses(code)) << code;
    }
  }
}

}  // namespace
}  // namespace phpq::lsp::navigation
