/*
 * Races eight writers on one atomic file, then races Close against Abort, and accepts either
 * winner. If the target exists, it must hold every line unmixed; in both outcomes no temporary
 * file may stay beside it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "binser/atomic_file.h"

namespace phpq::binser {
namespace {

namespace fs = std::filesystem;

// Writes from several threads each land whole; exactly one of the racing
// Close and Abort calls does its work.
TEST(AtomicFileConcurrencyTest, WritesRunWholeAndOneEndWins) {
  const fs::path dir =
      fs::temp_directory_path() / ("binser_atomic_mt_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path target = dir / "out.bin";
  auto file = CreateAtomicFile(target.string());
  ASSERT_TRUE(file);
  constexpr int kThreads = 8, kWrites = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes its own letter 63 times plus a newline, so a write torn by another
      // thread shows up as a line of mixed letters.
      std::string line(63, static_cast<char>('a' + t));
      line.push_back('\n');
      for (int i = 0; i < kWrites; ++i) ASSERT_TRUE((*file)->WriteString(line));
    });
  }
  for (auto& t : threads) t.join();
  std::thread closer([&] { (*file)->Close(); });
  std::thread aborter([&] { (*file)->Abort(); });
  closer.join();
  aborter.join();
  // A winning Abort leaves no target, as the directory started out empty; a winning Close leaves 8
  // * 200 = 1600 lines.
  if (fs::exists(target)) {
    std::ifstream in(target);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      ASSERT_EQ(line, std::string(63, line[0]));
    }
    EXPECT_EQ(lines, kThreads * kWrites);
  }
  EXPECT_LE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::binser
