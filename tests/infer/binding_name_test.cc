// Binding names read back as the texts they were made from, from any thread.

#include "infer/binding_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "infer/type_graph.h"

namespace phpq::infer {
namespace {

TEST(BindingNameTest, ReadsAsItsText) {
  const BindingName empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.View(), "");
  for (std::string_view text : {"x", "$x", "this", "X", "äöü", "a_rather_long_variable_name_1"}) {
    const BindingName name(text);
    EXPECT_EQ(name.View(), text);
    EXPECT_EQ(name.size(), text.size());
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(BindingName(std::string(text)) == text);
  }
  // Case matters: lookups fold, the name keeps what was written.
  EXPECT_EQ(BindingName("Foo").View(), "Foo");
  EXPECT_EQ(BindingName("foo").View(), "foo");
}

// A buffer freed and filled with another name at the same address must not
// read as the name it held before.
TEST(BindingNameTest, ReusedBufferGivesItsNewText) {
  std::string buf = "first";
  const BindingName a(buf);
  buf = "other";
  const BindingName b(buf);
  EXPECT_EQ(a.View(), "first");
  EXPECT_EQ(b.View(), "other");
  // The same text from any buffer is the same name, read from one copy.
  buf = "first";
  EXPECT_EQ(BindingName(buf).View().data(), a.View().data());
  EXPECT_EQ(BindingName(std::string("other")).View().data(), b.View().data());
}

TEST(BindingNameTest, BindingKeepsEveryFieldInItsWord) {
  const VarBinding b("$v", 0x7fffffff, Type(), true);
  EXPECT_EQ(b.Name.View(), "$v");
  EXPECT_EQ(b.Pos, 0x7fffffffu);
  EXPECT_TRUE(b.ByRef);
  const VarBinding c("w", 12, Type());
  EXPECT_EQ(c.Pos, 12u);
  EXPECT_FALSE(c.ByRef);
}

TEST(BindingNameTest, ManyThreadsMakeAndReadNames) {
  constexpr int kThreads = 8;
  // 27000 names: past one chunk of numbers, and the index grows while
  // other threads search it.
  constexpr int kNames = 6000;
  std::vector<std::vector<BindingName>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kNames; ++i) {
        // Half the names are every thread's, half this thread's own.
        made[t].emplace_back(i % 2 == 0 ? "shared_" + std::to_string(i)
                                        : "own_" + std::to_string(t) + "_" + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNames; ++i) {
      const std::string want = i % 2 == 0 ? "shared_" + std::to_string(i)
                                          : "own_" + std::to_string(t) + "_" + std::to_string(i);
      ASSERT_EQ(made[t][i].View(), want) << t << " " << i;
      // A name every thread made is one name, read from one copy.
      if (i % 2 == 0)
        ASSERT_EQ(made[t][i].View().data(), made[0][i].View().data()) << t << " " << i;
    }
  }
}

}  // namespace
}  // namespace phpq::infer
