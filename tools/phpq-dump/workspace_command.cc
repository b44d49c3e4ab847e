// phpq-dump workspace: indexes a project as the server does (a new
// workspace from its cache, the first pass with its save, then the wait for
// the reference edges) and prints what the pass did, then one line per
// file re-indexed after it as a save in the editor does, with --settled the
// resident size once the pass's freed memory went back, then one line per
// looked-up name.

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/sched/executor.h"
#include "command.h"
#include "folder_index.h"
#include "symbol_json.h"
#include "typecache/cache_codecs.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

void PrintLine(const json::object& o) {
  const std::string text = json::serialize(o);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

int RunWorkspace(int argc, char** argv) {
  std::string php, root;
  std::vector<std::string> lookups, touched;
  bool close = false, settled = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--php=")) {
      php = std::string(arg.substr(6));
    } else if (arg.starts_with("--lookup=")) {
      lookups.emplace_back(arg.substr(9));
    } else if (arg.starts_with("--touch=")) {
      touched.emplace_back(arg.substr(8));
    } else if (arg == "--close") {
      close = true;
    } else if (arg == "--settled") {
      settled = true;
    } else if (arg.starts_with("--") || !root.empty()) {
      std::fprintf(stderr, "workspace: unexpected argument %s\n", argv[i]);
      return 2;
    } else {
      root = std::string(arg);
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "workspace: missing DIR\n");
    return 2;
  }
  if (close && !touched.empty()) {
    std::fprintf(stderr, "workspace: --touch re-indexes in an open workspace, not with --close\n");
    return 2;
  }
  // As the server's start-up does, before any cache file is read.
  typecache::RegisterCacheCodecs();
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = ProcessCpuMs();
  auto created = workspace::Workspace::Create(root, php);
  if (!created) {
    std::fprintf(stderr, "workspace: %s\n", created.error().message.c_str());
    return 1;
  }
  workspace::Workspace& ws = **created;
  if (auto failed = ws.EnsureIndexed({})) {
    std::fprintf(stderr, "workspace: %s\n", failed->message.c_str());
    return 1;
  }
  ws.ReferencesDone()->Wait();
  workspace::PassCounts counts = ws.LastPassCounts();
  double save_ms = counts.save_ms;
  if (close) {
    const auto close_start = std::chrono::steady_clock::now();
    if (auto failed = ws.Close()) {
      std::fprintf(stderr, "workspace: closing: %s\n", failed->message.c_str());
      return 1;
    }
    save_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - close_start)
            .count();
  }
  const double wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The threads the scheduler started for work, and the most alive at once.
  const base::ThreadCounts threads = base::SchedulerThreads();
  // Times with one decimal, never in exponent form.
  std::printf(
      "{\"root\":%s,\"files\":%zu,\"symbols\":%zu,\"indexed\":%zu,\"parses\":%llu,"
      "\"from_cache\":%zu,\"removed\":%zu,\"up_to_date\":%s,\"wall_ms\":%.1f,\"cpu_ms\":%.1f,"
      "\"save_ms\":%.1f,\"peak_rss_mb\":%.1f,\"threads_created\":%llu,\"threads_peak\":%llu}\n",
      json::serialize(json::string(ws.ProjectRoot())).c_str(), counts.files, ws.Symbols().Len(),
      counts.parsed, static_cast<unsigned long long>(ws.ParseCount()), counts.from_cache,
      counts.removed, ws.IsIndexUpToDate() ? "true" : "false", wall_ms, ProcessCpuMs() - cpu_start,
      save_ms, PeakRssMb(), static_cast<unsigned long long>(threads.created),
      static_cast<unsigned long long>(threads.peak));
  for (const std::string& path : touched) {
    const uint64_t parses = ws.ParseCount();
    const auto touch_start = std::chrono::steady_clock::now();
    ws.ReindexFromDisk(path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - touch_start)
            .count();
    std::printf("{\"touched\":%s,\"reindex_ms\":%.1f,\"parses\":%llu,\"symbols\":%zu}\n",
                json::serialize(json::string(path)).c_str(), ms,
                static_cast<unsigned long long>(ws.ParseCount() - parses),
                ws.Symbols().SymbolsOfFile(path).size());
  }
  if (settled) {
    // What a long-running server keeps once the pass's memory went back.
    ws.WaitForPassMemoryRelease();
    std::printf("{\"settled_rss_mb\":%.1f}\n", RssMb());
  }
  for (const std::string& name : lookups) {
    symbols::SymbolPtr s = ws.LookupSymbol(name);
    json::object l;
    l["lookup"] = name;
    l["found"] = s != nullptr;
    l["kind"] = s ? std::string(SymbolKindText(s->kind)) : std::string();
    l["file"] = s ? s->file.str() : std::string();
    l["line"] = s && s->pos ? s->pos->StartLine : 0;
    PrintLine(l);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(workspace,
                  "[--php=X.Y] [--touch=FILE]... [--settled] [--lookup=NAME]... [--close] DIR",
                  RunWorkspace);

}  // namespace phpq::tools
