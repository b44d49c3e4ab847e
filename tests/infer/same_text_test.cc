#include "infer/same_text.h"

#include <gtest/gtest.h>

#include <string>

namespace phpq::infer {
namespace {

// Every length up to past the word loads, with the texts differing at each
// place in turn: the loads from both ends must between them read every byte.
TEST(SameTextTest, AgreesWithEqualityAtEveryLengthAndPlace) {
  for (size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::string a(n, 'x');
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i % 26);
    const std::string b = a;
    EXPECT_TRUE(SameText(a, b));
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      c[i] = static_cast<char>(c[i] ^ 0x20);
      EXPECT_FALSE(SameText(a, c)) << i;
    }
    EXPECT_FALSE(SameText(a, a + "y"));
  }
  // Views into a longer text end before its end: nothing past them counts.
  const std::string text = "abcdefghijXabcdefghijY";
  EXPECT_TRUE(
      SameText(std::string_view(text).substr(0, 10), std::string_view(text).substr(11, 10)));
  EXPECT_TRUE(SameText({}, ""));
}

}  // namespace
}  // namespace phpq::infer
