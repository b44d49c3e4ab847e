// The template index over a generated tree of 2,000 templates that extend,
// include and import one another at random (cycles included): the build
// time of the index (walk, reading and indexing), its entries, and the time
// of VisibleVariableNames per template (p50, p99).
//
//   templates_index_bench [--templates=N] [--seed=N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "templates/index_building.h"
#include "templates/template_index.h"
#include "templates/visible.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Spreads the templates over at most 50 folders: Name(123) is t23/page123. The full number stays
// in the last part, so no two indexes share a name.
std::string Name(int i) { return "t" + std::to_string(i % 50) + "/page" + std::to_string(i); }

// Takes its draws from the caller's rng in a fixed order, so a text depends on the seed and on the
// templates generated before it; one more draw here changes the rest of the tree. Targets run from
// 0 to n - 1 without leaving out i, so a template can name itself. n must be at least 1 for the
// modulo.
std::string Template(int i, int n, std::mt19937& rng) {
  std::string out;
  if (rng() % 3 != 0) out += "{% extends '" + Name(static_cast<int>(rng() % n)) + "' %}\n";
  for (int k = 0; k < 2; ++k) {
    out += "{% include '" + Name(static_cast<int>(rng() % n)) + "' %}\n";
  }
  out += "{% import '" + Name(static_cast<int>(rng() % n)) + "' as m %}\n";
  // own7 is set in page7 alone while title is set in every template, which gives both unique and
  // shared variable names.
  out += "{% set own" + std::to_string(i) + " = 1 %}{% set title = 'x' %}\n";
  out += "{% block content %}\n";
  for (int k = 0; k < 10; ++k) {
    out += "  {% for item in items %}{{ item.name |> upper }} {{ @card(item) }}{% endfor %}\n";
    out += "  <p>{{ user.profile.name }} {{ v" + std::to_string(rng() % 100) + " }}</p>\n";
  }
  out += "{% endblock %}\n{% macro @card(x) %}{{ x }}{% endmacro %}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 2000;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // atoi returns 0 for text that is no number and max raises it to 1, since n is a divisor below
    // and the percentiles need one time at least.
    if (arg.rfind("--templates=", 0) == 0) n = std::max(1, std::atoi(arg.c_str() + 12));
    if (arg.rfind("--seed=", 0) == 0) seed = static_cast<unsigned>(std::atoi(arg.c_str() + 7));
  }
  const fs::path root =
      fs::temp_directory_path() / ("phpq-template-index-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::mt19937 rng(seed);
  size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    const fs::path file = root / (Name(i) + ".tpl");
    fs::create_directories(file.parent_path());
    const std::string text = Template(i, n, rng);
    bytes += text.size();
    std::ofstream(file) << text;
  }
  // canonical fails on a missing path, so the root is resolved after the files are written.
  const std::string real = fs::canonical(root).string();

  const auto began = Clock::now();
  auto index = phpq::templates::NewTemplateIndex();
  const auto files = phpq::templates::IndexTemplateRoot(index.get(), real, {real});
  const double build_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  size_t entries = 0;
  for (const auto* map : {&index->Variables, &index->Blocks, &index->Macros}) {
    for (const auto& [_, names] : map->Items()) {
      for (const auto& [__, list] : names.Items()) entries += list.size();
    }
  }

  std::vector<double> times;
  size_t known = 0;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    known += phpq::templates::VisibleVariableNames(index.get(), Name(i), -1).size();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  // Reads the sorted times at a position rounded down: for 2000 templates p99 is times[1979], as
  // 0.99 * 1999 is 1979.01.
  auto pct = [&](double p) { return times[static_cast<size_t>(p * (times.size() - 1))]; };
  std::printf(
      "templates %zu, %zu bytes, entries %zu, build %.1f ms, VisibleVariableNames p50 %.3f ms, "
      "p99 %.3f ms, max %.3f ms, mean known %.1f\n",
      files.size(), bytes, entries, build_ms, pct(0.5), pct(0.99), times.back(),
      static_cast<double>(known) / n);
  fs::remove_all(root);
  return 0;
}
