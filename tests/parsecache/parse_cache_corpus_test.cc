// The cache over real code bases from several threads: every file parses,
// a second pass parses nothing, and the table stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "parsecache/parse_cache.h"
#include "parsecache/parse_source.h"

namespace phpq::parsecache {
namespace {

// Returns the files in sorted order. A root that cannot be opened sets ec and gives an empty list,
// which the callers turn into a skipped test; an error further on ends the walk with what was
// found so far.
std::vector<std::string> PhpFiles(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php") out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs `fn(i)` for every index on four threads.
template <class Fn>
void OnFourThreads(size_t n, Fn fn) {
  // The atomic increment gives each index to exactly one thread. The threads are declared after
  // the counter and joined when the function returns, so the counter and fn outlive them.
  std::atomic<size_t> next{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < n;) fn(i);
    });
  }
}

// A cache over the real parsers that counts every parse, fresh or pooled. The parse functions
// capture this, so the object has to stay where it was built, and the counter is declared first so
// that it exists before the cache.
struct CountingCache {
  std::atomic<int> parses{0};
  ParseCache cache{Counted()};

  ParseFunctions Counted() {
    ParseFunctions real = OneShotParseFunctions();
    auto count = [this](ParseFn fn) {
      return [this, fn](std::shared_ptr<const std::string> text, int version, bool sot) {
        ++parses;
        return fn(std::move(text), version, sot);
      };
    };
    return ParseFunctions{count(real.Fresh), count(real.Pooled)};
  }
};

TEST(ParseCacheCorpus, WordPressParsesOnceFromFourThreads) {
  std::vector<std::string> files = PhpFiles("/usr/share/wordpress");
  if (files.empty()) GTEST_SKIP() << "no wordpress package";
  // Below the capacity no key is pushed out; otherwise the second pass would have to parse some
  // files again.
  ASSERT_LT(files.size(), ParseCache::kCapacity);
  CountingCache c;
  std::vector<ParsedFilePtr> first(files.size());
  std::atomic<int> failed{0};
  OnFourThreads(files.size(), [&](size_t i) {
    auto r = c.cache.GetParse(files[i], 0);
    if (r && (*r)->root != nullptr)
      first[i] = *r;
    else
      ++failed;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(c.parses, static_cast<int>(files.size()));
  std::atomic<int> changed{0};
  OnFourThreads(files.size(), [&](size_t i) {
    auto r = c.cache.GetParse(files[i], 0);
    // Compares pointers: the second pass must return the very object of the first, not an equal
    // tree.
    if (!r || *r != first[i]) ++changed;
  });
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(c.parses, static_cast<int>(files.size()));
  // No file was marked open, so every entry goes and is counted.
  EXPECT_EQ(c.cache.PruneClosed(), static_cast<int>(files.size()));
}

TEST(ParseCacheCorpus, PhpLibrariesStayWithinTheKeyBound) {
  std::vector<std::string> files = PhpFiles("/usr/share/php");
  if (files.size() <= ParseCache::kCapacity) GTEST_SKIP() << "too few files";
  // Enough to push keys out, small enough for a ThreadSanitizer run.
  files.resize(std::min<size_t>(files.size(), 2 * ParseCache::kCapacity));
  CountingCache c;
  std::atomic<int> failed{0};
  OnFourThreads(files.size(), [&](size_t i) {
    if (!c.cache.GetParse(files[i], 0)) ++failed;
  });
  EXPECT_EQ(failed, 0);
  // Each file adds one key at level 0, and there are more files than places, so the table ends
  // exactly full.
  EXPECT_EQ(c.cache.Len(), ParseCache::kCapacity);
}

}  // namespace
}  // namespace phpq::parsecache
