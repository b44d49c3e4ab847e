// Type-text reads per second: cold (every text new to the process-wide
// cache) and cached (every text read before).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "types/type.h"
#include "types/type_text.h"

namespace phpq::types {
namespace {

// Shapes of doc types as they appear in real code, with a hole for a name.
const char* const kPatterns[] = {
    "{}",
    "?{}",
    "{}|null",
    "array<string, {}>",
    "list<{}>",
    "{}[]",
    "array{name: string, value?: {}, ...}",
    "callable(int, {}): ?string",
    "Collection<int, {}>|{}[]",
    "\\Foo\\Bar\\{}&\\Countable",
};

std::string Fill(const char* pattern, const std::string& name) {
  std::string out;
  for (const char* p = pattern; *p != 0; ++p) {
    if (p[0] == '{' && p[1] == '}') {
      out += name;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// Texts never read before: each batch of patterns uses a name of its own.
// The texts are made up front so that the loop times reading alone.
constexpr int64_t kColdBatches = 20000;
void BM_ReadTypeTextCold(benchmark::State& state) {
  static int64_t run = 0;
  std::vector<std::string> texts;
  const std::string prefix = std::string("Cold").append(std::to_string(run++)).append("_");
  for (int64_t b = 0; b < kColdBatches; ++b)
    for (const char* p : kPatterns) texts.push_back(Fill(p, prefix + std::to_string(b)));
  size_t next = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < std::size(kPatterns); ++i)
      benchmark::DoNotOptimize(ParseTypeText(texts[next++]));
  }
  state.SetItemsProcessed(state.iterations() * std::size(kPatterns));
}
BENCHMARK(BM_ReadTypeTextCold)->Iterations(kColdBatches);

void BM_ReadTypeTextCached(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < 100; ++i)
    for (const char* p : kPatterns)
      texts.push_back(Fill(p, std::string("Warm").append(std::to_string(i))));
  for (const std::string& t : texts) ParseTypeText(t);
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(ParseTypeText(t));
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ReadTypeTextCached)->Threads(1)->Threads(4)->UseRealTime();

// Printing and hashing of the same read types.
void BM_TypeStringAndHash(benchmark::State& state) {
  std::vector<Type> types;
  for (const char* p : kPatterns) types.push_back(ParseTypeText(Fill(p, "Printed")));
  for (auto _ : state)
    for (const Type& t : types) {
      benchmark::DoNotOptimize(t.TypeString());
      benchmark::DoNotOptimize(t.Hash());
    }
  state.SetItemsProcessed(state.iterations() * types.size());
}
BENCHMARK(BM_TypeStringAndHash);

}  // namespace
}  // namespace phpq::types
