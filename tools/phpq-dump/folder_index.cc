#include "folder_index.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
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

// The file's bytes, or null when it cannot be read. Plain system calls: a
// stream's buffer and locale cost more than the read itself on small files.
std::shared_ptr<const std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto text = std::make_shared<std::string>();
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
  if (ok) {
    text->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text->size()) {
      ssize_t n = ::read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;  // a file cut short since fstat keeps what it has
        break;
      }
      got += static_cast<size_t>(n);
    }
    text->resize(got);
  }
  ::close(fd);
  return ok ? std::move(text) : nullptr;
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
  std::atomic<size_t> bytes{0}, unreadable{0}, refiled{0};
  std::atomic<int64_t> filing_us{0};
  std::mutex counts_mu;
  // By file: the names only the finished index settles.
  std::vector<std::vector<symbols::DeferredName>> deferred(files.size());

  // One parse per file: its declarations, and its edges with the names
  // that wait for every declaration filed as they would be without them.
  ForEachBatch(files.size(), stats.threads, [&](size_t first, size_t last) {
    std::vector<symbols::FileSymbolList> symbol_batch;
    std::vector<symbols::FileEdges> edge_batch;
    std::array<size_t, 256> kinds{};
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
      symbol_batch.push_back(std::move(f));
      symbols::FileEdges e{files[i],
                           symbols::CollectReferencesDeferred(files[i], parsed->root, deferred[i])};
      for (const symbols::RefEdge& edge : e.edges) ++kinds[static_cast<uint8_t>(edge.kind)];
      edge_batch.push_back(std::move(e));
    }
    Timed(filing_us, [&] {
      index.ReplaceFileSymbolsBatch(std::move(symbol_batch));
      index.SetFileEdgesBatch(std::move(edge_batch));
    });
    std::lock_guard lock(counts_mu);
    for (size_t k = 0; k < kinds.size(); ++k) stats.edges_by_kind[k] += kinds[k];
  });
  stats.pass_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  // Every declaration is in: the files whose deferred names settle on a
  // global function or constant file their edges again, so retargeted.
  ForEachBatch(files.size(), stats.threads, [&](size_t first, size_t last) {
    std::vector<symbols::FileEdges> batch;
    for (size_t i = first; i < last; ++i) {
      std::vector<symbols::DeferredName> names = std::move(deferred[i]);
      bool global = std::any_of(names.begin(), names.end(), [&](const symbols::DeferredName& n) {
        return symbols::SettlesGlobal(index, n.qualified, n.global, n.constant);
      });
      if (!global) continue;
      std::vector<symbols::RefEdge> edges = index.EdgesOfFile(files[i]);
      if (symbols::SettleDeferred(index, names, edges)) {
        batch.push_back({files[i], std::move(edges)});
        ++refiled;
      }
    }
    Timed(filing_us, [&] { index.SetFileEdgesBatch(std::move(batch)); });
  });

  stats.bytes = bytes.load();
  stats.unreadable = unreadable.load();
  stats.refiled = refiled.load();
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

}  // namespace phpq::tools
