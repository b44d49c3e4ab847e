/*
 * Pins down the lower-cased keys of a Symbol, its identity text, its sharing behind pointers, and
 * the version helpers that read its availability and deprecation fields. A Symbol is filled in by
 * hand, then NormalizeKeys, Share or ShareAll derives the keys, and the test reads them back.
 * FqcnKeyOf is the variant for plain texts: it writes into a caller's buffer and has to agree with
 * the interned FqcnKey. Most tests are tables of input and expected result, and the text streamed
 * after a check names the failing row.
 */
#include "symbols/symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/names.h"
#include "symbols/versions.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// The table index is the enumerator's number, so inserting or reordering a SymbolKind shifts the
// texts and fails here. The numbers 0, 14 and 17 share the text "unknown".
TEST(SymbolKindTest, Texts) {
  const char* want[] = {"unknown",     "namespace",   "class",    "interface", "trait",
                        "enum",        "enum-case",   "function", "method",    "property",
                        "class-const", "const",       "use",      "var",       "unknown",
                        "type-alias",  "class-alias", "unknown"};
  for (int v = 0; v < 18; ++v) EXPECT_EQ(String(static_cast<SymbolKind>(v)), want[v]) << v;
  EXPECT_EQ(String(Visibility::kProtected), "protected");
  EXPECT_EQ(String(Visibility::kPrivate), "private");
  // A number such as 7 still yields a usable word, "public".
  EXPECT_EQ(String(static_cast<Visibility>(7)), "public");
}

// Class, function and method names ignore case in PHP while variable and property names do not, so
// lowering stops at the '$': "App\\User::$firstName" keeps its capital N, but "App\\User::SaveAll"
// is lowered to the end.
TEST(SymbolTest, NormalizeKeys) {
  struct Case {
    std::string fqcn, key;
  } cases[] = {
      {"App\\Http\\MakeUser", "app\\http\\makeuser"},
      {"App\\User::$firstName", "app\\user::$firstName"},
      {"App\\User::SaveAll", "app\\user::saveall"},
      {"ÉCOLE\\Été", "école\\été"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Symbol s;
    s.fqcn = c.fqcn;
    s.NormalizeKeys();
    EXPECT_EQ(s.fqcn_key, c.key) << c.fqcn;
    // The free function has to match the member, or a key made from a bare text would miss the
    // Symbol carrying the same name.
    EXPECT_EQ(FqcnKey(c.fqcn), c.key) << c.fqcn;
  }
  Symbol s;
  s.kind = SymbolKind::kMethod;
  s.name = "SaveAll";
  s.namespace_name = "App\\Models";
  s.owner_fqcn = "App\\Models\\User";
  s.NormalizeKeys();
  EXPECT_EQ(s.name_lower, "saveall");
  EXPECT_EQ(s.namespace_lower, "app\\models");
  EXPECT_EQ(s.owner_fqcn_lower, "app\\models\\user");
  // Equal keys share storage.
  Symbol t = s;
  t.NormalizeKeys();
  // data() compares addresses, not characters, so equal text held in two places would fail.
  EXPECT_EQ(t.name_lower.data(), s.name_lower.data());

  Symbol top;
  // With owner_fqcn empty, NormalizeKeys leaves an owner key that was set directly instead of
  // overwriting it with an empty one.
  top.owner_fqcn_lower = "kept";
  top.NormalizeKeys();
  EXPECT_EQ(top.owner_fqcn_lower, "kept");
}

TEST(SymbolTest, FqcnKeyOfIsTheInternedKeyWithoutInterning) {
  // The names have to be ones not interned before: for a known text the count would stay the same
  // even if FqcnKeyOf did intern it.
  const std::string names[] = {
      "Fresh\\Query\\MakeUser",
      "fresh\\query\\plain",
      "FreshQuery::$firstName",
      "freshquery::$FirstName",
      "FreshQuery::SaveAll",
      "ÉCOLE\\FreshÉté",
      "Été\\ÀÉ",  // no ASCII capital: kept as it is, non-ASCII capitals too
      "Été::$Freshé",
      "$FreshGlobal",
      "$",
      "::$",
      "A::B::$FreshC::$D",
      "",
  };
  std::string buf;
  for (const std::string& name : names) {
    const size_t before = types::InternedCount();
    // The result may be a view into buf, so it is copied at once. The count is read again before
    // FqcnKey runs, because that call is the one allowed to intern.
    const std::string key(FqcnKeyOf(name, buf));
    EXPECT_EQ(types::InternedCount(), before) << name;
    EXPECT_EQ(key, FqcnKey(name)) << name;
  }
  // A text already lower is handed back as a view, without a copy.
  const std::string plain = "fresh\\query\\view";
  EXPECT_EQ(FqcnKeyOf(plain, buf).data(), plain.data());
}

// The owner part is lowered eight bytes at a time: every ASCII byte (the
// letters' neighbours among them), and a non-ASCII letter in the first
// word, at a word's edge or in the tail, give what types::LowerText gives.
TEST(SymbolTest, FqcnKeyOfLowersEachByteAsLowerTextDoes) {
  std::vector<std::string> names;
  // The leading capital gives even the one-byte prefix something to lower; a text without an ASCII
  // capital is returned unchanged and would not reach the folding. '$' is left out below since the
  // text after it keeps its case, which LowerText does not imitate.
  std::string every = "Q";
  for (int c = 1; c < 0x80; ++c) {
    if (c != '$') every += static_cast<char>(c);
  }
  names.push_back(every);
  // Lengths 1 to 24 cover texts shorter than one eight-byte word, exact multiples of it, and the
  // remainders between.
  for (size_t cut = 1; cut <= 24; ++cut) names.push_back(every.substr(0, cut));
  const std::string letters = "AbCdEfGhIjKlMnOpQrStUvWxYz\\ZyX";
  for (size_t at = 0; at <= letters.size(); ++at) {
    std::string name = letters;
    // The letter takes two bytes, so it can straddle a word: inserted at 7, its bytes land at
    // offsets 7 and 8, either side of the first edge.
    name.insert(at, "\xc3\x89");  // É
    names.push_back(name);
  }
  std::string buf;
  for (const std::string& name : names) {
    EXPECT_EQ(std::string(FqcnKeyOf(name, buf)), types::LowerText(name)) << name;
  }
}

// One buffer for all, long texts before short ones: what a reused buffer
// held before never shows in a key.
TEST(SymbolTest, FqcnKeyOfFoldsTheOwnerPartIntoAReusedBuffer) {
  // The keys are spelled out here, so a mistake common to FqcnKey and FqcnKeyOf would still show.
  struct Case {
    std::string fqcn, key;
  } cases[] = {
      {"Symfony\\Component\\HttpFoundation\\RequestStack::$Requests",
       "symfony\\component\\httpfoundation\\requeststack::$Requests"},
      {"Symfony\\Component\\HttpFoundation\\Request",
       "symfony\\component\\httpfoundation\\request"},
      {"App\\User::SaveAll", "app\\user::saveall"},
      {"A::B::$FreshC::$D", "a::b::$FreshC::$D"},
      {"ÉCOLE\\Été", "école\\été"},
      {"Été\\ÀÉ", "Été\\ÀÉ"},
      {"app\\user::$FirstName", "app\\user::$FirstName"},
      {"$Global", "$Global"},
      {"X", "x"},
      {"", ""},
  };
  std::string buf;
  for (const Case& c : cases) EXPECT_EQ(FqcnKeyOf(c.fqcn, buf), c.key) << c.fqcn;
}

// The key joins file, fqcn as written and kind text with '|', and adds the four position numbers
// only when a position is set.
TEST(SymbolTest, IdentityKey) {
  Symbol s;
  s.kind = SymbolKind::kFunction;
  s.file = "/p/a.php";
  s.fqcn = "App\\f";
  EXPECT_EQ(s.IdentityKey(), "/p/a.php|App\\f|function");
  s.pos = base::Position{1, 3, 10, 42};
  EXPECT_EQ(s.IdentityKey(), "/p/a.php|App\\f|function|1:3:10:42");
  s.NormalizeKeys();
  // Unchanged after NormalizeKeys, so the identity does not depend on whether the keys were
  // computed yet.
  EXPECT_EQ(s.IdentityKey(), "/p/a.php|App\\f|function|1:3:10:42");

  Symbol used;
  used.kind = SymbolKind::kUsedTrait;
  used.file = "f";
  used.fqcn = "T";
  used.pos = base::Position{};  // four zeros: no position
  used.NormalizeKeys();
  // NormalizeKeys clears an all-zero position, which keeps it out of the identity: the key ends
  // after the kind text.
  EXPECT_FALSE(used.pos.has_value());
  EXPECT_EQ(used.IdentityKey(), std::string("f|T|") + std::string(kUnknownKindText));
  EXPECT_EQ(IdentityKey(nullptr), "");
  EXPECT_EQ(IdentityKey(&used), used.IdentityKey());
}

TEST(SymbolTest, ShareComputesEveryKeyBeforeHandingOut) {
  Symbol s;
  s.kind = SymbolKind::kProperty;
  s.name = "$Email";
  s.fqcn = "App\\User::$Email";
  s.owner_fqcn = "App\\User";
  s.file = "/p/User.php";
  s.pos = base::Position{4, 4, 30, 45};
  // NormalizeKeys is not called first; Share has to do it, since holders of the pointer rely on
  // finished keys.
  SymbolPtr shared = Share(s);
  EXPECT_EQ(shared->fqcn_key, "app\\user::$Email");
  // name_lower is lowered throughout, '$' or not, unlike fqcn_key above, which keeps "$Email".
  EXPECT_EQ(shared->name_lower, "$email");
  EXPECT_EQ(shared->owner_fqcn_lower, "app\\user");
  EXPECT_EQ(shared->IdentityKey(), "/p/User.php|App\\User::$Email|property|4:4:30:45");
}

// A file's Symbols share one block: each pointer keeps the whole block, so
// a Symbol outlives the list and every other pointer into it.
TEST(SymbolTest, ShareAllKeysEachAndKeepsTheBlockWhileOnePointerLives) {
  std::vector<Symbol> list(3);
  for (size_t i = 0; i < list.size(); ++i) {
    list[i].kind = SymbolKind::kFunction;
    list[i].name = "Run" + std::to_string(i);
    list[i].fqcn = "App\\Run" + std::to_string(i);
    list[i].pos = base::Position{};  // four zeros: no position
  }
  // Starting with one pointer shows that ShareAll appends: 1 already there, 3 from the list and 0
  // from the empty list make 4.
  std::vector<SymbolPtr> out{Share(Symbol{})};
  ShareAll(std::move(list), out);
  ShareAll({}, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(list.empty());
  // Index 2 is the middle Symbol of the block, list[1], because out[0] is the unrelated one.
  SymbolPtr kept = out[2];
  EXPECT_EQ(out[1].use_count(), out[3].use_count());  // one count for the block
  out.clear();
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->fqcn, "App\\Run1");
  EXPECT_EQ(kept->fqcn_key, "app\\run1");
  EXPECT_EQ(kept->name_lower, "run1");
  EXPECT_FALSE(kept->pos.has_value());
}

TEST(SymbolTest, RareFieldsHaveABlockOnlyWhileOneIsSet) {
  Symbol s;
  s.set_removed_in("");
  EXPECT_FALSE(s.rare) << "an empty value makes no block";
  EXPECT_TRUE(s.removed_in().empty());
  // Asking for a mutable field creates the block even if nothing is then stored in it.
  s.mutable_mixins();
  ASSERT_TRUE(s.rare);
  EXPECT_FALSE(Share(std::move(s))->rare) << "a block left empty is dropped on sharing";

  Symbol t;
  t.set_removed_in("8.0");
  t.mutable_mixins().push_back("App\\M");
  Symbol copy = t;
  // Emptying t after the copy was taken must not reach the copy, which still reads "8.0" and
  // "App\\M".
  t.set_removed_in("");
  t.mutable_mixins().clear();
  EXPECT_EQ(copy.removed_in(), "8.0") << "a copy holds a block of its own";
  SymbolPtr shared = Share(std::move(copy));
  ASSERT_TRUE(shared->rare);
  EXPECT_EQ(shared->mixins(), std::vector<std::string>{"App\\M"});
  // The block dropped from t on sharing comes back as new to the next one.
  EXPECT_FALSE(Share(std::move(t))->rare);
  Symbol u;
  // Setting one field gives u a block, so a value left from an earlier owner would show in the two
  // fields read next.
  u.set_deprecated_in("8.1");
  EXPECT_TRUE(u.removed_in().empty());
  EXPECT_TRUE(u.mixins().empty());
}

// An owner class takes precedence over the namespace and is joined with "::". Otherwise the
// namespace is stripped of outer spaces and backslashes and joined with one backslash. A blank
// alias name gives an empty result.
TEST(SymbolTest, TypeAliasFqcn) {
  EXPECT_EQ(TypeAliasFqcn("", "\\App\\Types\\", "UserId"), "App\\Types\\@typealias:UserId");
  EXPECT_EQ(TypeAliasFqcn("", "", " UserId "), "@typealias:UserId");
  EXPECT_EQ(TypeAliasFqcn("", " \\ ", "X"), "@typealias:X");
  EXPECT_EQ(TypeAliasFqcn("App\\Repo", "App", "Row"), "App\\Repo::@typealias:Row");
  EXPECT_EQ(TypeAliasFqcn("App\\Repo", "App", "  "), "");
}

// Parts compare as numbers, so "8.1" is below "8.10" (1 < 10). Only major and minor count: "8.1.5"
// equals "8.1.0". A missing or non-numeric part reads as 0, and a number too long for an integer
// must still rank above 1.
TEST(VersionsTest, CompareVersions) {
  struct Case {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"8.1", "8.10", -1}, {" 7.4", "7.4.33", 0}, {"", "0", 0},
      {"8", "8.0", 0},     {"8.1.5", "8.1.0", 0}, {"8.2", "8.1", 1},
      {"10", "9.9", 1},    {"7.x", "7", 0},       {"99999999999999999999999", "1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments has to flip the sign, so each row also checks the opposite order.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

// The range includes since and excludes removed: with "8.0" in both roles, 8.0 is available in the
// first case and gone in the second. An empty bound does not limit.
TEST(VersionsTest, AvailableInVersion) {
  struct Case {
    std::string since, removed, version;
    bool want;
  } cases[] = {
      {"8.0", "", "7.4", false}, {"8.0", "", "8.0", true}, {"", "8.0", "8.0", false},
      {"", "8.0", "7.4", true},  {"", "", "5.6", true},    {"7.0", "8.0", "7.4", true},
  };
  for (const auto& c : cases) {
    Symbol s;
    s.since = c.since;
    s.set_removed_in(c.removed);
    EXPECT_EQ(AvailableInVersion(&s, c.version), c.want) << c.since << "/" << c.removed;
  }
  EXPECT_FALSE(AvailableInVersion(nullptr, "8.0"));
}

// Letter case, "." and doubled slashes do not matter, and ".." is resolved before matching, so
// "stubs/../x.php" has left the stub folder. A bare "stubs" or "@stubs" folder inside a project
// does not qualify.
TEST(VersionsTest, StubPaths) {
  for (auto p : {"@stubs", "@stubs/standard/basic.php", "@STUBS/Core/Core.php",
                 "/home/u/.cache/phpquenrix/@stubs/core.php", "/usr/share/phpquenrix/stubs/a.php",
                 "/usr/share/x/../phpquenrix/stubs/a.php", "./@stubs//a.php",
                 "/usr/share/PhpQuenrix/STUBS/a.php", "/caf\xC3\xA9/phpquenrix/stubs/a.php"}) {
    EXPECT_TRUE(IsStubPath(p)) << p;
  }
  for (auto p : {"", "/p/src/stubs/a.php", "/p/@stubs.php", "/p/@stubs/a.php",
                 "/usr/share/phpquenrix/stubs/../x.php", "/caf\xC3\xA9/stubs/a.php", "phpquenri"}) {
    EXPECT_FALSE(IsStubPath(p)) << p;
  }
}

// A detail that merely repeats the version adds nothing, and "-" counts as no value, letting a
// trimmed detail stand alone. An empty version gives no text even with a detail. from_stubs needs
// a version too: the "-" row in a stub file expects false.
TEST(VersionsTest, DeprecationText) {
  struct Case {
    std::string in, detail, file;
    std::string text;
    bool from_stubs;
  } cases[] = {
      {"8.1", "", "/p/a.php", "8.1", false},
      {"8.1", "use bar() instead", "@stubs/x.php", "8.1: use bar() instead", true},
      {"8.1", "8.1", "/p/a.php", "8.1", false},
      {"8.1", "-", "/p/a.php", "8.1", false},
      {"8.1", "Since 8.1 it is gone", "/p/a.php", "8.1", false},
      {"-", "", "/p/a.php", "", false},
      {"-", "  use bar()  ", "@stubs/x.php", "use bar()", false},
      {"-", "deprecated forever", "/p/a.php", "", false},
      {"", "text", "/p/a.php", "", false},
  };
  for (const auto& c : cases) {
    Symbol s;
    s.set_deprecated_in(c.in);
    s.set_deprecated_detail(c.detail);
    s.file = c.file;
    Deprecation d = DeprecationText(&s);
    EXPECT_EQ(d.text, c.text) << c.in << "/" << c.detail;
    EXPECT_EQ(d.from_stubs, c.from_stubs) << c.in << "/" << c.detail;
  }
  EXPECT_EQ(DeprecationText(nullptr).text, "");
}

// For a stub the version asked about decides, and an empty one counts as deprecated. For a symbol
// in user code the mark holds at any version, so 7.0 is true despite "8.1".
TEST(VersionsTest, DeprecatedInVersion) {
  Symbol stub;
  stub.file = "@stubs/core.php";
  stub.set_deprecated_in("8.1");
  EXPECT_FALSE(DeprecatedInVersion(&stub, "8.0"));
  EXPECT_TRUE(DeprecatedInVersion(&stub, "8.1"));
  EXPECT_TRUE(DeprecatedInVersion(&stub, ""));
  Symbol user = stub;
  user.file = "/p/a.php";
  EXPECT_TRUE(DeprecatedInVersion(&user, "7.0"));
  user.mutable_deprecated_in().clear();
  EXPECT_FALSE(DeprecatedInVersion(&user, "8.1"));
  EXPECT_FALSE(DeprecatedInVersion(nullptr, "8.1"));
}

}  // namespace
}  // namespace phpq::symbols
