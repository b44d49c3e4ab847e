// format_bench [--list=FILE] [--js-list=FILE] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench_corpus.h"
#include "format_inputs.h"

namespace phpq::bench {
namespace {

namespace fs = std::filesystem;

// Supplies the PHP and script texts that the benchmarks share, and runs them. main() stores the
// two list names first; PhpInputs() and JsInputs() read them on their first call and keep the
// result for the rest of the process. A list name set after that first call would have no effect.
// An empty name selects the default folders.
std::string php_list;
std::string js_list;

FormatInputs ReadList(const std::string& list) {
  FormatInputs inputs;
  std::ifstream in(list);
  for (std::string path; std::getline(in, path);) {
    // Blank lines and files that cannot be opened are passed over, so `paths[i]` and `texts[i]`
    // stay the same file.
    if (path.empty()) continue;
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    auto text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(file),
                                                    std::istreambuf_iterator<char>());
    inputs.bytes += text->size();
    inputs.paths.push_back(path);
    inputs.texts.push_back(std::move(text));
  }
  return inputs;
}

// Scripts below a folder, sorted by path; minified ones are left out, as
// nobody formats them.
FormatInputs ReadScripts(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The error code keeps the walk from throwing: a missing folder gives empty inputs with `bytes`
  // 0.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (it->is_regular_file(ec) && path.ends_with(".js") && !path.ends_with(".min.js")) {
      paths.push_back(path);
    }
  }
  std::sort(paths.begin(), paths.end());
  FormatInputs inputs;
  for (const std::string& path : paths) {
    std::ifstream file(path, std::ios::binary);
    auto text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(file),
                                                    std::istreambuf_iterator<char>());
    inputs.bytes += text->size();
    inputs.paths.push_back(path);
    inputs.texts.push_back(std::move(text));
  }
  return inputs;
}

}  // namespace

const FormatInputs& PhpInputs() {
  static const FormatInputs inputs = [] {
    if (!php_list.empty()) return ReadList(php_list);
    PhpCorpus corpus = ReadPhpCorpus("/usr/share/wordpress,/usr/share/php/Symfony");
    return FormatInputs{std::move(corpus.paths), std::move(corpus.texts), corpus.bytes};
  }();
  return inputs;
}

const FormatInputs& JsInputs() {
  static const FormatInputs inputs =
      js_list.empty() ? ReadScripts("/usr/share/wordpress") : ReadList(js_list);
  return inputs;
}

}  // namespace phpq::bench

int main(int argc, char** argv) {
  // Both list flags are taken out of argv before the library sees it; left in, they would be
  // reported as unrecognized below and the program would end with 1.
  phpq::bench::php_list = phpq::bench::TakeArgument(&argc, argv, "--list=", "");
  phpq::bench::js_list = phpq::bench::TakeArgument(&argc, argv, "--js-list=", "");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
