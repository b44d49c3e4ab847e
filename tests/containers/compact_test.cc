/*
 * Checks that pointer-sized texts, lists and maps behave like the standard string, vector and map
 * they stand in for. The typed tests run the same steps on an owned and an interned text; later
 * ones show where the two differ, in whether equal texts share storage. The list and map tests
 * begin with containers nobody has written to, because reads, iteration and erasure must work
 * there as well.
 */
#include "containers/compact.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "containers/compact_text.h"

namespace phpq::containers {
namespace {

// The size is part of the contract: adding a second data member to one of these types stops the
// build here.
static_assert(sizeof(Text) == sizeof(void*));
static_assert(sizeof(InternedText) == sizeof(void*));
static_assert(sizeof(CompactVector<std::string>) == sizeof(void*));
static_assert(sizeof(CompactMap<std::string, std::string>) == sizeof(void*));

// Reads a text through the const std::string& a caller may ask for.
size_t SizeOf(const std::string& s) { return s.size(); }
// Passing a text here exercises its implicit conversion to a view.
size_t SizeOfView(std::string_view s) { return s.size(); }

// Holds no state; it only lets each typed test run once per type in TextKinds.
template <class T>
class TextTest : public ::testing::Test {};
using TextKinds = ::testing::Types<Text, InternedText>;
TYPED_TEST_SUITE(TextTest, TextKinds);

TYPED_TEST(TextTest, ReadsAndWritesLikeAString) {
  TypeParam t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t, "");
  EXPECT_EQ(t.str(), std::string());
  // Even a text that was never assigned must give a readable, terminated C string.
  EXPECT_EQ(t.c_str()[0], '\0');

  t = std::string("App\\Model\\User");
  EXPECT_FALSE(t.empty());
  // Three, one, five, one and four characters make 14, which puts the backslashes at 3 and 9 and
  // the last name at 10.
  EXPECT_EQ(t.size(), 14u);
  EXPECT_EQ(t, "App\\Model\\User");
  EXPECT_EQ(t, std::string("App\\Model\\User"));
  EXPECT_EQ(t, std::string_view("App\\Model\\User"));
  EXPECT_NE(t, "App");
  EXPECT_EQ(SizeOf(t), 14u);
  EXPECT_EQ(SizeOfView(t), 14u);
  EXPECT_TRUE(t.starts_with("App\\"));
  EXPECT_TRUE(t.ends_with('r'));
  EXPECT_EQ(t.find('\\'), 3u);
  EXPECT_EQ(t.rfind('\\'), 9u);
  EXPECT_EQ(t.substr(10), "User");
  EXPECT_EQ(t + "::x", "App\\Model\\User::x");
  EXPECT_EQ(std::string(t), "App\\Model\\User");
  EXPECT_LT(t, TypeParam("B"));

  // A view of the text itself may be assigned back.
  t = t.view().substr(4);
  // The view pointed into the text t held, so an assignment that freed the old characters before
  // reading the new ones would break here.
  EXPECT_EQ(t, "Model\\User");

  TypeParam copy = t;
  TypeParam moved = std::move(copy);
  EXPECT_EQ(moved, t);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty

  t = "";
  EXPECT_TRUE(t.empty());
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

TEST(CompactTextTest, InternedTextsShareOneCopyAndOwnedOnesDoNot) {
  InternedText a = std::string("/srv/app/src/User.php");
  InternedText b = std::string_view("/srv/app/src/User.php");
  // Equal pointers, not just equal characters, prove the sharing, whichever string type the text
  // came from.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(&InternText("/srv/app/src/User.php"), &a.str());

  Text c = std::string("/srv/app/src/User.php");
  Text d = c;
  EXPECT_EQ(c, d);
  // Copying an owned text duplicates its characters.
  EXPECT_NE(c.data(), d.data());

  // Either kind converts to the other by value.
  Text from_interned = a;
  InternedText from_owned = c;
  EXPECT_EQ(from_interned, c);
  // Converting an owned text to an interned one leads back to the copy that a already uses.
  EXPECT_EQ(from_owned.data(), a.data());
}

TEST(CompactTest, ListReadsAsAVectorAndStaysEmptyUntilWritten) {
  CompactVector<std::string> list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
  for (std::string& s : list) s += "x";  // nothing to visit, nothing made
  EXPECT_TRUE(list.empty());
  // Binding to a vector reference must work even while the list has no elements.
  const std::vector<std::string>& empty = list;
  EXPECT_TRUE(empty.empty());

  // Positions and ranges of an empty list.
  std::vector<std::string> more = {"A", "C"};
  // On an unwritten list, begin and end must still form a valid empty range, and the insertion
  // below must accept that end as its position.
  list.erase(list.begin(), list.end());
  EXPECT_TRUE(list.empty());
  list.insert(list.end(), more.begin(), more.end());
  // Position 1 lies between A and C, so this checks that begin supports arithmetic.
  list.insert(list.begin() + 1, "B");
  list.push_back("D");
  list.emplace_back("E");
  EXPECT_EQ(list.get(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(list[1], "B");
  EXPECT_EQ(list.front(), "A");
  EXPECT_EQ(list.back(), "E");
  list[0] = "Z";
  EXPECT_EQ(list.front(), "Z");

  CompactVector<std::string> copy = list;
  EXPECT_EQ(copy, list);
  copy.erase(copy.begin());
  // The copy has its own elements; erasing from it leaves the source as it was.
  EXPECT_NE(copy, list);

  list = std::vector<std::string>{};
  EXPECT_TRUE(list.empty());
  list = {"x", "y"};
  EXPECT_EQ(list.size(), 2u);
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(CompactTest, MapReadsAsAMap) {
  CompactMap<std::string, std::string> map;
  EXPECT_FALSE(map.contains("$a"));
  EXPECT_EQ(map.count("$a"), 0u);
  // A missing key must yield an iterator equal to end, through const access too, before the map
  // has any entry.
  EXPECT_EQ(map.find("$a"), map.end());
  const auto& read_only = map;
  EXPECT_EQ(read_only.find("$a"), read_only.end());
  EXPECT_EQ(map.erase("$a"), 0u);

  map["$a"] = "int";
  map.emplace("$b", "string");
  // The key exists already, so its value is replaced and the size stays at two.
  map.insert_or_assign("$a", "float");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("$a"), "float");
  EXPECT_EQ(map.find("$b")->second, "string");
  const std::map<std::string, std::string>& as_map = map;
  EXPECT_EQ(as_map, (std::map<std::string, std::string>{{"$a", "float"}, {"$b", "string"}}));
}

}  // namespace
}  // namespace phpq::containers
