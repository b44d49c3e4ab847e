// Decode + re-encode of protocol bodies with the wire codecs, beside
// Boost.JSON parse + serialize of the same bodies.

#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "lsp/marshal.h"

namespace phpq::lsp {
namespace {

// The text grows by whole lines until it holds at least 1 << 20 (1048576) bytes, so it overshoots
// by less than one line. The line mixes tabs, newlines, quotes, a two-byte UTF-8 character and
// markup signs, which gives the string codec escapes to handle as well as plain runs. The params
// are encoded first because the message carries them as ready bytes.
std::string BigDidChange() {
  std::string text;
  while (text.size() < (1 << 20)) {
    text += "<?php\n\tfunction f($a) { return \"x\" . $a; } // caf\xc3\xa9 <b> & more\n";
  }
  DidChangeTextDocumentParams p;
  p.text_document = {"file:///project/src/Big.php", 12};
  p.content_changes.emplace().push_back({std::nullopt, text});
  Message m;
  m.jsonrpc = "2.0";
  m.method = "textDocument/didChange";
  m.params.bytes = MarshalJSON(p).value();
  return MarshalJSON(m).value();
}

std::vector<std::string> SmallRequests() {
  std::vector<std::string> bodies;
  for (int i = 0; i < 10000; ++i) {
    bodies.push_back(
        R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
        R"(,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p/src/F)" +
        std::to_string(i % 97) + R"(.php"},"position":{"line":)" + std::to_string(i % 500) +
        R"(,"character":17}}})");
  }
  return bodies;
}

// did_change picks the type that the params are decoded into, so it has to match the bodies: true
// for those of Big(), false for those of Small().
void Ours(benchmark::State& state, const std::vector<std::string>& bodies, bool did_change) {
  size_t bytes = 0;
  for (const auto& b : bodies) bytes += b.size();
  for (auto _ : state) {
    for (const auto& body : bodies) {
      Message m;
      if (ReadRecord(body, &m)) state.SkipWithError("decode");
      std::string params;
      if (did_change) {
        DidChangeTextDocumentParams p;
        if (DecodeParams(&m, &p)) state.SkipWithError("params");
        params = MarshalJSON(p).value();
      } else {
        TextDocumentPositionParams p;
        if (DecodeParams(&m, &p)) state.SkipWithError("params");
        params = MarshalJSON(p).value();
      }
      // The freshly encoded params replace the bytes that came with the body, so the final
      // encoding writes out the codec's own result.
      m.params.bytes = std::move(params);
      benchmark::DoNotOptimize(MarshalJSON(m).value());
    }
  }
  // Only input bytes count, once per round trip; the output is not added.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Boost(benchmark::State& state, const std::vector<std::string>& bodies) {
  size_t bytes = 0;
  for (const auto& b : bodies) bytes += b.size();
  for (auto _ : state) {
    for (const auto& body : bodies) {
      // The whole body goes through a generic JSON value, with no typed params step as in Ours.
      benchmark::DoNotOptimize(boost::json::serialize(boost::json::parse(body)));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const std::vector<std::string>& Big() {
  // Built on the first call, which is made while the arguments of Ours or Boost are evaluated and
  // so before their timed loops. Both sides then read the same bodies.
  static const std::vector<std::string> bodies{BigDidChange()};
  return bodies;
}
const std::vector<std::string>& Small() {
  static const std::vector<std::string> bodies = SmallRequests();
  return bodies;
}

void BM_DidChange1MB_Ours(benchmark::State& s) { Ours(s, Big(), true); }
void BM_DidChange1MB_Boost(benchmark::State& s) { Boost(s, Big()); }
void BM_SmallRequests_Ours(benchmark::State& s) { Ours(s, Small(), false); }
void BM_SmallRequests_Boost(benchmark::State& s) { Boost(s, Small()); }
BENCHMARK(BM_DidChange1MB_Ours);
BENCHMARK(BM_DidChange1MB_Boost);
BENCHMARK(BM_SmallRequests_Ours);
BENCHMARK(BM_SmallRequests_Boost);

}  // namespace
}  // namespace phpq::lsp
