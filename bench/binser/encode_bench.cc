// Encoding 200 000 realistic Symbols: the binser stream at levels 0 and 2
// beside the JSON rendering of the same records (ToJson, built on
// Boost.JSON values, then serialize), all in one run. Counters give MB/s of
// output and records per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "binser/json.h"
#include "binser/records.h"
#include "binser/stream.h"
#include "binser/type_names.h"

namespace phpq::binser {
namespace {

constexpr int kSymbols = 200000;

class VectorSink final : public ByteSink {
 public:
  base::Result<size_t> Write(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }
  std::vector<uint8_t> bytes_;
};

const std::vector<symbols::Symbol>& Symbols() {
  static const std::vector<symbols::Symbol> all = [] {
    std::vector<symbols::Symbol> out;
    out.reserve(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
      symbols::Symbol s;
      s.kind = symbols::SymbolKind::kMethod;
      s.name = "handleRequest" + std::to_string(i % 977);
      s.owner_fqcn = "App\\Http\\Controllers\\Controller" + std::to_string(i / 50);
      s.fqcn = s.owner_fqcn + "::" + s.name;
      s.namespace_name = "App\\Http\\Controllers";
      s.file = "/srv/app/src/Http/Controllers/Controller" + std::to_string(i / 50) + ".php";
      s.pos = lexer::Position{i % 4000 + 1, i % 4000 + 12, i * 40, i * 40 + 380};
      s.visibility = symbols::Visibility::kPublic;
      for (int p = 0; p < 1 + i % 4; ++p) {
        symbols::ParamInfo param;
        param.name = "$arg" + std::to_string(p);
        param.type = p % 2 ? "?string" : "array<int, Request>";
        param.has_default = p > 1;
        param.default_value = p > 1 ? "null" : "";
        s.params.push_back(std::move(param));
      }
      s.return_type = "Response|null";
      s.doc = "/**\n * Handles one request and returns the response.\n * @param array $arg0\n */";
      types::TemplateParam t;
      t.name = "T";
      t.bound = types::MakeClassType("App\\Model");
      s.templates.push_back(t);
      types::GenericRef ref;
      ref.fqcn = "App\\Base";
      ref.args = {types::MakeUnionType({types::IntType(), types::NullType()}),
                  types::MakeArrayType(types::MakeClassType("App\\Item"))};
      s.generic_extends.push_back(std::move(ref));
      s.NormalizeKeys();
      out.push_back(std::move(s));
    }
    return out;
  }();
  return all;
}

void Report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSymbols, benchmark::Counter::kIsRate);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_BinserEncode(benchmark::State& state) {
  RegisterTypeNames();
  const auto& symbols = Symbols();
  const unsigned level = static_cast<unsigned>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    VectorSink sink;
    sink.bytes_.reserve(64 << 20);
    if (Status failed = WriteStream(sink, symbols, level, true)) {
      state.SkipWithError(failed->message.c_str());
      return;
    }
    bytes = sink.bytes_.size();
    benchmark::DoNotOptimize(sink.bytes_.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_BinserEncode)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonEncode(benchmark::State& state) {
  const auto& symbols = Symbols();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = boost::json::serialize(ToJson(symbols));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace phpq::binser
