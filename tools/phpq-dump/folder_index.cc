#include "folder_index.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBatch = 64;

std::shared_ptr<const std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  std::streamoff size = in.tellg();
  if (size < 0) return nullptr;
  auto text = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text->data(), size)) return nullptr;
  return text;
}

// Runs work(first, last) over batches of the files on `threads` threads.
template <typename Work>
void ForEachBatch(size_t count, int threads, Work&& work) {
  std::atomic<size_t> cursor{0};
  std::vector<std::jthread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      while (true) {
        size_t first = cursor.fetch_add(kBatch);
        if (first >= count) return;
        work(first, std::min(count, first + kBatch));
      }
    });
  }
}

// Adds the wall time of f() to total.
template <typename F>
void Timed(std::atomic<int64_t>& total_us, F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  total_us += std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
}

}  // namespace

std::vector<std::string> PhpFilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().extension() == ".php" && fs::is_regular_file(it->symlink_status(type_ec))) {
      files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

FolderIndexStats IndexFiles(const std::vector<std::string>& files, symbols::SymbolIndex& index,
                            int version, int threads) {
  FolderIndexStats stats;
  stats.threads = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  stats.files = files.size();
  parsecache::ParseOptions options;
  options.version = version == 0 ? lexer::kPhpNewest : version;
  options.mode = parsecache::ParseMode::kPooled;
  auto start = std::chrono::steady_clock::now();
  stats.rss_start_mb = CurrentRssMb();
  std::atomic<size_t> bytes{0}, unreadable{0};
  std::atomic<int64_t> filing_us{0};

  ForEachBatch(files.size(), stats.threads, [&](size_t first, size_t last) {
    std::vector<symbols::FileSymbolList> batch;
    for (size_t i = first; i < last; ++i) {
      auto text = ReadFile(files[i]);
      if (text == nullptr) {
        ++unreadable;
        continue;
      }
      bytes += text->size();
      auto parsed = parsecache::ParseText(std::move(text), options);
      symbols::FileSymbolList f{files[i], {}};
      for (symbols::Symbol& s : symbols::CollectFileSymbols(files[i], parsed->root)) {
        f.symbols.push_back(symbols::Share(std::move(s)));
      }
      batch.push_back(std::move(f));
    }
    Timed(filing_us, [&] { index.ReplaceFileSymbolsBatch(std::move(batch)); });
  });

  stats.rss_after_symbols_mb = CurrentRssMb();
  stats.symbols_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::mutex counts_mu;
  ForEachBatch(files.size(), stats.threads, [&](size_t first, size_t last) {
    std::vector<symbols::FileEdges> batch;
    std::array<size_t, 256> kinds{};
    for (size_t i = first; i < last; ++i) {
      auto text = ReadFile(files[i]);
      if (text == nullptr) continue;
      auto parsed = parsecache::ParseText(std::move(text), options);
      symbols::FileEdges f{files[i],
                           symbols::CollectReferences(files[i], parsed->root, &index, {})};
      for (const symbols::RefEdge& e : f.edges) ++kinds[static_cast<uint8_t>(e.kind)];
      batch.push_back(std::move(f));
    }
    Timed(filing_us, [&] { index.SetFileEdgesBatch(std::move(batch)); });
    std::lock_guard lock(counts_mu);
    for (size_t k = 0; k < kinds.size(); ++k) stats.edges_by_kind[k] += kinds[k];
  });

  stats.rss_end_mb = CurrentRssMb();
  stats.bytes = bytes.load();
  stats.unreadable = unreadable.load();
  stats.filing_ms = static_cast<double>(filing_us.load()) / 1000.0;
  stats.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return stats;
}

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double CurrentRssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  if (!(statm >> pages_total >> pages_resident)) return 0;
  return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace phpq::tools
