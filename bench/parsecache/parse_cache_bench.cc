// Costs of the parse cache's paths: a hit (one status query and a lookup),
// a touched but unchanged file (status, read, SHA-256, no parse), and the
// parses behind a miss: pooled, detached one-shot and the spare parser.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "parsecache/parse_cache.h"
#include "parsecache/parse_source.h"

namespace phpq::parsecache {
namespace {

// A PHP file of about `classes` * 400 bytes, shaped like library code.
std::string Source(int classes) {
  // The index goes into the class name and a default value, so no two classes in the text are
  // alike.
  std::string s = "<?php\nnamespace Bench\\Code;\n\nuse Some\\Other\\Thing;\n\n";
  for (int i = 0; i < classes; ++i) {
    std::string n = std::to_string(i);
    s += "/** A class. */\nclass C" + n +
         " extends Base implements I {\n"
         "    private array $items = [];\n"
         "    public function __construct(private int $x = " +
         n +
         ") {}\n"
         "    public function get(string $key, ?Thing $t = null): ?string {\n"
         "        if (isset($this->items[$key])) { return $this->items[$key] . 'x'; }\n"
         "        foreach ($this->items as $k => $v) { $t?->call($k, $v + 1); }\n"
         "        return null;\n    }\n}\n\n";
  }
  return s;
}

// The name depends only on the process id, so two objects alive at once would share one file, and
// the first to go would remove it for both. Each benchmark here holds just one.
class TempFile {
 public:
  explicit TempFile(const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              ("phpq-parsecache-bench-" + std::to_string(::getpid()) + ".php")) {
    // The stream is a temporary that closes at the end of this statement, so the text has been
    // written out before the constructor returns.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void BM_GetParseHit(benchmark::State& state) {
  TempFile file(Source(50));
  ParseCache cache;
  (void)cache.GetParse(file.Path(), 0);
  // The call before the loop has already filled the cache, and nothing touches the file
  // afterwards, so the loop times repeated lookups and not the first parse.
  for (auto _ : state) benchmark::DoNotOptimize(cache.GetParse(file.Path(), 0));
}
BENCHMARK(BM_GetParseHit);

void BM_GetParseTouchedUnchanged(benchmark::State& state) {
  std::string text = Source(static_cast<int>(state.range(0)));
  TempFile file(text);
  ParseCache cache;
  (void)cache.GetParse(file.Path(), 0);
  auto t = std::filesystem::last_write_time(file.Path());
  for (auto _ : state) {
    // A step of a whole second gives the file a new time in every round, even where the file
    // system stores times coarsely. The content stays the same, and setting the time is part of
    // what is measured.
    t += std::chrono::seconds(1);
    std::filesystem::last_write_time(file.Path(), t);
    benchmark::DoNotOptimize(cache.GetParse(file.Path(), 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// With classes of about 400 bytes, these sizes are roughly 4 KB and 100 KB.
BENCHMARK(BM_GetParseTouchedUnchanged)->Arg(10)->Arg(250);

// The source is built and checked before the timed loop. The callable must keep its own result
// alive with DoNotOptimize, since nothing is handed back here.
template <class Parse>
void ParseLoop(benchmark::State& state, Parse parse) {
  auto text = std::make_shared<const std::string>(Source(static_cast<int>(state.range(0))));
  // A source with syntax errors would time error handling in place of a normal parse, so the run
  // is given up.
  if (!ParseText(text)->errors.empty()) {
    state.SkipWithError("the benchmark source does not parse cleanly");
    return;
  }
  for (auto _ : state) parse(text);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text->size()));
}

void BM_ParsePooled(benchmark::State& state) {
  ParseLoop(state, [](const auto& text) {
    benchmark::DoNotOptimize(ParseText(text, ParseOptions{.mode = ParseMode::kPooled}));
  });
}
BENCHMARK(BM_ParsePooled)->Arg(10)->Arg(250);

void BM_ParseFresh(benchmark::State& state) {
  ParseLoop(state, [](const auto& text) { benchmark::DoNotOptimize(ParseText(text)); });
}
BENCHMARK(BM_ParseFresh)->Arg(10)->Arg(250);

void BM_WithParsed(benchmark::State& state) {
  ParseLoop(state, [](const auto& text) {
    // The tree arrives as a callback argument and not as a return value, so it is consumed inside
    // the callback.
    WithParsed(*text, 0, [](const ast::Node* root, const std::vector<SyntaxError>&) {
      benchmark::DoNotOptimize(root);
    });
  });
}
BENCHMARK(BM_WithParsed)->Arg(10)->Arg(250);

}  // namespace
}  // namespace phpq::parsecache
