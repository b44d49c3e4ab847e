// The HTML tag helpers over WordPress: the tag walk over its PHP files and
// the script-aware end-tag search over its scripts (each wrapped in a script
// element), beside a memchr walk for "<" over the same bytes as a floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/html/tag_walk.h"
#include "format/html/tags.h"
#include "format_inputs.h"

namespace phpq::bench {
namespace {

// The PHP inputs that are WordPress's.
const std::vector<const std::string*>& WordPressFiles() {
  // Times the tag walk and the end-tag search, each paired with a plain memchr count over the same
  // strings, so the distance to the floor can be read off directly. The file pointers and the
  // wrapped scripts are made on first use and then kept; the pointers refer to strings that
  // PhpInputs() holds for the life of the process. Results go through DoNotOptimize, so the
  // compiler cannot drop the work.
  static const std::vector<const std::string*> files = [] {
    std::vector<const std::string*> out;
    const FormatInputs& inputs = PhpInputs();
    for (size_t i = 0; i < inputs.paths.size(); ++i) {
      if (inputs.paths[i].find("/wordpress/") != std::string::npos) {
        out.push_back(inputs.texts[i].get());
      }
    }
    return out;
  }();
  return files;
}

const std::vector<std::string>& WrappedScripts() {
  static const std::vector<std::string> scripts = [] {
    std::vector<std::string> out;
    // The wrapping is done ahead of the timing and adds 17 bytes to each script, which Bytes()
    // counts for both script benchmarks.
    for (const auto& text : JsInputs().texts) out.push_back("<script>" + *text + "</script>");
    return out;
  }();
  return scripts;
}

// Takes the walk's callbacks and does no work of its own, so the time measured is that of the walk
// and its virtual calls. Each callback hands on a value it was given, to keep that value from
// being optimized away.
class NullVisitor : public format::html::TagWalkVisitor {
 public:
  void Php(int64_t, int64_t end) override { benchmark::DoNotOptimize(end); }
  void Unclosed(int64_t start) override { benchmark::DoNotOptimize(start); }
  void Tag(int64_t, int64_t end, int64_t, const format::html::HtmlToken& t) override {
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(t.Attributes.size());
  }
  void RawContent(std::string_view, int64_t, int64_t end) override {
    benchmark::DoNotOptimize(end);
  }
};

int64_t CountOpeners(std::string_view text) {
  int64_t n = 0;
  // The count goes up after a hit only, as the break skips the increment: "a<b<" gives 2, and a
  // text without "<" or an empty one gives 0.
  for (const char* p = text.data(); p < text.data() + text.size(); ++n) {
    p = static_cast<const char*>(std::memchr(p, '<', text.data() + text.size() - p));
    if (p == nullptr) break;
    ++p;
  }
  return n;
}

int64_t Bytes(const std::vector<const std::string*>& texts) {
  int64_t bytes = 0;
  for (const std::string* t : texts) bytes += static_cast<int64_t>(t->size());
  return bytes;
}

int64_t Bytes(const std::vector<std::string>& texts) {
  int64_t bytes = 0;
  for (const std::string& t : texts) bytes += static_cast<int64_t>(t.size());
  return bytes;
}

void BM_TagWalk(benchmark::State& state) {
  const auto& files = WordPressFiles();
  format::FormatSettingsLease settings = format::AcquireFormatOptions();
  NullVisitor visitor;
  for (auto _ : state) {
    for (const std::string* text : files) {
      benchmark::DoNotOptimize(format::html::WalkTags(*text, *settings, {}, visitor));
    }
  }
  state.SetBytesProcessed(state.iterations() * Bytes(files));
}
// The shared "html_tags/" prefix lets one benchmark filter select the walks together with their
// floors.
BENCHMARK(BM_TagWalk)->Name("html_tags/walk_php")->Unit(benchmark::kMillisecond);

void BM_MemchrPhp(benchmark::State& state) {
  const auto& files = WordPressFiles();
  for (auto _ : state) {
    for (const std::string* text : files) benchmark::DoNotOptimize(CountOpeners(*text));
  }
  state.SetBytesProcessed(state.iterations() * Bytes(files));
}
BENCHMARK(BM_MemchrPhp)->Name("html_tags/memchr_php")->Unit(benchmark::kMillisecond);

void BM_ScriptScan(benchmark::State& state) {
  const auto& scripts = WrappedScripts();
  for (auto _ : state) {
    for (const std::string& text : scripts) {
      // The search starts at 8, the length of "<script>", which is the first byte of the script's
      // content.
      benchmark::DoNotOptimize(format::html::FindClosingTag(text, 8, "script"));
    }
  }
  state.SetBytesProcessed(state.iterations() * Bytes(scripts));
}
BENCHMARK(BM_ScriptScan)->Name("html_tags/script_scan_js")->Unit(benchmark::kMillisecond);

void BM_MemchrJs(benchmark::State& state) {
  const auto& scripts = WrappedScripts();
  for (auto _ : state) {
    for (const std::string& text : scripts) benchmark::DoNotOptimize(CountOpeners(text));
  }
  state.SetBytesProcessed(state.iterations() * Bytes(scripts));
}
BENCHMARK(BM_MemchrJs)->Name("html_tags/memchr_js")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
