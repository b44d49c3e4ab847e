// The process-wide caches (interned texts, lower-case forms, parsed type
// texts, the builder pool) used from many threads at once. Run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "types/intern.h"
#include "types/text_builder.h"
#include "types/type.h"
#include "types/type_text.h"
#include "types/union.h"

namespace phpq::types {
namespace {

constexpr int kThreads = 8;

std::vector<std::string> Texts() {
  std::vector<std::string> out;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    out.push_back(std::string("Foo\\Bar").append(n));
    out.push_back(std::string("array<string, Baz").append(n).append("|null>"));
    out.push_back(std::string("array{a: int, b").append(n).append("?: ÉCOLE}"));
    out.push_back(std::string("callable(int, T").append(n).append("): void"));
    out.push_back(std::string("name_").append(n));
  }
  return out;
}

struct Seen {
  std::vector<std::string_view> lower, interned;
  std::vector<Type> types;
};

TEST(SharedCachesConcurrencyTest, EveryThreadSeesTheSameValues) {
  const std::vector<std::string> texts = Texts();
  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Seen& s = seen[t];
      // Each thread walks the texts from another starting point so that
      // first reads of the same text overlap.
      for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[(k + t * 37) % texts.size()];
        s.lower.push_back(InternLower(text, false));
        s.interned.push_back(InternBytes(text));
        s.types.push_back(ParseTypeText(text));
        auto b = TextBuilderPool().Get();
        b->WriteLower(text);
        EXPECT_EQ(b->Bytes(), LowerText(text));
        TextBuilderPool().Put(std::move(b));
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    for (size_t k = 0; k < texts.size(); ++k) {
      const size_t i = (k + t * 37) % texts.size();
      const size_t k0 = i;  // where thread 0 met the same text
      EXPECT_EQ(seen[t].interned[k].data(), seen[0].interned[k0].data()) << texts[i];
      EXPECT_EQ(seen[t].lower[k], seen[0].lower[k0]) << texts[i];
      EXPECT_EQ(seen[t].lower[k], LowerText(texts[i]));
      EXPECT_TRUE(TypeEqual(seen[t].types[k], seen[0].types[k0])) << texts[i];
      // One reading is kept per text, whichever thread read it first.
      EXPECT_TRUE(seen[t].types[k].SameRecord(seen[0].types[k0])) << texts[i];
      EXPECT_EQ(seen[t].types[k].Hash(), seen[0].types[k0].Hash()) << texts[i];
    }
  }
}

// Unions are built from per-call scratch lists; many threads building the
// same unions must all get the same result.
TEST(SharedCachesConcurrencyTest, UnionBuildingFromManyThreads) {
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string out;
      for (int i = 0; i < 200; ++i) {
        const Type u =
            NewUnion(std::vector<Type>{ParseTypeText("int[]"), TrueType(),
                                       MakeClassType(std::string("C").append(std::to_string(i))),
                                       ParseTypeText("string[]"), FalseType()});
        out += NormalizeType(u).TypeString();
      }
      results[t] = out;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(results[t], results[0]);
  EXPECT_NE(results[0].find("C7|bool|(int|string)[]"), std::string::npos);
}

// Handles to one record copied and dropped on many threads at once: the
// record's own count goes up and down from all of them.
TEST(SharedCachesConcurrencyTest, HandlesOfOneRecordOnManyThreads) {
  const Type shared = MakeArrayType(MakeClassType("Shared\\Elem"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared] {
      std::vector<Type> held;
      for (int i = 0; i < 2000; ++i) {
        held.push_back(shared);
        if (i % 3 == 0 && held.size() > 1) held.erase(held.begin());
        Type moved = std::move(held.back());
        held.back() = moved;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared.TypeString(), "Shared\\Elem[]");
}

}  // namespace
}  // namespace phpq::types
