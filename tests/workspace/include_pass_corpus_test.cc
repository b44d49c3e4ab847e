// Pins the include pass on real code bases: the include record of every file
// (targets, dynamic sites, entry and exported constants) and the pass's own
// log lines (files queued, processed, refused, each re-queue limit) must stay
// what they were before the pass was made fast. The expected digests were
// taken with the first, plain pass; they hold for the corpus Debian installs
// here (scripts/install-corpus.sh), named by a digest of its file names and
// sizes. When that corpus differs, the test is skipped and prints both
// digests; take new ones only from a build whose pass is known to be right.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "includes/include_resolver.h"
#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

// FNV-1a over everything fed to it, fields separated by a byte no path holds.
class Digest {
 public:
  void Add(std::string_view s) {
    for (unsigned char c : s) Byte(c);
    Byte(0);
  }
  void Add(int64_t v) { Add(std::to_string(v)); }
  std::string Hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h_);
    return buf;
  }

 private:
  void Byte(unsigned char c) {
    h_ ^= c;
    h_ *= 0x100000001b3ULL;
  }
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

// The include pass's log lines while it lives.
class PassLines final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line(msg.payload.data(), msg.payload.size());
    if (line.find("include pass") != std::string::npos) lines_.push_back(std::move(line));
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// Every occurrence of `root` replaced, so digests do not name the scratch
// folder.
std::string Relative(std::string s, const std::string& root) {
  for (size_t at = s.find(root); at != std::string::npos; at = s.find(root, at + 1)) {
    s.replace(at, root.size(), "@");
  }
  return s;
}

// The names (below each folder) and sizes of the PHP files the project sees.
std::string CorpusIdentity(const std::vector<std::string>& folders) {
  Digest d;
  for (const std::string& folder : folders) {
    std::vector<std::pair<std::string, uintmax_t>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::follow_directory_symlink, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      std::error_code file_ec;
      if (it->path().extension() == ".php" && it->is_regular_file(file_ec)) {
        files.emplace_back(it->path().lexically_relative(folder).string(), it->file_size(file_ec));
      }
    }
    std::sort(files.begin(), files.end());
    d.Add(folder);
    for (const auto& [name, size] : files) {
      d.Add(name);
      d.Add(static_cast<int64_t>(size));
    }
  }
  return d.Hex();
}

struct PassDigest {
  std::string records;
  std::string log;
  size_t files = 0;
};

PassDigest DigestOf(Workspace& ws, const std::vector<std::string>& log_lines,
                    const std::string& root) {
  PassDigest out;
  Digest records;
  ws.Includes()->ForEach([&](const std::string& path, const includes::IncludeInfo& r) {
    ++out.files;
    records.Add(Relative(path, root));
    records.Add(Relative(r.path, root));
    records.Add(static_cast<int64_t>(r.static_includes.size()));
    for (const std::string& t : r.static_includes) records.Add(Relative(t, root));
    records.Add(static_cast<int64_t>(r.dynamic.size()));
    for (const includes::UnresolvedInclude& u : r.dynamic) {
      records.Add(u.pos ? 1 : 0);
      if (u.pos) {
        records.Add(u.pos->StartLine);
        records.Add(u.pos->EndLine);
        records.Add(u.pos->StartPos);
        records.Add(u.pos->EndPos);
      }
      records.Add(u.reason);
    }
    records.Add(static_cast<int64_t>(r.include_entry_constants.size()));
    for (const auto& [target, constants] : r.include_entry_constants) {
      records.Add(Relative(target, root));
      records.Add(static_cast<int64_t>(constants.size()));
      for (const auto& [name, value] : constants) {
        records.Add(name);
        records.Add(Relative(value, root));
      }
    }
    records.Add(static_cast<int64_t>(r.exported_constants.size()));
    for (const auto& [name, value] : r.exported_constants) {
      records.Add(name);
      records.Add(Relative(value, root));
    }
    return true;
  });
  Digest log;
  for (const std::string& line : log_lines) log.Add(Relative(line, root));
  out.records = records.Hex();
  out.log = log.Hex();
  return out;
}

struct Expected {
  const char* identity;
  const char* records;
  const char* log;
  // After a second pass over the reseeded files, when there is one.
  const char* again_records = "";
  const char* again_log = "";
};

class IncludePassCorpusTest : public ::testing::Test {
 protected:
  IncludePassCorpusTest() {
    static int counter = 0;
    scratch_ = fs::temp_directory_path() /
               ("phpq-include-pin-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(scratch_);
  }
  ~IncludePassCorpusTest() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  // Indexes `root` cold and checks the digests of its include pass, then
  // those of a second pass over `reseed` on the finished graph, each of
  // those files first given a bare record (as if an edit had emptied it).
  void Check(const std::string& root, const std::vector<std::string>& folders,
             const Expected& expected, const std::vector<std::string>& reseed = {}) {
    const std::string identity = CorpusIdentity(folders);
    auto sink = std::make_shared<PassLines>();
    Log().sinks().push_back(sink);
    auto ws = Workspace::CreateWithoutCache(root, "").value();
    const auto failed = ws->EnsureIndexed({});
    ws->ReferencesDone()->Wait();
    std::vector<std::string> lines = sink->Lines();
    std::optional<base::Error> again_failed;
    std::vector<std::string> again_lines;
    PassDigest first = DigestOf(*ws, lines, root), again;
    if (!reseed.empty()) {
      for (const std::string& path : reseed) {
        includes::IncludeInfo bare;
        bare.path = path;
        ws->ApplyIncludeRecord(&bare, false);
      }
      again_failed = ws->ResolveIncludePass({}, reseed, nullptr);
      again_lines = sink->Lines();
      again_lines.erase(again_lines.begin(), again_lines.begin() + lines.size());
      again = DigestOf(*ws, again_lines, root);
    }
    Log().sinks().pop_back();
    ASSERT_FALSE(failed) << failed->message;
    ASSERT_GT(first.files, 100u);
    for (const std::string& line : lines) std::printf("  %s\n", Relative(line, root).c_str());
    std::printf("identity %s records %s log %s (%zu records)\n", identity.c_str(),
                first.records.c_str(), first.log.c_str(), first.files);
    if (!reseed.empty()) {
      EXPECT_FALSE(again_failed);
      for (const std::string& line : again_lines) {
        std::printf("  again: %s\n", Relative(line, root).c_str());
      }
      std::printf("again: records %s log %s\n", again.records.c_str(), again.log.c_str());
      ASSERT_FALSE(again_lines.empty());
      EXPECT_NE(again_lines.back().find("include pass done"), std::string::npos);
    }
    if (identity != expected.identity) {
      GTEST_SKIP() << "the corpus differs from the pinned one (" << expected.identity
                   << "): identity " << identity << ", records " << first.records << ", log "
                   << first.log;
    }
    EXPECT_EQ(first.records, expected.records);
    EXPECT_EQ(first.log, expected.log);
    if (!reseed.empty()) {
      EXPECT_EQ(again.records, expected.again_records);
      EXPECT_EQ(again.log, expected.again_log);
    }
  }

  fs::path scratch_;
};

// The benchmark's project: the code bases linked into one root.
TEST_F(IncludePassCorpusTest, LinkedCodeBasesAsInTheBenchmark) {
  const std::vector<std::string> folders = {"/usr/share/wordpress", "/usr/share/php/Symfony",
                                            "/usr/share/php/Illuminate", "/usr/share/php/Composer"};
  for (const std::string& f : folders) {
    if (!fs::is_directory(f)) GTEST_SKIP() << "no " << f;
  }
  const fs::path root = scratch_ / "root";
  fs::create_directories(root);
  std::ofstream(root / "composer.json") << "{}\n";
  for (const std::string& f : folders) {
    fs::create_directory_symlink(f, root / fs::path(f).filename());
  }
  Check(root.string(), folders, {"ac3037b48363f220", "42dfff67c34e8472", "015165e409a9e8bd"});
}

// WordPress alone: include cycles whose records keep changing, so members
// reach the re-queue limit.
TEST_F(IncludePassCorpusTest, WordPressWithItsIncludeCycles) {
  const std::string wp = "/usr/share/wordpress";
  if (!fs::is_directory(wp + "/wp-includes")) GTEST_SKIP() << "no WordPress";
  Check(wp, {wp},
        {"26f1dcc2d2d6a6b1", "6deda541c9f5ac59", "47fc133b3bfdda70", "6deda541c9f5ac59",
         "506cc537704289c2"},
        {wp + "/wp-settings.php", wp + "/wp-includes/load.php"});
}

}  // namespace
}  // namespace phpq::workspace
