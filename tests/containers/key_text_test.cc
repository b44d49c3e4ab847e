/*
 * Checks that KeyText objects made from equal texts share one stored copy, separate from the
 * caller's buffer, and still read and compare as string views do. Sharing is judged by data()
 * pointers, since equal bytes alone would not prove it.
 */
#include "containers/key_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace phpq::containers {
namespace {

TEST(KeyTextTest, EqualTextsAreOneCopyAndReadAsViews) {
  std::string a = "app\\models\\user";
  KeyText k1, k2;
  k1 = a;
  k2 = std::string_view(a.data(), a.size());
  EXPECT_EQ(k1.data(), k2.data());
  EXPECT_NE(k1.data(), a.data());
  a[0] = 'X';  // the key holds a copy of its own
  EXPECT_EQ(k1, "app\\models\\user");
  EXPECT_EQ(k1.size(), 15u);
  EXPECT_EQ(k1.substr(4, 6), "models");
  EXPECT_TRUE(k1.starts_with("app\\"));
  EXPECT_EQ(std::string_view(k1).rfind('\\'), 10u);

  KeyText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty, "");
  empty = "";
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, KeyText());

  // Long texts, and texts that differ in one byte, stay apart.
  std::string long_text(100000, 'x');
  KeyText big(long_text), other("app\\models\\usex");
  EXPECT_EQ(big.view(), long_text);
  EXPECT_NE(other, k1);
  // The texts differ only in their last byte, and 'r' sorts before 'x'.
  EXPECT_LT(k1, other);
}

TEST(KeyTextTest, ManyKeysGrowTheTableAndStayFound) {
  std::vector<KeyText> keys;
  for (int i = 0; i < 20000; ++i) keys.emplace_back("key" + std::to_string(i));
  // Each text is built again after all the inserts, so one lost or stored twice during growth
  // would give another pointer.
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(KeyText("key" + std::to_string(i)).data(), keys[i].data());
    ASSERT_EQ(keys[i], "key" + std::to_string(i));
  }
}

}  // namespace
}  // namespace phpq::containers
