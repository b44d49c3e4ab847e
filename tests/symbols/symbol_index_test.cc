/*
 * Files small hand-made sets of symbols and edges in a SymbolIndex and compares what its queries
 * answer, order included. Make and Edge build the input; Fqcns, Places and Lines turn answers into
 * strings or line numbers, so that one comparison covers content and order. Several tests fill two
 * indexes in different ways and demand equal answers from both. The tests build their own indexes,
 * but the intern tables and the memo of edge targets outlive an index, so tests about those
 * compare counts before and after or run twice. SymbolBucket and AddressMap are also driven
 * directly.
 */
#include "symbols/symbol_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "containers/compact_text.h"
#include "containers/key_text.h"
#include "symbols/address_map.h"
#include "symbols/names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// Filled by position in braces, so the order of the fields is part of every call: {kind, "C",
// "a.php", 0, {"P"}} has to pass a line to reach extends. The defaults let short calls stop after
// the file.
struct Spec {
  SymbolKind kind;
  std::string fqcn;
  std::string file;
  // 0 leaves the Symbol without a position.
  int line = 0;
  std::vector<std::string> extends = {};
  std::vector<std::string> used_traits = {};
  Visibility visibility = Visibility::kPublic;
};

// Derives the owner, name and namespace from the fqcn, so that a spec can't contradict itself.
// "App\Foo::run" becomes owner App\Foo, name run, namespace App; "App\Mail\make" becomes name make
// in App\Mail with no owner; "helper" has neither owner nor namespace.
SymbolPtr Make(const Spec& spec) {
  Symbol s;
  s.kind = spec.kind;
  s.fqcn = spec.fqcn;
  s.file = spec.file;
  if (spec.line > 0)
    s.pos = base::Position{spec.line, spec.line, spec.line * 10, spec.line * 10 + 5};
  size_t member = spec.fqcn.rfind(kMemberSeparator);
  std::string top = spec.fqcn;
  // A used trait is kept out of the member branch because its fqcn names the trait itself and not
  // something inside an owner.
  if (spec.kind != SymbolKind::kUsedTrait && member != std::string::npos) {
    s.owner_fqcn = spec.fqcn.substr(0, member);
    s.name = spec.fqcn.substr(member + kMemberSeparator.size());
    // The namespace is cut from the owner and not from the whole name, so a member lands in the
    // namespace of its class.
    top = s.owner_fqcn;
  } else {
    size_t cut = spec.fqcn.rfind('\\');
    s.name = cut == std::string::npos ? spec.fqcn : spec.fqcn.substr(cut + 1);
  }
  if (spec.kind == SymbolKind::kUsedTrait) {
    // A fixed owner, since the spec has no field for the class that uses the trait.
    s.owner_fqcn = "Owner";
  }
  size_t ns = top.rfind('\\');
  if (ns != std::string::npos) s.namespace_name = top.substr(0, ns);
  s.set_extends(spec.extends);
  s.set_used_traits(spec.used_traits);
  s.visibility = spec.visibility;
  return Share(std::move(s));
}

// Keeps the order of the list, so comparing the result checks the order too. Two symbols of one
// name in one file look alike here; tests that must tell them apart look at the position as well.
// The entries must not be null.
std::vector<std::string> Fqcns(const SymbolList& list) {
  std::vector<std::string> out;
  for (const SymbolPtr& s : list) out.push_back(s->fqcn + "@" + s->file);
  return out;
}

// T is filed under one key by up to three files while Lookup gives a single answer, the primary.
// The steps show how it is chosen: a trait use answers while it is alone, a declaration takes over
// although it comes later, and a later use does not displace it.
TEST(SymbolIndexTest, PrimaryYieldsToATopLevelKindAndIsChosenAgainOnRemoval) {
  SymbolIndex index;
  index.ReplaceFileSymbols("a.php", {Make({SymbolKind::kUsedTrait, "T", "a.php"})});
  EXPECT_EQ(index.Lookup("t")->kind, SymbolKind::kUsedTrait);
  index.ReplaceFileSymbols("b.php", {Make({SymbolKind::kTrait, "T", "b.php"})});
  EXPECT_EQ(index.Lookup("t")->kind, SymbolKind::kTrait);
  index.ReplaceFileSymbols("c.php", {Make({SymbolKind::kUsedTrait, "T", "c.php"})});
  EXPECT_EQ(index.Lookup("T")->file, "b.php");
  // With the declaration gone, the uses in a.php and c.php are left, and the one filed first
  // becomes the primary again.
  index.RemoveFileSymbols("b.php");
  EXPECT_EQ(index.Lookup("T")->file, "a.php");
  index.RemoveFileSymbols("a.php");
  index.RemoveFileSymbols("c.php");
  EXPECT_EQ(index.Lookup("T"), nullptr);
  // Removing the last file must also bring the count back to zero, not just empty the key.
  EXPECT_EQ(index.Len(), 0u);
}

TEST(SymbolIndexTest, LookupAllOrdersByPathThenPositionThenKind) {
  SymbolIndex index;
  index.AddSymbols({Make({SymbolKind::kClass, "App\\Foo", "z.php", 1}),
                    Make({SymbolKind::kClass, "App\\Foo", "A.php", 9})});
  // Lookup answers with the symbol filed first, z.php, while LookupAll sorts A.php ahead of it.
  // The primary does not follow the order of the list.
  EXPECT_EQ(index.Lookup("app\\foo")->file, "z.php");
  EXPECT_EQ(Fqcns(index.LookupAll("App\\FOO")),
            (std::vector<std::string>{"App\\Foo@A.php", "App\\Foo@z.php"}));
  index.AddSymbols({Make({SymbolKind::kInterface, "App\\Foo", "a.php", 3}),
                    Make({SymbolKind::kClass, "App\\Foo", "a.php", 2}),
                    Make({SymbolKind::kClass, "App\\Foo", "b.php"})});
  EXPECT_EQ(Fqcns(index.LookupAll("App\\Foo")),
            (std::vector<std::string>{"App\\Foo@a.php", "App\\Foo@a.php", "App\\Foo@A.php",
                                      "App\\Foo@b.php", "App\\Foo@z.php"}));
  EXPECT_EQ(index.LookupAll("App\\Foo")[0]->pos->StartLine, 2);
}

TEST(SymbolIndexTest, ConstantsAnswerOnlyTheirOwnSpelling) {
  // Either order of arrival: the primary of the folded key must not decide.
  for (bool const_first : {true, false}) {
    SymbolIndex index;
    SymbolPtr fn = Make({SymbolKind::kFunction, "force_ssl_admin", "functions.php", 5});
    SymbolPtr constant = Make({SymbolKind::kConst, "FORCE_SSL_ADMIN", "load.php", 2});
    SymbolPtr ns_const = Make({SymbolKind::kConst, "App\\Version", "app.php", 1});
    SymbolPtr cls = Make({SymbolKind::kClass, "App\\VERSION", "cls.php", 1});
    // The class App\VERSION is added in the second order alone, so the two passes also differ in
    // whether the folded key of the constant App\Version has something besides the constant.
    if (const_first) {
      index.AddSymbols({constant, ns_const, fn});
    } else {
      index.AddSymbols({fn, cls, ns_const, constant});
    }
    SCOPED_TRACE(const_first);
    struct Case {
      std::string name;
      SymbolPtr want;
    };
    // A constant needs its own name spelled exactly, while its namespace folds: "APP\Version"
    // finds App\Version, and "App\VERSION" does not. An exact constant wins over a function or
    // class under the same folded key, and any other spelling goes to that function or class, or
    // to nothing when there is none.
    for (const Case& c : std::vector<Case>{
             {"force_ssl_admin", fn},
             {"Force_Ssl_Admin", fn},
             {"FORCE_SSL_ADMIN", constant},
             {"APP\\Version", ns_const},
             {"app\\version", const_first ? nullptr : cls},
             {"App\\VERSION", const_first ? nullptr : cls},
         }) {
      // SymbolPtrs are compared by address, so the answer must be the very Symbol that was filed.
      EXPECT_EQ(index.Lookup(c.name), c.want) << c.name;
    }
    // The list follows the same rule: the constant is left out for the function's spelling. Its
    // own spelling brings both, sorted by path, functions.php before load.php.
    EXPECT_EQ(Fqcns(index.LookupAll("force_ssl_admin")),
              (std::vector<std::string>{"force_ssl_admin@functions.php"}));
    EXPECT_EQ(
        Fqcns(index.LookupAll("FORCE_SSL_ADMIN")),
        (std::vector<std::string>{"force_ssl_admin@functions.php", "FORCE_SSL_ADMIN@load.php"}));
    // Classes and members never resolve to a constant.
    EXPECT_TRUE(index.Ancestors("FORCE_SSL_ADMIN").empty());
  }
  // A constant alone under its key: the folded spelling must answer null and not fall back on the
  // primary.
  SymbolIndex index;
  index.ReplaceFileSymbols("load.php", {Make({SymbolKind::kConst, "FOO", "load.php", 2})});
  EXPECT_NE(index.Lookup("FOO"), nullptr);
  EXPECT_EQ(index.Lookup("foo"), nullptr);
  index.RemoveFileSymbols("load.php");
  EXPECT_EQ(index.Lookup("FOO"), nullptr);
  EXPECT_TRUE(index.LookupAll("FOO").empty());
}

TEST(SymbolIndexTest, BucketKeepsOrderThroughHolesAndCompaction) {
  SymbolBucket bucket;
  // Sized up front, because the bucket is handed addresses of the elements, and growing the vector
  // would move them.
  std::vector<IndexedSymbol> made(10);
  for (int i = 0; i < 10; ++i) {
    made[i] = {static_cast<uint64_t>(i),
               Make({SymbolKind::kClass, "C" + std::to_string(i), "a.php"})};
    bucket.emplace(&made[i]);
  }
  bucket.emplace(&made[9]);  // the same number again: ignored
  // Takes out six of the ten, at the front and in the middle, and 42, which was never there and
  // must change nothing. 1, 4, 8 and 9 stay, in their old order and with their old numbers.
  for (int i : {0, 2, 3, 5, 6, 7, 42}) bucket.erase(i);
  std::vector<std::string> left;
  for (const auto& [seq, s] : bucket) left.push_back(std::to_string(seq) + s->fqcn);
  EXPECT_EQ(left, (std::vector<std::string>{"1C1", "4C4", "8C8", "9C9"}));
  EXPECT_EQ(bucket.size(), 4u);
  // Emptying a bucket that already has holes: iteration must find nothing at all, so begin has to
  // pass over any hole and equal end.
  for (int i : {1, 4, 8, 9}) bucket.erase(i);
  EXPECT_TRUE(bucket.empty());
  EXPECT_EQ(bucket.begin(), bucket.end());
}

// Filing a file again with equal symbols keeps the index's version (and the
// symbols filed first); another symbol, a new file or a removal raises it.
TEST(SymbolIndexTest, VersionMovesOnlyWhenAFilesSymbolsChange) {
  SymbolIndex index;
  index.ReplaceFileSymbols("a.php", {Make({SymbolKind::kClass, "A", "a.php", 2})});
  // Holding the first Symbol lets the next lookup be checked for identity; an equal copy put in
  // its place would fail.
  const SymbolPtr first = index.Lookup("A");
  const uint64_t filed = index.SymbolsGeneration();
  index.ReplaceFileSymbols("a.php", {Make({SymbolKind::kClass, "A", "a.php", 2})});
  EXPECT_EQ(index.SymbolsGeneration(), filed);
  EXPECT_EQ(index.Lookup("A"), first);
  index.ReplaceFileSymbols("a.php", {Make({SymbolKind::kClass, "A", "a.php", 3})});
  EXPECT_GT(index.SymbolsGeneration(), filed);
  EXPECT_EQ(index.Lookup("A")->pos->StartLine, 3);
  uint64_t now = index.SymbolsGeneration();
  // A file without symbols is still a new file, so the first filing raises the version. The second
  // finds the same empty list and leaves it.
  index.ReplaceFileSymbols("b.php", {});
  EXPECT_GT(index.SymbolsGeneration(), now);
  now = index.SymbolsGeneration();
  index.ReplaceFileSymbols("b.php", {});
  EXPECT_EQ(index.SymbolsGeneration(), now);
  index.RemoveFileSymbols("a.php");
  EXPECT_GT(index.SymbolsGeneration(), now);
  EXPECT_EQ(index.Lookup("A"), nullptr);
}

TEST(SymbolIndexTest, ARepeatedParentFilesTheSubtypeOnce) {
  SymbolIndex index;
  Symbol s;
  s.kind = SymbolKind::kClass;
  s.fqcn = s.name = "C";
  s.file = "c.php";
  // Built by hand because Spec has no field for interfaces. "I" and "i" fold to one key, so the
  // class names the same parent twice.
  s.set_implements(std::vector<std::string>{"I", "i"});
  index.ReplaceFileSymbols("c.php", {Share(std::move(s))});
  EXPECT_EQ(index.DirectSubtypes("I").size(), 1u);
  // One removal must clear the parent's list. An entry filed twice and taken out once would leave
  // C behind.
  index.RemoveFileSymbols("c.php");
  EXPECT_TRUE(index.DirectSubtypes("I").empty());
}

TEST(SymbolIndexTest, Searches) {
  SymbolIndex index;
  index.AddSymbols({Make({SymbolKind::kEnum, "App\\Models\\Mode", "a.php"}),
                    Make({SymbolKind::kClass, "App\\Models\\Model", "a.php"}),
                    Make({SymbolKind::kFunction, "App\\Mail\\Out\\make", "b.php"}),
                    Make({SymbolKind::kMethod, "App\\Models\\Model::mod", "a.php"}),
                    Make({SymbolKind::kClass, "Other\\Monster", "c.php"})});
  // The enum App\Models\Mode is not answered by its short name, while the class Model is, whatever
  // the case of the letters.
  EXPECT_EQ(index.LookupByShortName("MODE"), nullptr);
  EXPECT_EQ(index.LookupByShortName("model")->fqcn, "App\\Models\\Model");
  // The space in front is ignored and case does not matter. The method mod also begins with "mo"
  // but is a member, and the search lists none of those.
  EXPECT_EQ(Fqcns(index.SearchByPrefix(" Mo")),
            (std::vector<std::string>{"App\\Models\\Mode@a.php", "App\\Models\\Model@a.php",
                                      "Other\\Monster@c.php"}));
  // A prefix that is nothing but space asks for nothing; it does not match everything.
  EXPECT_TRUE(index.SearchByPrefix(" ").empty());
  // Backslashes around the namespace are dropped. "model" is longer than Mode, so the enum falls
  // out.
  EXPECT_EQ(Fqcns(index.SearchInNamespace("\\App\\Models\\", "model")),
            (std::vector<std::string>{"App\\Models\\Model@a.php"}));
  // Mail is listed although no symbol sits directly in App\Mail: App\Mail\Out\make is enough. Each
  // answer is the one segment below the namespace asked about, and an empty namespace asks for the
  // topmost segments.
  EXPECT_EQ(index.ChildNamespaces("App", "m"), (std::vector<std::string>{"Mail", "Models"}));
  EXPECT_EQ(index.ChildNamespaces("", ""), (std::vector<std::string>{"App", "Other"}));
}

// C uses T, T uses U, and U uses both T and C. The walk has to remember what it has visited or it
// would not end. C::own hides T::own, since the nearer member of a name wins, so "own" appears
// once.
TEST(SymbolIndexTest, MembersWithTraitsEndsOnACycle) {
  SymbolIndex index;
  index.AddSymbols({Make({SymbolKind::kClass, "C", "a.php", 0, {}, {"T"}}),
                    Make({SymbolKind::kMethod, "C::own", "a.php"}),
                    Make({SymbolKind::kTrait, "T", "a.php", 0, {}, {"U"}}),
                    Make({SymbolKind::kMethod, "T::own", "a.php"}),
                    Make({SymbolKind::kMethod, "T::fromT", "a.php"}),
                    Make({SymbolKind::kTrait, "U", "a.php", 0, {}, {"T", "C"}}),
                    Make({SymbolKind::kMethod, "U::fromU", "a.php"})});
  EXPECT_EQ(Fqcns(index.MembersWithTraits("c")),
            (std::vector<std::string>{"C::own@a.php", "T::fromT@a.php", "U::fromU@a.php"}));
}

// `use World, Hello { Hello::hi insteadof World; World::hi as worldHi;
// hi as protected; }`: Hello's hi wins though World comes first, World's
// stays reachable under its alias.
TEST(SymbolIndexTest, MembersWithTraitsFollowInsteadofAndAliases) {
  // A copy of the Symbol, so that the trait rules can be added before it is shared.
  Symbol cls = *Make({SymbolKind::kClass, "C", "a.php", 0, {}, {"World", "Hello"}});
  cls.mutable_trait_precedences().push_back(TraitPrecedence{"Hello", "hi", {"World"}});
  cls.mutable_trait_aliases().push_back(TraitAlias{"World", "hi", "worldHi"});
  // With neither a trait nor a new name, this rule adds no entry; hi is still listed once.
  cls.mutable_trait_aliases().push_back(TraitAlias{"", "hi", ""});
  // An alias for a method that neither trait has must not bring a member "gone" into the list.
  cls.mutable_trait_aliases().push_back(TraitAlias{"", "absent", "gone"});
  SymbolIndex index;
  index.AddSymbols({Share(std::move(cls)), Make({SymbolKind::kTrait, "World", "w.php"}),
                    Make({SymbolKind::kMethod, "World::hi", "w.php"}),
                    Make({SymbolKind::kTrait, "Hello", "h.php"}),
                    Make({SymbolKind::kMethod, "Hello::hi", "h.php"})});
  std::vector<std::string> got;
  // Name and fqcn are printed together because an alias changes the first and keeps the second:
  // worldHi still points at World::hi.
  for (const SymbolPtr& m : index.MembersWithTraits("C")) got.push_back(m->name + "=" + m->fqcn);
  EXPECT_EQ(got, (std::vector<std::string>{"hi=Hello::hi", "worldHi=World::hi"}));
}

TEST(SymbolIndexTest, AncestorsStopAtACycleBackToTheStart) {
  SymbolIndex index;
  index.AddSymbols({Make({SymbolKind::kClass, "A", "a.php", 0, {"B"}}),
                    Make({SymbolKind::kClass, "B", "a.php", 0, {"A"}})});
  // A is reached again through B but is not listed as its own ancestor.
  EXPECT_EQ(Fqcns(index.Ancestors("A")), std::vector<std::string>{"B@a.php"});
}

TEST(SymbolIndexTest, MethodAnswersFollowArrivingParentsAndSubclasses) {
  SymbolIndex index;
  index.ReplaceFileSymbols("c.php", {Make({SymbolKind::kClass, "C", "c.php", 0, {"P"}}),
                                     Make({SymbolKind::kMethod, "C::m", "c.php"})});
  // The child is filed before its parent. Asking now matters: the index keeps method answers, and
  // this "none" must not survive the arrival of P.
  EXPECT_EQ(index.InheritedMethod("C::m"), nullptr);
  index.ReplaceFileSymbols("p.php", {Make({SymbolKind::kClass, "P", "p.php"}),
                                     Make({SymbolKind::kMethod, "P::m", "p.php"})});
  ASSERT_NE(index.InheritedMethod("C::m"), nullptr);
  EXPECT_EQ(index.InheritedMethod("c::M")->fqcn, "P::m");

  EXPECT_EQ(Fqcns(index.OverridingMethods("P::m")), std::vector<std::string>{"C::m@c.php"});
  // D extends C and not P, so it is found through the chain of subclasses. P::m had already been
  // asked about, and the earlier answer has to give way.
  index.AddSymbols({Make({SymbolKind::kClass, "D", "d.php", 0, {"C"}}),
                    Make({SymbolKind::kMethod, "D::m", "d.php"})});
  EXPECT_EQ(Fqcns(index.OverridingMethods("P::m")),
            (std::vector<std::string>{"C::m@c.php", "D::m@d.php"}));
  // The parent leaves while its subclasses stay, so the inherited method must go with it.
  index.RemoveFileSymbols("p.php");
  EXPECT_EQ(index.InheritedMethod("C::m"), nullptr);

  // A private method is not overridden by one of the same name in a subclass, and this is asked
  // from both ends: Q::hidden has no overriding methods, and R::hidden inherits from none.
  index.AddSymbols(
      {Make({SymbolKind::kClass, "Q", "q.php"}),
       Make({SymbolKind::kMethod, "Q::hidden", "q.php", 0, {}, {}, Visibility::kPrivate}),
       Make({SymbolKind::kClass, "R", "r.php", 0, {"Q"}}),
       Make({SymbolKind::kMethod, "R::hidden", "r.php"})});
  EXPECT_TRUE(index.OverridingMethods("Q::hidden").empty());
  EXPECT_EQ(index.InheritedMethod("R::hidden"), nullptr);
}

TEST(SymbolIndexTest, FileHashCoversEveryField) {
  SymbolIndex index;
  // Builds the same function each time with a free choice of return type, so any difference
  // between two filings lies in that one field.
  auto with_return = [](const std::string& type) {
    Symbol s;
    s.kind = SymbolKind::kFunction;
    s.fqcn = s.name = "f";
    s.file = "f.php";
    s.return_type = type;
    return Share(std::move(s));
  };
  index.ReplaceFileSymbols("f.php", {with_return("int")});
  SymbolPtr first = index.Lookup("f");
  index.ReplaceFileSymbols("f.php", {with_return("int")});
  EXPECT_EQ(index.Lookup("f"), first) << "same Symbols: nothing replaced";
  index.ReplaceFileSymbols("f.php", {with_return("string")});
  EXPECT_EQ(index.Lookup("f")->return_type, "string");

  // A batch files a new file without a hash; filing it again compares the
  // filed Symbols all the same, whichever way each filing comes in.
  for (bool single_second : {true, false}) {
    // Removed first so that the batch meets the file as a new one, on the second pass too, when
    // the pass before has left it filed.
    index.RemoveFileSymbols("f.php");
    index.ReplaceFileSymbolsBatch({{"f.php", {with_return("int")}}});
    first = index.Lookup("f");
    if (single_second) {
      index.ReplaceFileSymbols("f.php", {with_return("int")});
    } else {
      index.ReplaceFileSymbolsBatch({{"f.php", {with_return("int")}}});
    }
    EXPECT_EQ(index.Lookup("f"), first) << "same Symbols after a batch: nothing replaced";
    // The opposite check: a batch with a changed Symbol must get past the comparison and replace
    // it.
    index.ReplaceFileSymbolsBatch({{"f.php", {with_return("float")}}});
    EXPECT_EQ(index.Lookup("f")->return_type, "float");
  }

  // A file without Symbols keeps its hash.
  index.ReplaceFileSymbols("e.php", {});
  index.RemoveFileSymbols("e.php");
  EXPECT_FALSE(index.HasFile("e.php"));
}

TEST(SymbolIndexTest, RemovalLeavesOtherFilesIntact) {
  SymbolIndex index;
  index.ReplaceFileSymbols("a.php", {Make({SymbolKind::kClass, "N\\A", "a.php", 0, {"N\\Base"}}),
                                     Make({SymbolKind::kMethod, "N\\A::m", "a.php"})});
  index.ReplaceFileSymbols("b.php", {Make({SymbolKind::kClass, "N\\B", "b.php", 0, {"N\\Base"}}),
                                     Make({SymbolKind::kMethod, "N\\B::m", "b.php"})});
  // Two classes and two methods, because members are listed in the namespace of their class. The
  // list is taken before the removal and read after it.
  SymbolList held = index.SymbolsInNamespace("n");
  index.RemoveFileSymbols("a.php");
  EXPECT_EQ(held.size(), 4u) << "a handed-out list never changes";
  EXPECT_EQ(Fqcns(index.SymbolsInNamespace("N")),
            (std::vector<std::string>{"N\\B@b.php", "N\\B::m@b.php"}));
  // Both classes have the parent N\Base, which is never declared itself. Its key keeps the subtype
  // from the other file.
  EXPECT_EQ(Fqcns(index.DirectSubtypes("n\\base")), std::vector<std::string>{"N\\B@b.php"});
  EXPECT_EQ(Fqcns(index.All()), (std::vector<std::string>{"N\\B@b.php", "N\\B::m@b.php"}));
  EXPECT_TRUE(index.MembersOf("N\\A").empty());
  EXPECT_EQ(index.TopLevelByNamespaceAndName("n", "a").size(), 0u);
}

// Leaves the file empty, since filing an edge sets it. A line that is different for each edge of a
// file serves as its label in the checks.
RefEdge Edge(const std::string& target, RefKind kind, int line = 1) {
  RefEdge e;
  e.target_fqcn = target;
  e.kind = kind;
  e.pos = base::Position{line, line, line * 10, line * 10 + 3};
  return e;
}

TEST(SymbolIndexEdgesTest, CountsFollowTheFiledEdges) {
  SymbolIndex index;
  std::vector<RefEdge> edges = {Edge("App\\Foo", RefKind::kInstantiates),
                                Edge("App\\Foo", RefKind::kTypeRef, 2),
                                Edge("", RefKind::kTypeRef)};
  index.SetFileEdges("a.php", edges);
  // The second filing replaces the first; adding to it would give counts of 2 below.
  index.SetFileEdges("a.php", edges);
  EXPECT_EQ(index.UsageCountsOf("app\\FOO").instantiations, 1);
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").type_refs, 1);
  EXPECT_EQ(index.EdgesOfFile("a.php").size(), 2u) << "an edge without target is not filed";
  EXPECT_EQ(index.EdgesOfFile("a.php")[0].file, "a.php");

  // A table of counts from elsewhere, under the folded key. It is added to the index's own: 1
  // filed plus 5 gives 6, and 5 is left when the file goes.
  auto external = std::make_shared<CountTable>();
  (*external)["app\\foo"].instantiations = 5;
  index.SetExternalCounts2(external);
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").instantiations, 6);
  index.RemoveFileEdges("a.php");
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").instantiations, 5);
  // The snapshot covers the filed edges alone, so the external 5 does not appear in it.
  EXPECT_TRUE(index.SnapshotUsageCounts().empty());
  EXPECT_TRUE(index.EdgesTo("App\\Foo").empty());
}

// Positions an edge holds itself and those its file's list keeps apart
// come back alike, through every way out, and after a retargeting.
TEST(SymbolIndexEdgesTest, LongAndManyLinePositionsComeBackWhole) {
  SymbolIndex index;
  std::vector<RefEdge> edges = {
      Edge("App\\Foo", RefKind::kInstantiates, 3), Edge("App\\Foo", RefKind::kTypeRef, 4),
      Edge("bar", RefKind::kFunctionCall, 5), Edge("App\\Foo", RefKind::kTypeRef, 6)};
  edges[1].pos = base::Position{4, 90, 40, 2000};        // many lines
  edges[2].pos = base::Position{5, 5, 50, 50 + 300000};  // a long range
  edges[3].pos.reset();
  index.SetFileEdges("a.php", edges);
  // The expected edges are the filed ones plus the two fields that filing fills in. Lowering the
  // whole target gives the right key here because none of these targets has a $ name, whose case
  // would be kept.
  std::vector<RefEdge> want = edges;
  for (RefEdge& e : want) {
    e.file = "a.php";
    e.target_fqcn_lower = base::AsciiLowerText(e.target_fqcn);
  }
  EXPECT_EQ(index.EdgesOfFile("a.php"), want);
  EXPECT_EQ(index.SnapshotEdgesByFile().at("a.php"), want);
  const auto interned = index.InternedEdgesByFile();
  ASSERT_EQ(interned.at("a.php").size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(interned.at("a.php")[i].pos, want[i].pos) << i;
    EXPECT_EQ(interned.at("a.php")[i].kind, want[i].kind) << i;
  }
  EXPECT_EQ(index.EdgesTo("bar"), std::vector<RefEdge>{want[2]});

  // A change names the edge by its place in the file, then the old and the new target. Edge 1 is
  // the one with the position of many lines, so the position has to move along with it.
  index.RetargetFileEdges("a.php", {{1, "App\\Foo", "bar"}});
  want[1].target_fqcn = want[1].target_fqcn_lower = "bar";
  // The moved edge comes before the one that was already under bar, since edges of a file keep
  // their place in the file and not the order in which they reached a key.
  EXPECT_EQ(index.EdgesTo("bar"), (std::vector<RefEdge>{want[1], want[2]}));
  EXPECT_EQ(index.UsageCountsOf("bar").type_refs, 1);
}

// "target@file:line" of each edge, in the order given.
std::vector<std::string> Places(const std::vector<RefEdge>& edges) {
  std::vector<std::string> out;
  for (const RefEdge& e : edges) {
    out.push_back(e.target_fqcn + "@" + e.file + ":" +
                  std::to_string(e.pos ? e.pos->StartLine : 0));
  }
  return out;
}

TEST(SymbolIndexEdgesTest, EdgesKeepTheirOrderAcrossFilesSpellingsAndRefiling) {
  SymbolIndex index;
  index.SetFileEdgesBatch({
      {"b.php",
       {Edge("App\\Foo", RefKind::kTypeRef, 1), Edge("bar", RefKind::kFunctionCall, 2),
        Edge("APP\\FOO", RefKind::kInstantiates, 3), Edge("bar", RefKind::kFunctionCall, 4)}},
      {"a.php", {Edge("app\\foo", RefKind::kExtends, 7)}},
  });
  // By file in the order files were first filed, then in filing order; each
  // edge keeps its target as written.
  EXPECT_EQ(Places(index.EdgesTo("App\\Foo")),
            (std::vector<std::string>{"App\\Foo@b.php:1", "APP\\FOO@b.php:3", "app\\foo@a.php:7"}));
  EXPECT_EQ(Places(index.EdgesOfFile("b.php")),
            (std::vector<std::string>{"App\\Foo@b.php:1", "bar@b.php:2", "APP\\FOO@b.php:3",
                                      "bar@b.php:4"}));
  // Entry 1 is the edge written as APP\FOO: the text stays as written, the key beside it is
  // folded.
  EXPECT_EQ(index.EdgesTo("App\\Foo")[1].target_fqcn_lower, "app\\foo");
  EXPECT_EQ(index.EdgeCount(), 5u);
  std::set<std::string> callers;
  index.FilesCallingFunctions({"bar"}, callers);
  EXPECT_EQ(callers, (std::set<std::string>{"b.php"}));

  // Filing b.php again replaces its edges; a.php keeps its place.
  index.SetFileEdges("b.php", {Edge("App\\Foo", RefKind::kTypeRef, 9)});
  EXPECT_EQ(Places(index.EdgesTo("app\\foo")),
            (std::vector<std::string>{"App\\Foo@b.php:9", "app\\foo@a.php:7"}));
  EXPECT_TRUE(index.EdgesTo("bar").empty());
  EXPECT_EQ(index.UsageCountsOf("bar").function_calls, 0);
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").type_refs, 1);
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").extends, 1);
  EXPECT_EQ(index.UsageCountsOf("App\\Foo").instantiations, 0);
  // The edges to bar are gone, and so is its key: a name whose counts fall to zero is not left in
  // the snapshot as a row of zeros.
  auto counts = index.SnapshotUsageCounts();
  EXPECT_EQ(counts.size(), 1u);
  EXPECT_TRUE(counts.contains("app\\foo"));
  EXPECT_EQ(index.SnapshotEdgesByFile().size(), 2u);
  // Clearing must leave an index that can be filled again, not just one that answers nothing, so a
  // new file is filed right after.
  index.Clear();
  EXPECT_EQ(index.EdgeCount(), 0u);
  EXPECT_TRUE(index.EdgesTo("App\\Foo").empty());
  index.SetFileEdges("c.php", {Edge("Baz", RefKind::kTypeRef, 1)});
  EXPECT_EQ(Places(index.EdgesTo("baz")), (std::vector<std::string>{"Baz@c.php:1"}));
}

// Edge targets are made ready through a memo each thread keeps from batch to
// batch and index to index, and starts again when it grows large: every
// spelling still files under its own text and the common key.
TEST(SymbolIndexEdgesTest, TargetsAnswerAlikeThroughTheThreadsMemo) {
  // The second round asks for the same targets through a new index, on a thread that has met them
  // before.
  for (int round = 0; round < 2; ++round) {
    SymbolIndex index;
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i);
      // Two spellings of one name per file, 20000 texts in all. They must share a key without one
      // taking over the text of the other.
      index.SetFileEdges("f" + n + ".php", {Edge("App\\T" + n, RefKind::kTypeRef, 1),
                                            Edge("APP\\t" + n, RefKind::kInstantiates, 2)});
    }
    for (int i : {0, 4095, 8191, 8192, 9999}) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(Places(index.EdgesTo("app\\T" + n)),
                (std::vector<std::string>{"App\\T" + n + "@f" + n + ".php:1",
                                          "APP\\t" + n + "@f" + n + ".php:2"}));
      EXPECT_EQ(index.EdgesTo("App\\T" + n)[1].target_fqcn_lower, "app\\t" + n);
    }
    EXPECT_EQ(index.EdgeCount(), 20000u);
  }
}

// The first half of the pair is the target as written, the second its key. Making the pair again
// from the text already interned must give the same result as making it from a plain string, with
// and without a class, a member or a $ name.
TEST(SymbolIndexEdgesTest, AnInternedTargetHasTheKeyOfEdgeTarget) {
  for (const std::string target : {"App\\Models\\User", "app\\models\\user", "App\\M::$Name",
                                   "App\\M::Run", "$GlobalVar", "strlen", "X"}) {
    const auto made = SymbolIndex::EdgeTarget(target);
    EXPECT_EQ(made.first, target);
    EXPECT_EQ(made.second, FqcnKey(target)) << target;
    EXPECT_EQ(SymbolIndex::InternedEdgeTarget(made.first), made) << target;
  }
}

TEST(AddressMapTest, NumbersTextsByAddressThroughGrowthReserveAndClear) {
  // The map goes by the address of the characters, so the strings are sized and filled before the
  // first one is used as a key and stay untouched from then on.
  std::vector<std::string> texts(500);
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = "t" + std::to_string(i);
  AddressMap<uint32_t> map;
  for (int round = 0; round < 3; ++round) {
    // Room made in a new map, none needed, and more room with keys in.
    if (round == 1) {
      map = AddressMap<uint32_t>();
      // The three rounds take different ways to their room: round 0 grows from nothing, round 1
      // reserves for all 500 in a new map, and round 2 reuses a cleared map and asks for 2000
      // halfway, with 250 keys already in it.
      map.Reserve(texts.size());
    }
    if (round == 2) map.Reserve(3);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (round == 2 && i == texts.size() / 2) map.Reserve(4 * texts.size());
      // number refers to the value inside the map, so the assignment below stores it. The later
      // pass finds it there.
      auto [number, fresh] = map.TryEmplace(texts[i].data());
      EXPECT_TRUE(fresh);
      // Adding the round makes a value left over from the round before show up as wrong.
      number = static_cast<uint32_t>(i + round);
    }
    EXPECT_EQ(map.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      auto [number, fresh] = map.TryEmplace(texts[i].data());
      EXPECT_FALSE(fresh);
      EXPECT_EQ(number, i + round);
    }
    // An equal text elsewhere is another key.
    const std::string copy = texts[0];
    // This adds a 501st key, which clear() removes while the copy is still alive.
    EXPECT_TRUE(map.TryEmplace(copy.data()).second);
    map.Clear();
    EXPECT_EQ(map.size(), 0u);
  }
}

// Retargeting edges in place answers as filing the file again with them
// changed: edges, counts, the files of each key.
TEST(SymbolIndexEdgesTest, RetargetingAnswersAsFilingAgain) {
  std::vector<RefEdge> a = {
      Edge("App\\f", RefKind::kFunctionCall, 1), Edge("App\\C", RefKind::kTypeRef, 2),
      Edge("App\\f", RefKind::kFunctionCall, 3), Edge("App\\g", RefKind::kFunctionCall, 4)};
  std::vector<RefEdge> b = {Edge("f", RefKind::kFunctionCall, 5),
                            Edge("App\\f", RefKind::kFunctionCall, 6)};
  SymbolIndex retargeted, refiled;
  retargeted.SetFileEdgesBatch({{"a.php", a}, {"b.php", b}});
  // Edge 0 and 2 leave App\f for f, edge 3 App\g for f; the change for
  // edge 1 names a target it does not have and is left out.
  retargeted.RetargetFileEdges(
      "a.php", {{0, "App\\f", "f"}, {1, "App\\f", "f"}, {2, "App\\f", "F"}, {3, "App\\g", "f"}});
  // c.php was never filed, so the call must change nothing, neither adding a file nor failing.
  retargeted.RetargetFileEdges("c.php", {{0, "x", "y"}});
  // The same changes made by hand on the input. Edge 1 stays as it is, because its change was to
  // be refused.
  a[0].target_fqcn = "f";
  a[2].target_fqcn = "F";
  a[3].target_fqcn = "f";
  refiled.SetFileEdgesBatch({{"a.php", a}, {"b.php", b}});
  for (const char* target : {"f", "App\\f", "App\\g", "App\\C"}) {
    EXPECT_EQ(Places(retargeted.EdgesTo(target)), Places(refiled.EdgesTo(target))) << target;
    EXPECT_EQ(retargeted.UsageCountsOf(target), refiled.UsageCountsOf(target)) << target;
  }
  // The edge of b.php was under f before the three of a.php arrived, yet it comes last. The order
  // goes by file and by place in the file, however an edge got its target.
  EXPECT_EQ(Places(retargeted.EdgesTo("f")),
            (std::vector<std::string>{"f@a.php:1", "F@a.php:3", "f@a.php:4", "f@b.php:5"}));
  EXPECT_EQ(retargeted.SnapshotUsageCounts(), refiled.SnapshotUsageCounts());
  EXPECT_EQ(retargeted.SnapshotEdgesByFile(), refiled.SnapshotEdgesByFile());
  EXPECT_EQ(retargeted.EdgeCount(), refiled.EdgeCount());
  std::set<std::string> callers;
  retargeted.FilesCallingFunctions({"g"}, callers);
  EXPECT_TRUE(callers.empty()) << "a.php calls App\\g no more";
}

// A save writes edges encoded ahead only while the generation is the one
// their last filing made: every change of the edges moves it on, and only
// a change does.
TEST(SymbolIndexEdgesTest, EveryChangeOfTheEdgesMovesTheGenerationOn) {
  SymbolIndex index;
  // For an index without edges the two agree. The first filing makes the empty generation nullopt,
  // and Clear brings it back at the new number.
  ASSERT_EQ(index.EmptyEdgeGeneration(), index.EdgeGeneration());
  uint64_t last = index.EdgeGeneration();
  // Remembers the new generation after checking it, so each later step is measured against the one
  // before.
  const auto moved = [&](const char* change) {
    const uint64_t now = index.EdgeGeneration();
    EXPECT_GT(now, last) << change;
    last = now;
  };
  const auto kept = [&](const char* change) { EXPECT_EQ(index.EdgeGeneration(), last) << change; };
  std::vector<FileEdges> batch = {{"a.php", {Edge("App\\f", RefKind::kFunctionCall, 1)}},
                                  {"b.php", {Edge("App\\C", RefKind::kTypeRef, 2)}}};
  const uint64_t filed = index.SetPreparedEdges(SymbolIndex::PrepareEdges(batch));
  // Two files filed as one batch move the generation by one step, and the call returns the number
  // it reached.
  EXPECT_EQ(filed, last + 1);
  moved("a batch filed");
  EXPECT_EQ(index.EmptyEdgeGeneration(), std::nullopt);
  EXPECT_EQ(index.SetPreparedEdges(PreparedEdges{}), last);
  kept("an empty batch");
  // Filing a file without edges is still a change, unlike a batch that holds no files.
  index.SetFileEdges("c.php", {});
  moved("a file filed without edges");
  // Edge 0 points at App\f and not at App\g, so the change finds nothing to do. The next call
  // names the right old target.
  index.RetargetFileEdges("a.php", {{0, "App\\g", "App\\h"}});
  kept("a retarget of no edge");
  index.RetargetFileEdges("a.php", {{0, "App\\f", "App\\h"}});
  moved("an edge retargeted");
  index.RemoveFileEdges("d.php");
  kept("a file never filed removed");
  index.RemoveFileEdges("a.php");
  moved("a file removed");
  index.Clear();
  moved("cleared");
  EXPECT_EQ(index.EmptyEdgeGeneration(), last);
}

TEST(SymbolIndexEdgesTest, PropertyTargetsKeepTheCaseOfTheName) {
  SymbolIndex index;
  index.SetFileEdges(
      "a.php", {Edge("App\\C::$Prop", RefKind::kStaticPropRead), Edge("$Foo", RefKind::kGlobalVar),
                Edge("$foo", RefKind::kGlobalVar)});
  // The class part folds and the property name does not: "app\c::$Prop" finds the edge,
  // "App\C::$prop" finds none. Globals follow the same rule, so $Foo and $foo are two keys, which
  // makes three with the property.
  EXPECT_EQ(index.EdgesTo("app\\c::$Prop").size(), 1u);
  EXPECT_TRUE(index.EdgesTo("App\\C::$prop").empty());
  EXPECT_EQ(index.UsageCountsOf("$Foo").global_var_reads, 1);
  EXPECT_EQ(index.UsageCountsOf("$foo").global_var_reads, 1);
  std::map<std::string, UsageCounts> snapshot = index.SnapshotUsageCounts();
  EXPECT_EQ(snapshot.size(), 3u);
  EXPECT_TRUE(snapshot.contains("app\\c::$Prop"));
}

// C uses T and has no m of its own, so a call to C::m counts as a use of T::m. D uses T too but
// declares its own m, which cuts it off from the trait in both directions.
TEST(SymbolIndexEdgesTest, FindEdgesForMemberReachesThroughTraits) {
  SymbolIndex index;
  index.AddSymbols({Make({SymbolKind::kTrait, "T", "t.php"}),
                    Make({SymbolKind::kMethod, "T::m", "t.php"}),
                    Make({SymbolKind::kClass, "C", "c.php", 0, {}, {"T"}}),
                    Make({SymbolKind::kClass, "D", "d.php", 0, {}, {"t"}}),
                    Make({SymbolKind::kMethod, "D::m", "d.php"})});
  index.SetFileEdges("x.php",
                     {Edge("T::m", RefKind::kStaticCall, 1), Edge("C::m", RefKind::kStaticCall, 2),
                      Edge("D::m", RefKind::kStaticCall, 3), Edge("m", RefKind::kFunctionCall, 4)});
  auto lines = [](const std::vector<RefEdge>& edges) {
    std::vector<int> out;
    for (const RefEdge& e : edges) out.push_back(e.pos->StartLine);
    return out;
  };
  EXPECT_EQ(lines(index.FindEdgesForMember("T::m")), (std::vector<int>{1, 2}));
  // The edges of the name asked for come first, then those of the trait method behind it, hence 2
  // before 1.
  EXPECT_EQ(lines(index.FindEdgesForMember("c::M")), (std::vector<int>{2, 1}));
  EXPECT_EQ(lines(index.FindEdgesForMember("D::m")), (std::vector<int>{3}));
  EXPECT_EQ(lines(index.FindEdgesForMember("m")), (std::vector<int>{4}));

  std::set<std::string> files;
  index.FilesCallingFunctions({"m"}, files);
  EXPECT_EQ(files, std::set<std::string>{"x.php"});
  EXPECT_EQ(index.SnapshotEdgesByFile().at("x.php").size(), 4u);
}

// Declarations and edges in several spellings, for the query tests below.
void FillForQueries(SymbolIndex& index) {
  // force_ssl_admin the function and FORCE_SSL_ADMIN the constant fold to one key, and T::m is
  // reached both by its own name and through C. The edges are numbered 1 to 8 by line, so a list
  // of lines says exactly which edges came back.
  index.ReplaceFileSymbolsBatch({
      {"a.php",
       {Make({SymbolKind::kClass, "App\\Foo", "a.php", 1}),
        Make({SymbolKind::kMethod, "App\\Foo::Run", "a.php", 2}),
        Make({SymbolKind::kProperty, "App\\Foo::$Name", "a.php", 3})}},
      {"f.php", {Make({SymbolKind::kFunction, "force_ssl_admin", "f.php", 1})}},
      {"c.php", {Make({SymbolKind::kConst, "FORCE_SSL_ADMIN", "c.php", 1})}},
      {"t.php",
       {Make({SymbolKind::kTrait, "T", "t.php", 1}),
        Make({SymbolKind::kMethod, "T::m", "t.php", 2}),
        Make({SymbolKind::kClass, "C", "t.php", 3, {}, {"T"}})}},
  });
  index.SetFileEdges(
      "x.php",
      {Edge("App\\Foo", RefKind::kInstantiates, 1), Edge("APP\\FOO", RefKind::kTypeRef, 2),
       Edge("App\\Foo::$Name", RefKind::kStaticPropRead, 3), Edge("$Glob", RefKind::kGlobalVar, 4),
       Edge("force_ssl_admin", RefKind::kFunctionCall, 5),
       Edge("FORCE_SSL_ADMIN", RefKind::kConstRead, 6), Edge("T::m", RefKind::kStaticCall, 7),
       Edge("C::m", RefKind::kStaticCall, 8)});
}

// Reads the position of every edge without a check, so it is for edges that have one, as those
// made by Edge do.
std::vector<int> Lines(const std::vector<RefEdge>& edges) {
  std::vector<int> out;
  for (const RefEdge& e : edges) out.push_back(e.pos->StartLine);
  return out;
}

// Queries answer without interning the names asked for, whatever their
// spelling, including spellings the index has never met.
TEST(SymbolIndexQueryTest, AnswersOfEverySpelling) {
  SymbolIndex index;
  FillForQueries(index);
  // Some rows look odd but hold a rule. A leading backslash is not stripped, so "\App\Foo" finds
  // nothing. "$Glob" has an edge and no declaration. Both spellings of force_ssl_admin give edges
  // 5 and 6, since edges share the folded key, while the constant is found by its own spelling
  // alone. "c::M" names no symbol, yet finds edge 8 and, through the trait, edge 7.
  struct Case {
    std::string name;
    std::string lookup;  // fqcn@file, or empty for none
    size_t all;
    std::vector<int> edges;  // lines of EdgesTo
    int64_t uses;            // UsageCountsOf(name).Total()
    std::vector<int> member_edges;
  } cases[] = {
      {"App\\Foo", "App\\Foo@a.php", 1, {1, 2}, 2, {1, 2}},
      {"app\\foo", "App\\Foo@a.php", 1, {1, 2}, 2, {1, 2}},
      {"aPP\\fOO", "App\\Foo@a.php", 1, {1, 2}, 2, {1, 2}},
      {"\\App\\Foo", "", 0, {}, 0, {}},
      {"App\\Foo::run", "App\\Foo::Run@a.php", 1, {}, 0, {}},
      {"App\\Foo::$Name", "App\\Foo::$Name@a.php", 1, {3}, 1, {3}},
      {"APP\\fOO::$Name", "App\\Foo::$Name@a.php", 1, {3}, 1, {3}},
      {"App\\Foo::$name", "", 0, {}, 0, {}},
      {"$Glob", "", 0, {4}, 1, {4}},
      {"$glob", "", 0, {}, 0, {}},
      {"force_ssl_admin", "force_ssl_admin@f.php", 1, {5, 6}, 2, {5, 6}},
      {"FORCE_SSL_ADMIN", "FORCE_SSL_ADMIN@c.php", 2, {5, 6}, 2, {5, 6}},
      {"Force_SSL_Admin", "force_ssl_admin@f.php", 1, {5, 6}, 2, {5, 6}},
      {"T::m", "T::m@t.php", 1, {7}, 1, {7, 8}},
      {"c::M", "", 0, {8}, 1, {8, 7}},
      {"Never\\Seen", "", 0, {}, 0, {}},
      {"never::$Seen", "", 0, {}, 0, {}},
      {"", "", 0, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SymbolPtr found = index.Lookup(c.name);
    EXPECT_EQ(found ? found->fqcn + "@" + found->file : "", c.lookup) << c.name;
    EXPECT_EQ(index.LookupAll(c.name).size(), c.all) << c.name;
    EXPECT_EQ(Lines(index.EdgesTo(c.name)), c.edges) << c.name;
    EXPECT_EQ(index.UsageCountsOf(c.name).Total(), c.uses) << c.name;
    EXPECT_EQ(Lines(index.FindEdgesForMember(c.name)), c.member_edges) << c.name;
  }
}

TEST(SymbolIndexQueryTest, QueriesOfNewNamesLeaveTheInternTableAlone) {
  SymbolIndex index;
  FillForQueries(index);
  // Counted after the filling, because filing does intern its names.
  const size_t before = types::InternedCount();
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    const std::string cls = "Fresh\\Never" + n;
    EXPECT_EQ(index.Lookup(cls), nullptr);
    EXPECT_EQ(index.Lookup("fresh_lower_" + n), nullptr);
    EXPECT_TRUE(index.LookupAll(cls).empty());
    EXPECT_TRUE(index.EdgesTo(cls + "::$Prop").empty());
    EXPECT_TRUE(index.EdgesTo("$FreshGlobal" + n).empty());
    EXPECT_EQ(index.UsageCountsOf(cls).Total(), 0);
    EXPECT_TRUE(index.FindEdgesForMember(cls + "::Run").empty());
    // Unknown members of known classes go further than unknown classes do: T exists and C leads on
    // to its trait, so a lookup along that way must not intern either.
    EXPECT_TRUE(index.FindEdgesForMember("T::fresh" + n).empty());
    EXPECT_TRUE(index.FindEdgesForMember("C::Fresh" + n).empty());
    EXPECT_TRUE(index.MembersWithTraits(cls).empty());
    EXPECT_TRUE(index.Ancestors(cls).empty());
    EXPECT_EQ(index.InheritedMethod("C::Fresh" + n), nullptr);
  }
  EXPECT_EQ(types::InternedCount(), before);
  // Writes still intern.
  index.SetFileEdges("y.php", {Edge("Fresh\\Written", RefKind::kTypeRef)});
  // Shows that the count does move when a name is stored, without which the equality above would
  // prove little.
  EXPECT_GT(types::InternedCount(), before);
  EXPECT_EQ(index.EdgesTo("fresh\\written").size(), 1u);
}

// A long-running server is asked about ever new names: 100,000 of them,
// through every query, leave each intern table as it was, and the method
// answers kept stay within their bound.
TEST(SymbolIndexQueryTest, HundredThousandNewNamesGrowNoTable) {
  SymbolIndex index;
  FillForQueries(index);
  // Each query once before counting, so that what a first call sets up for
  // good is not counted as growth.
  EXPECT_EQ(index.InheritedMethod("C::warm"), nullptr);
  EXPECT_TRUE(index.OverridingMethods("T::warm").empty());
  // Three separate tables are watched, since a query could leave one alone and still grow another.
  const size_t interned = types::InternedCount();
  const size_t keys = containers::InternedKeyCount();
  const size_t texts = containers::InternedTextCount();
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    const std::string cls = "Asked\\Only" + n;
    EXPECT_EQ(index.Lookup(cls), nullptr);
    EXPECT_EQ(index.Lookup("asked_lower_" + n), nullptr);
    EXPECT_TRUE(index.LookupAll(cls).empty());
    EXPECT_EQ(index.LookupByShortName("Only" + n), nullptr);
    EXPECT_TRUE(index.EdgesTo(cls).empty());
    EXPECT_TRUE(index.EdgesTo(cls + "::$Prop").empty());
    EXPECT_TRUE(index.EdgesTo("$AskedGlobal" + n).empty());
    EXPECT_EQ(index.UsageCountsOf(cls).Total(), 0);
    // A known class with a new member each time, beside the names that are new as a whole.
    EXPECT_EQ(index.UsageCountsOf("App\\Foo::Asked" + n).Total(), 0);
    EXPECT_TRUE(index.FindEdgesForMember("C::Asked" + n).empty());
    EXPECT_TRUE(index.MembersOf(cls).empty());
    EXPECT_TRUE(index.Ancestors(cls).empty());
    EXPECT_TRUE(index.AllSubtypes(cls).empty());
    EXPECT_EQ(index.InheritedMethod("C::Asked" + n), nullptr);
    EXPECT_EQ(index.InheritedMethod(cls + "::run"), nullptr);
    EXPECT_TRUE(index.OverridingMethods("T::Asked" + n).empty());
  }
  EXPECT_EQ(types::InternedCount(), interned);
  EXPECT_EQ(containers::InternedKeyCount(), keys);
  EXPECT_EQ(containers::InternedTextCount(), texts);
  // The loop asks 300,000 questions about methods, all with different names and all answered with
  // none. Answers of that sort count towards the bound as well.
  EXPECT_LE(index.MethodCacheEntries(), 2 * SymbolIndex::kMethodCacheLimit);
  // Known names still answer, from the cache or not.
  EXPECT_NE(index.InheritedMethod("C::m"), nullptr);
  // Asked twice, so the second answer may come from the cache. C declares no m itself; the method
  // found is the one of its trait T.
  EXPECT_NE(index.InheritedMethod("C::m"), nullptr);
}

// Runs the tasks last first, one at a time: an answer that depends on the
// order the tasks run in shows.
void RunBackwards(size_t count, const std::function<void(size_t)>& task) {
  // Testing before the decrement lets an unsigned counter run down to 0: a count of 3 runs 2, 1,
  // 0, and a count of 0 runs nothing.
  for (size_t i = count; i-- > 0;) task(i);
}

// Copies the views into strings and sorts them, so the caller need not depend on the order in
// which the files are listed.
std::vector<std::string> Sorted(std::vector<std::string_view> views) {
  std::vector<std::string> out(views.begin(), views.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Filling the tables in groups leaves the index as adding one Symbol after
// another does: every list in the same order, the same primaries.
TEST(SymbolIndexTest, AddingInGroupsAnswersAsOneByOne) {
  // Picked for the places where order matters: a trait used before it is declared, App\Base
  // declared in two files, a constant and a function under one folded key, parents written in
  // different case, and a null entry that both ways of adding have to pass over.
  const std::vector<SymbolPtr> symbols = {
      Make({SymbolKind::kUsedTrait, "App\\T", "a.php"}),
      Make({SymbolKind::kClass, "App\\Base", "a.php", 1}),
      Make({SymbolKind::kMethod, "App\\Base::run", "a.php", 2}),
      Make({SymbolKind::kTrait, "App\\T", "b.php", 1}),
      Make({SymbolKind::kClass, "App\\Sub", "b.php", 2, {"App\\Base"}, {"App\\T"}}),
      Make({SymbolKind::kMethod, "App\\Sub::run", "b.php", 3}),
      Make({SymbolKind::kConst, "App\\LIMIT", "c.php", 1}),
      Make({SymbolKind::kFunction, "App\\limit", "c.php", 2}),
      Make({SymbolKind::kClass, "Other\\Sub", "d.php", 1, {"app\\base"}}),
      Make({SymbolKind::kFunction, "helper", "d.php", 2}),
      nullptr,
      Make({SymbolKind::kClass, "App\\Base", "e.php", 4}),
  };
  SymbolIndex one_by_one, grouped;
  one_by_one.AddSymbols(symbols);
  // The runner is what makes the index work in groups; running them last first would expose a list
  // that depends on which group ends first.
  grouped.AddSymbols(symbols, RunBackwards);
  EXPECT_EQ(Fqcns(grouped.All()), Fqcns(one_by_one.All()));
  EXPECT_EQ(grouped.Len(), one_by_one.Len());
  for (const char* file : {"a.php", "b.php", "c.php", "d.php", "e.php", "x.php"}) {
    EXPECT_EQ(Fqcns(grouped.SymbolsOfFile(file)), Fqcns(one_by_one.SymbolsOfFile(file))) << file;
  }
  for (const char* name : {"App\\T", "App\\Base", "app\\limit", "App\\LIMIT", "helper", "Sub"}) {
    EXPECT_EQ(Fqcns(grouped.LookupAll(name)), Fqcns(one_by_one.LookupAll(name))) << name;
    // Both indexes were given the same SymbolPtrs, so the primaries can be compared by address,
    // which also tells the two App\Base apart.
    EXPECT_EQ(grouped.Lookup(name), one_by_one.Lookup(name)) << name;
  }
  EXPECT_EQ(Fqcns(grouped.AppendByShortName("sub", {})),
            Fqcns(one_by_one.AppendByShortName("sub", {})));
  EXPECT_EQ(Fqcns(grouped.SymbolsInNamespace("App")), Fqcns(one_by_one.SymbolsInNamespace("App")));
  EXPECT_EQ(Fqcns(grouped.TopLevelByNamespaceAndName("app", "base")),
            Fqcns(one_by_one.TopLevelByNamespaceAndName("app", "base")));
  EXPECT_EQ(Fqcns(grouped.SearchByPrefix("")), Fqcns(one_by_one.SearchByPrefix("")));
  EXPECT_EQ(Fqcns(grouped.MembersOf("App\\Base")), Fqcns(one_by_one.MembersOf("App\\Base")));
  EXPECT_EQ(Fqcns(grouped.DirectSubtypes("App\\Base")),
            Fqcns(one_by_one.DirectSubtypes("App\\Base")));
  EXPECT_EQ(Fqcns(grouped.DirectSubtypes("App\\T")), Fqcns(one_by_one.DirectSubtypes("App\\T")));
  EXPECT_EQ(grouped.Lookup("App\\T")->file, "b.php") << "the trait, not the use";

  std::vector<std::string_view> files;
  grouped.DeclaringFilesTo(files);
  EXPECT_EQ(Sorted(files), (std::vector<std::string>{"a.php", "b.php", "c.php", "d.php", "e.php"}));
  // c.php declares nothing but a constant and a function; with both gone it must drop out of the
  // list of files.
  grouped.RemoveFileSymbols("c.php");
  files.clear();
  grouped.DeclaringFilesTo(files);
  EXPECT_EQ(Sorted(files), (std::vector<std::string>{"a.php", "b.php", "d.php", "e.php"}));
}

// A batch filed at once leaves the edges as filing its files one by one:
// over edges filed before, with a file listed twice and a file emptied.
TEST(SymbolIndexEdgesTest, ABatchFiledAtOnceAnswersAsFileByFile) {
  const std::vector<FileEdges> before = {
      {"a.php", {Edge("App\\Foo", RefKind::kTypeRef, 1), Edge("bar", RefKind::kFunctionCall, 2)}},
      {"b.php", {Edge("App\\Foo", RefKind::kInstantiates, 3)}},
  };
  // c.php comes twice, and its second list must replace the first, including the edge without a
  // target. a.php is filed again with its two edges in the other order, b.php loses its only edge,
  // and d.php is new and shares Baz with the list of c.php that does not last.
  const std::vector<FileEdges> batch = {
      {"c.php",
       {Edge("Baz", RefKind::kExtends, 1), Edge("APP\\FOO", RefKind::kTypeRef, 2),
        Edge("baz", RefKind::kInstantiates, 3), Edge("", RefKind::kTypeRef, 4)}},
      {"a.php", {Edge("bar", RefKind::kFunctionCall, 5), Edge("App\\Foo", RefKind::kTypeRef, 6)}},
      {"b.php", {}},
      {"c.php", {Edge("Qux", RefKind::kTypeRef, 7), Edge("App\\Foo", RefKind::kStaticCall, 8)}},
      {"d.php", {Edge("Baz", RefKind::kTypeRef, 9)}},
  };
  SymbolIndex file_by_file, at_once;
  for (SymbolIndex* index : {&file_by_file, &at_once}) index->SetFileEdgesBatch(before);
  // Filing one file after another sets the standard; the batch has to match it.
  for (const FileEdges& f : batch) file_by_file.SetFileEdges(f.file, f.edges);
  at_once.SetPreparedEdges(SymbolIndex::PrepareEdges(batch), RunBackwards);

  EXPECT_EQ(at_once.EdgeCount(), file_by_file.EdgeCount());
  for (const char* file : {"a.php", "b.php", "c.php", "d.php"}) {
    EXPECT_EQ(Places(at_once.EdgesOfFile(file)), Places(file_by_file.EdgesOfFile(file))) << file;
    EXPECT_EQ(at_once.HasEdges(file), !file_by_file.EdgesOfFile(file).empty()) << file;
  }
  EXPECT_FALSE(at_once.HasEdges("b.php"));
  EXPECT_FALSE(at_once.HasEdges("none.php"));
  for (const char* target : {"App\\Foo", "bar", "Baz", "Qux"}) {
    EXPECT_EQ(Places(at_once.EdgesTo(target)), Places(file_by_file.EdgesTo(target))) << target;
  }
  EXPECT_EQ(Places(at_once.EdgesTo("baz")), (std::vector<std::string>{"Baz@d.php:9"}))
      << "c.php keeps its last edges only";
  EXPECT_EQ(at_once.SnapshotUsageCounts(), file_by_file.SnapshotUsageCounts());
  std::set<std::string> callers;
  at_once.FilesCallingFunctions({"bar"}, callers);
  EXPECT_EQ(callers, (std::set<std::string>{"a.php"}));
  // Later changes find the lists as filing one by one left them.
  for (SymbolIndex* index : {&file_by_file, &at_once}) index->RemoveFileEdges("c.php");
  EXPECT_EQ(Places(at_once.EdgesTo("App\\Foo")), Places(file_by_file.EdgesTo("App\\Foo")));
  // The one static call to App\Foo came from the second list of c.php, so the count must be zero
  // again and not keep a share from the batch.
  EXPECT_EQ(at_once.UsageCountsOf("App\\Foo").static_calls, 0);
}

// A batch large enough to count its keys in several ranges at once still
// answers as filing file by file, its files met in no sorted order.
TEST(SymbolIndexEdgesTest, ALargeBatchCountedInKeyRangesAnswersAsFileByFile) {
  const std::vector<RefKind> kinds = {RefKind::kTypeRef, RefKind::kInstantiates,
                                      RefKind::kStaticCall, RefKind::kFunctionCall};
  std::vector<FileEdges> batch;
  for (int f = 0; f < 700; ++f) {
    FileEdges& file = batch.emplace_back();
    // 37 and 700 have no common factor, so each name from f0.php to f699.php comes up once, in
    // scattered order: f37.php follows f0.php, and f3.php is the twentieth.
    file.file = "f" + std::to_string((f * 37) % 700) + ".php";
    // Between 0 and 8 edges a file, 2793 in all, so files without edges are mixed in with the
    // others.
    for (int e = 0; e < f % 9; ++e) {
      // Spreads the edges over 120 targets. For f = 10 and e = 0 it gives 70 and so App\C70; a
      // multiple of 3 gives a function such as fn69 instead.
      const int t = (f * 7 + e * 13) % 120;
      const std::string target =
          t % 3 == 0 ? "fn" + std::to_string(t) : "App\\C" + std::to_string(t);
      file.edges.push_back(Edge(target, kinds[(f + e) % kinds.size()], e + 1));
    }
  }
  SymbolIndex file_by_file, at_once;
  for (SymbolIndex* index : {&file_by_file, &at_once}) {
    // Filed before the batch, which lists f3.php but not old.php. The first edge to App\C4 must
    // therefore go and the second stay.
    index->SetFileEdges("f3.php", {Edge("App\\C4", RefKind::kExtends, 1)});
    index->SetFileEdges("old.php", {Edge("App\\C4", RefKind::kExtends, 2)});
  }
  for (const FileEdges& f : batch) file_by_file.SetFileEdges(f.file, f.edges);
  at_once.SetPreparedEdges(SymbolIndex::PrepareEdges(batch), RunBackwards);

  EXPECT_EQ(at_once.EdgeCount(), file_by_file.EdgeCount());
  EXPECT_EQ(at_once.SnapshotUsageCounts(), file_by_file.SnapshotUsageCounts());
  for (int t = 0; t < 120; ++t) {
    const std::string target = t % 3 == 0 ? "fn" + std::to_string(t) : "App\\C" + std::to_string(t);
    EXPECT_EQ(Places(at_once.EdgesTo(target)), Places(file_by_file.EdgesTo(target))) << target;
  }
  for (int f = 0; f < 700; f += 11) {
    const std::string file = "f" + std::to_string(f) + ".php";
    EXPECT_EQ(Places(at_once.EdgesOfFile(file)), Places(file_by_file.EdgesOfFile(file))) << file;
  }
  EXPECT_EQ(Places(at_once.EdgesTo("App\\C4")), Places(file_by_file.EdgesTo("App\\C4")));
}

// Counts by kind stay exact as a key is met as one kind, then as many, and
// files come and go; and every one of many keys is found again.
TEST(SymbolIndexEdgesTest, CountsOfManyKindsAndManyKeysFollowTheFiles) {
  const std::vector<RefKind> kinds = {
      RefKind::kTypeRef,     RefKind::kInstantiates, RefKind::kStaticCall,
      RefKind::kExtends,     RefKind::kConstRead,    RefKind::kImplements,
      RefKind::kCallsMethod, RefKind::kUseStatement, RefKind::kStaticPropRead};
  // file -> kinds of its edges to App\Foo, filed in this order; then files
  // are removed and refiled.
  const std::vector<std::pair<std::string, std::vector<size_t>>> steps = {
      {"a.php", {0, 0, 1}}, {"b.php", {2}},          {"c.php", {3, 4, 5, 6}},
      {"-c.php", {}},       {"d.php", {7, 8, 8, 1}}, {"-a.php", {}},
      {"a.php", {0}},       {"-b.php", {}},          {"-d.php", {}},
  };
  SymbolIndex index;
  // A plain model of what should be filed now. The expected counts are added up from it afresh
  // after each step, so an error can't carry over into the expectation.
  std::map<std::string, std::vector<size_t>> live;
  for (const auto& [step, of_file] : steps) {
    SCOPED_TRACE(step);
    if (step[0] == '-') {
      index.RemoveFileEdges(step.substr(1));
      live.erase(step.substr(1));
    } else {
      std::vector<RefEdge> edges;
      for (size_t k : of_file) edges.push_back(Edge("App\\Foo", kinds[k]));
      index.SetFileEdges(step, edges);
      live[step] = of_file;
    }
    // After d.php is filed, a.php, b.php and d.php are live: two type references, two
    // instantiations, one from a.php and one from d.php, a static call, a use statement and two
    // static property reads. The kinds that c.php alone had must be back at zero.
    UsageCounts want;
    for (const auto& [file, list] : live) {
      for (size_t k : list) want.Increment(kinds[k], 1);
    }
    EXPECT_EQ(index.UsageCountsOf("app\\foo"), want);
  }

  std::vector<RefEdge> many;
  for (int i = 0; i < 3000; ++i)
    many.push_back(Edge("Lib\\C" + std::to_string(i), RefKind::kTypeRef));
  index.SetFileEdges("many.php", many);
  // Every seventh key of the 3000 is looked up in lower case, and each must lead to its own single
  // edge and not to that of a neighbour.
  for (int i = 0; i < 3000; i += 7) {
    const std::string name = "lib\\c" + std::to_string(i);
    ASSERT_EQ(Places(index.EdgesTo(name)),
              (std::vector<std::string>{"Lib\\C" + std::to_string(i) + "@many.php:1"}));
    EXPECT_EQ(index.UsageCountsOf(name).type_refs, 1);
  }
  // One past the last name filed: a table holding thousands of keys must still say no to one it
  // lacks.
  EXPECT_TRUE(index.EdgesTo("lib\\c3000").empty());
}

}  // namespace
}  // namespace phpq::symbols
