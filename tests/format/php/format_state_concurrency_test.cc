// Formatting calls on several threads share the core's pools: each state
// takes its buffers and span list and returns them, and no two states ever
// hold the same buffer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/php/format_state.h"

namespace phpq::format::php {
namespace {

TEST(FormatStateConcurrencyTest, StatesOnManyThreadsShareThePools) {
  FormatOptions options;
  NormalizeFormatOptions(options);
  constexpr int kThreads = 4, kRounds = 500;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&options, &wrong, t] {
      const std::string mark(1, static_cast<char>('a' + t));
      for (int i = 0; i < kRounds; ++i) {
        FormatState state = NewFormatState("", "\t", options);
        state.CodeBuffer->Write(mark);
        state.HostBuffer->Write(mark);
        state.LanguageSpans->regions.push_back({mark, 0, 1});
        std::this_thread::yield();
        // Another thread writing into the same buffer would show here.
        if (state.CodeBuffer->Bytes() != mark || state.HostBuffer->Bytes() != mark ||
            state.LanguageSpans->regions.size() != 1) {
          ++wrong[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
  // Everything taken is back, emptied.
  auto buffer = FormatterCoreBufferPool().Get();
  EXPECT_EQ(buffer->Len(), 0u);
  FormatterCoreBufferPool().Put(std::move(buffer));
  EXPECT_GE(FormatterSpanListPool().IdleCount(), 1u);
}

}  // namespace
}  // namespace phpq::format::php
