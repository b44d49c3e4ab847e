#include "folder_index.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/sched/executor.h"
#include "base/sched/task_group.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBatch = 64;
constexpr size_t kClaim = 2;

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

// Runs work(batch) over batches of up to kBatch file numbers on `threads`
// threads. Files are claimed a few at a time, so no thread runs out of
// files while another still has a batch's worth ahead of it.
template <typename Work>
void ForEachBatch(size_t count, int threads, Work&& work) {
  std::atomic<size_t> cursor{0};
  base::Executor pool(threads);
  base::TaskGroup group(base::Lane::kIndexing, &pool);
  for (int t = 0; t < threads; ++t) {
    group.Run([&] {
      std::vector<size_t> batch;
      while (true) {
        size_t first = cursor.fetch_add(kClaim);
        for (size_t i = first; i < std::min(count, first + kClaim); ++i) batch.push_back(i);
        if (batch.size() >= kBatch || (first >= count && !batch.empty())) {
          work(batch);
          batch.clear();
        }
        if (first >= count) return;
      }
    });
  }
  group.Wait();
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

// Batches made ready by the parsing threads wait here for whichever thread
// is filing them: a thread that finds another one at it goes back to
// parsing instead of waiting for the index's write lock. `file` files one
// batch.
template <typename Batch>
class FilingQueue {
 public:
  using File = std::function<void(Batch&)>;
  FilingQueue(File file, std::atomic<int64_t>& filing_us)
      : file_(std::move(file)), filing_us_(filing_us) {}

  // Queues the batch, then files what waits unless another thread is.
  void Add(Batch batch) {
    {
      std::lock_guard lock(mu_);
      waiting_.push_back(std::move(batch));
    }
    FileWaiting();
  }

  // Files until nothing waits, unless another thread is filing: that one
  // looks again after it stops, so no batch is left behind.
  void FileWaiting() {
    while (true) {
      std::unique_lock filing(filing_mu_, std::try_to_lock);
      if (!filing.owns_lock()) return;
      while (true) {
        std::vector<Batch> taken;
        {
          std::lock_guard lock(mu_);
          taken.swap(waiting_);
        }
        if (taken.empty()) break;
        Timed(filing_us_, [&] {
          for (Batch& b : taken) file_(b);
        });
      }
      filing.unlock();
      std::lock_guard lock(mu_);
      if (waiting_.empty()) return;
    }
  }

 private:
  const File file_;
  std::atomic<int64_t>& filing_us_;
  std::mutex mu_;  // guards waiting_
  std::vector<Batch> waiting_;
  std::mutex filing_mu_;  // held by the thread filing
};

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
  std::atomic<size_t> bytes{0}, unreadable{0}, retargeted{0};
  std::atomic<int64_t> filing_us{0};
  std::mutex counts_mu;
  // By file: the names only the finished index settles.
  std::vector<std::vector<symbols::DeferredName>> deferred(files.size());
  // Symbols and edges have a lock each: two threads may file at once.
  FilingQueue<symbols::PreparedSymbols> symbol_queue(
      [&](symbols::PreparedSymbols& b) { index.ReplacePreparedSymbols(std::move(b)); }, filing_us);
  FilingQueue<symbols::PreparedEdges> edge_queue(
      [&](symbols::PreparedEdges& b) { index.SetPreparedEdges(b); }, filing_us);

  // One parse per file: its declarations, and its edges with the names
  // that wait for every declaration filed as they would be without them.
  ForEachBatch(files.size(), stats.threads, [&](const std::vector<size_t>& batch) {
    std::vector<symbols::FileSymbolList> symbol_batch;
    // Each file's edges are packed as soon as they are out: a batch of
    // full edges (texts and file path in every one) would be held by every
    // thread at once.
    symbols::PreparedEdges edge_batch;
    std::vector<symbols::FileEdges> one_file(1);
    std::array<size_t, 256> kinds{};
    for (size_t i : batch) {
      auto text = ReadFile(files[i]);
      if (text == nullptr) {
        ++unreadable;
        continue;
      }
      bytes += text->size();
      auto parsed = parsecache::ParseText(std::move(text), options);
      symbols::FileSymbolList f{files[i], {}};
      symbols::ShareAll(symbols::CollectFileSymbols(files[i], parsed->root), f.symbols);
      symbol_batch.push_back(std::move(f));
      one_file[0] = {files[i], symbols::CollectReferencesDeferred(parsed->root, deferred[i])};
      for (const symbols::RefEdge& edge : one_file[0].edges) {
        ++kinds[static_cast<uint8_t>(edge.kind)];
      }
      symbols::PreparedEdges packed = symbols::SymbolIndex::PrepareEdges(one_file);
      for (auto& packed_file : packed.files) edge_batch.files.push_back(std::move(packed_file));
    }
    symbol_queue.Add(symbols::SymbolIndex::PrepareSymbols(std::move(symbol_batch)));
    edge_queue.Add(std::move(edge_batch));
    std::lock_guard lock(counts_mu);
    for (size_t k = 0; k < kinds.size(); ++k) stats.edges_by_kind[k] += kinds[k];
  });
  symbol_queue.FileWaiting();
  edge_queue.FileWaiting();
  stats.pass_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  // Every declaration is in: the edges whose deferred names settle on a
  // global function or constant are pointed at it.
  ForEachBatch(files.size(), stats.threads, [&](const std::vector<size_t>& batch) {
    for (size_t i : batch) {
      std::vector<symbols::DeferredName> names = std::move(deferred[i]);
      std::vector<symbols::EdgeRetarget> changes = symbols::SettleDeferred(index, names);
      if (changes.empty()) continue;
      Timed(filing_us, [&] { index.RetargetFileEdges(files[i], changes); });
      ++retargeted;
    }
  });

  stats.bytes = bytes.load();
  stats.unreadable = unreadable.load();
  stats.retargeted = retargeted.load();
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

double RssMb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace phpq::tools
