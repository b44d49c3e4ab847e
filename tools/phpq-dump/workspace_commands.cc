// `phpq-dump normalize-root PATH...` and `phpq-dump workspaces [--threads=N] ROOT...`:
// the registry's keys and its one-workspace-per-root rule from outside.
#include <atomic>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/sched/executor.h"
#include "base/sched/signal.h"
#include "base/sched/task_group.h"
#include "command.h"
#include "typecache/cache_codecs.h"
#include "workspace/registry.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

// Returns the text with its quotes and escapes, so the printf formats that use it place %s without
// quotes.
std::string Quoted(const std::string& text) {
  return boost::json::serialize(boost::json::string(text));
}

int RunNormalizeRoot(int argc, char** argv) {
  if (argc == 0) {
    std::fprintf(stderr, "usage: phpq-dump normalize-root PATH...\n");
    return 2;
  }
  for (int i = 0; i < argc; ++i) {
    std::printf("{\"path\":%s,\"key\":%s}\n", Quoted(argv[i]).c_str(),
                Quoted(workspace::NormalizeRoot(argv[i])).c_str());
  }
  return 0;
}

// The project workspace with its creation number, so the lines can show
// which object each open returned.
class CountingWorkspace {
 public:
  // Atomic because several workers can create workspaces at once. The first number handed out is
  // 1, which leaves 0 free to mean "no workspace" in the printed lines.
  static inline std::atomic<int> created{0};

  // The number is taken only after the real workspace exists, so a failed creation uses none up.
  static base::Result<std::shared_ptr<CountingWorkspace>> Create(std::string_view root,
                                                                 std::string_view php_version) {
    auto real = workspace::Workspace::Create(root, php_version);
    if (!real) return std::unexpected(real.error());
    auto w = std::make_shared<CountingWorkspace>();
    w->real_ = std::move(*real);
    w->id_ = ++created;
    return w;
  }
  // These forwarders give WorkspaceRegistry, a template over the workspace type, the real
  // workspace's behaviour unchanged.
  std::optional<base::Error> LoadOnce(std::stop_token stop) { return real_->LoadOnce(stop); }
  std::shared_ptr<base::Signal> IndexDone() { return real_->IndexDone(); }
  std::shared_ptr<base::Signal> VendorReady() { return real_->VendorReady(); }
  std::optional<base::Error> Close() { return real_->Close(); }
  const std::string& ProjectRoot() const { return real_->ProjectRoot(); }
  int id() const { return id_; }

 private:
  std::shared_ptr<workspace::Workspace> real_;
  int id_ = 0;
};

int RunWorkspaces(int argc, char** argv) {
  typecache::RegisterCacheCodecs();
  long threads = 4;
  std::vector<std::string> roots;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--threads=", 0) == 0) {
      char* end = nullptr;
      threads = std::strtol(arg.c_str() + 10, &end, 10);
      // The range check also keeps the later cast of threads to int lossless.
      if (end == arg.c_str() + 10 || *end != '\0' || threads < 1 || threads > 256) {
        std::fprintf(stderr, "phpq-dump workspaces: bad thread count: %s\n", arg.c_str() + 10);
        return 2;
      }
    } else {
      roots.push_back(arg);
    }
  }
  if (roots.empty()) {
    std::fprintf(stderr, "usage: phpq-dump workspaces [--threads=N] ROOT...\n");
    return 2;
  }
  workspace::WorkspaceRegistry<CountingWorkspace> registry;
  // Guards seen, which the workers fill concurrently.
  std::mutex mu;
  std::vector<std::set<int>> seen(roots.size());
  {
    // The pool is declared before the group, so it is destroyed after it. It gets as many threads
    // as there are workers.
    base::Executor pool(static_cast<int>(threads));
    base::TaskGroup workers(base::Lane::kIndexing, &pool);
    for (long t = 0; t < threads; ++t) {
      workers.Run([&, t] {
        for (size_t k = 0; k < roots.size(); ++k) {
          // Each worker starts at a different offset but visits every root once: with 3 roots,
          // worker 1 goes 1, 2, 0. Different roots are thus opened at the same time, and each root
          // is opened by all workers.
          size_t r = (static_cast<size_t>(t) + k) % roots.size();
          auto opened = registry.Open({}, roots[r], "");
          if (!opened.workspace) continue;
          // Taken after Open returns, so the opens themselves can overlap.
          std::lock_guard lock(mu);
          seen[r].insert(opened.workspace->id());
        }
      });
    }
    // After this wait seen is read without the lock.
    workers.Wait();
  }
  for (size_t r = 0; r < roots.size(); ++r) {
    auto w = registry.Get(roots[r]);
    std::string ids;
    // A single number means all successful opens of this root got the same object; "3,5" would
    // mean two. Roots with equal keys can be compared through the same numbers.
    for (int id : seen[r]) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    std::printf("{\"root\":%s,\"key\":%s,\"workspace\":%d,\"ids_seen\":[%s]}\n",
                Quoted(roots[r]).c_str(), Quoted(workspace::NormalizeRoot(roots[r])).c_str(),
                w ? w->id() : 0, ids.c_str());
  }
  // Closing and reopening the first root shows whether a new object is made: its number then
  // differs from the one printed above. A failed reopen prints 0.
  registry.Close(roots[0]);
  auto reopened = registry.Open({}, roots[0], "");
  std::printf("{\"reopened\":%s,\"workspace\":%d}\n", Quoted(roots[0]).c_str(),
              reopened.workspace ? reopened.workspace->id() : 0);
  registry.CloseAll();
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(normalize - root, "PATH...", RunNormalizeRoot);
PHPQ_DUMP_COMMAND(workspaces, "[--threads=N] ROOT...", RunWorkspaces);

}  // namespace phpq::tools
