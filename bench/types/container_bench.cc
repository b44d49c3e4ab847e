// Lookups in the project's HashMap against std::unordered_map and
// boost::unordered_flat_map, for name keys and integer keys, hits and misses.
#include <benchmark/benchmark.h>

#include <boost/unordered/unordered_flat_map.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "containers/fold_map.h"
#include "containers/hash_map.h"
#include "containers/pointer_set.h"

namespace phpq::containers {
namespace {

// Names shaped like fully qualified PHP names, kept alive for the views.
const std::vector<std::string>& Names() {
  // Built on the first call and never deleted, so the views that maps and probes hold into these
  // strings stay valid for the whole run.
  static const auto* names = [] {
    auto* v = new std::vector<std::string>;
    // i = 100 gives Vendor\Package\Sub3\Class100. The names share a long beginning, and the number
    // at the end keeps them unique.
    for (int i = 0; i < 100000; ++i)
      v->push_back(std::string("Vendor\\Package\\Sub")
                       .append(std::to_string(i % 97))
                       .append("\\Class")
                       .append(std::to_string(i)));
    return v;
  }();
  return *names;
}

// The probe keys: the first n names (hits) or names past them (misses).
std::vector<std::string_view> Probes(int64_t n, bool hits) {
  std::vector<std::string_view> out;
  // For n = 1000 the misses are names 1000 to 1999, while the map holds 0 to 999. With 100,000
  // names this works up to n = 50,000; beyond that the modulo wraps round to names that are in the
  // map.
  for (int64_t i = 0; i < n; ++i) out.push_back(Names()[hits ? i : (i + n) % Names().size()]);
  return out;
}

// Project, Std and Boost offer the same static Make and Find, so one benchmark template serves all
// three and the calls are resolved at compile time. Their keys are views into Names(), not copies.
struct Project {
  static auto Make(int64_t n) {
    HashMap<std::string_view, int64_t> m(n);
    for (int64_t i = 0; i < n; ++i) m.Set(Names()[i], i, false);
    return m;
  }
  static bool Find(const HashMap<std::string_view, int64_t>& m, std::string_view k) {
    return m.Get(k) != nullptr;
  }
};
struct Std {
  static auto Make(int64_t n) {
    std::unordered_map<std::string_view, int64_t> m;
    // Room for n keys is reserved first, to match the size that Project passes to its constructor.
    m.reserve(n);
    for (int64_t i = 0; i < n; ++i) m.emplace(Names()[i], i);
    return m;
  }
  static bool Find(const std::unordered_map<std::string_view, int64_t>& m, std::string_view k) {
    return m.find(k) != m.end();
  }
};
struct Boost {
  static auto Make(int64_t n) {
    boost::unordered_flat_map<std::string_view, int64_t> m;
    m.reserve(n);
    for (int64_t i = 0; i < n; ++i) m.emplace(Names()[i], i);
    return m;
  }
  static bool Find(const boost::unordered_flat_map<std::string_view, int64_t>& m,
                   std::string_view k) {
    return m.find(k) != m.end();
  }
};

template <typename Impl, bool kHits>
void BM_StringLookup(benchmark::State& state) {
  const int64_t n = state.range(0);
  // The map and the probes are made before the timed loop, so only lookups are measured. Hit
  // probes view the same characters as the stored keys and come in insertion order.
  const auto m = Impl::Make(n);
  const auto probes = Probes(n, kHits);
  for (auto _ : state)
    for (std::string_view k : probes) benchmark::DoNotOptimize(Impl::Find(m, k));
  // Counts single lookups, so the rates for different n can be compared.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringLookup<Project, true>)->Arg(16)->Arg(1000)->Arg(50000);
BENCHMARK(BM_StringLookup<Std, true>)->Arg(16)->Arg(1000)->Arg(50000);
BENCHMARK(BM_StringLookup<Boost, true>)->Arg(16)->Arg(1000)->Arg(50000);
BENCHMARK(BM_StringLookup<Project, false>)->Arg(1000);
BENCHMARK(BM_StringLookup<Std, false>)->Arg(1000);
BENCHMARK(BM_StringLookup<Boost, false>)->Arg(1000);

template <typename Map>
void BM_IntLookup(benchmark::State& state) {
  const int64_t n = state.range(0);
  // The map types have different interfaces, so if constexpr picks the calls at compile time and
  // the other branch is not instantiated. The keys are 0, 7919, 15838 and so on, and the loop
  // below asks for the same ones, so every lookup is a hit.
  Map m = [&] {
    if constexpr (std::is_same_v<Map, HashMap<int64_t, int64_t>>) {
      Map out(n);
      for (int64_t i = 0; i < n; ++i) out.Set(i * 7919, i, false);
      return out;
    } else {
      Map out;
      out.reserve(n);
      for (int64_t i = 0; i < n; ++i) out.emplace(i * 7919, i);
      return out;
    }
  }();
  for (auto _ : state)
    for (int64_t i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<Map, HashMap<int64_t, int64_t>>) {
        benchmark::DoNotOptimize(m.Get(i * 7919));
      } else {
        benchmark::DoNotOptimize(m.find(i * 7919));
      }
    }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IntLookup<HashMap<int64_t, int64_t>>)->Arg(1000)->Arg(50000);
BENCHMARK(BM_IntLookup<std::unordered_map<int64_t, int64_t>>)->Arg(1000)->Arg(50000);
BENCHMARK(BM_IntLookup<boost::unordered_flat_map<int64_t, int64_t>>)->Arg(1000)->Arg(50000);

// Case-insensitive lookups of names spelt in another case.
void BM_FoldMapLookup(benchmark::State& state) {
  const int64_t n = state.range(0);
  FoldMap<int64_t, std::string_view> m(n);
  for (int64_t i = 0; i < n; ++i) m.Set(Names()[i], i, false);
  // Owns its strings, so a probe never shares its characters with the stored key and the lookup
  // has to compare the text.
  std::vector<std::string> upper;
  for (int64_t i = 0; i < n; ++i) {
    std::string u = Names()[i];
    // Changes only a to z: Sub1\Class1 becomes SUB1\CLASS1, with digits and backslashes as they
    // were.
    for (char& c : u) c = (c >= 'a' && c <= 'z') ? c - 32 : c;
    upper.push_back(std::move(u));
  }
  for (auto _ : state)
    for (const std::string& k : upper) benchmark::DoNotOptimize(m.Get(k));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FoldMapLookup)->Arg(1000);

// Building a map of n names from nothing.
template <typename Impl>
void BM_StringInsert(benchmark::State& state) {
  // The map is a temporary, so its destruction is timed together with its construction.
  for (auto _ : state) benchmark::DoNotOptimize(Impl::Make(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringInsert<Project>)->Arg(1000);
BENCHMARK(BM_StringInsert<Std>)->Arg(1000);
BENCHMARK(BM_StringInsert<Boost>)->Arg(1000);

// Adds and finds 50,000 records laid out at a given stride (bytes): the
// address's low bits carry no information at strides of 16 and more.
void BM_PointerSetStride(benchmark::State& state) {
  constexpr int64_t kRecords = 50000;
  const int64_t stride = state.range(0);
  // Only addresses in this block are used and its contents are never read. At a stride of 256 it
  // takes 12.8 MB, and all its records have the same low eight address bits.
  std::vector<char> block(static_cast<size_t>(kRecords * stride));
  for (auto _ : state) {
    // A new set in each iteration makes every Add insert an address the set does not hold yet.
    PointerSet<char> set(kRecords);
    for (int64_t i = 0; i < kRecords; ++i) set.Add(&block[i * stride]);
    for (int64_t i = 0; i < kRecords; ++i)
      benchmark::DoNotOptimize(set.Contains(&block[i * stride]));
  }
  // One item here is an Add together with a Contains.
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PointerSetStride)->Arg(8)->Arg(256);

}  // namespace
}  // namespace phpq::containers
