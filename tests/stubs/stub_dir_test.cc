#include "stubs/stub_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "stubs/stub_files.h"
#include "symbols/versions.h"

namespace phpq::stubs {
namespace {

namespace fs = std::filesystem;

TEST(StubDir, LiesUnderTheBaseAndCountsAsStubs) {
  EXPECT_EQ(StubDirIn("/opt/ext/"), "/opt/ext/share/phpquenrix/stubs");
  EXPECT_EQ(StubDirIn("/usr/bin/.."), "/usr/share/phpquenrix/stubs");
  EXPECT_TRUE(symbols::IsStubPath(StubDirIn("/opt/ext") + "/core/core.php"));
  // The test binary lies in BUILD/bin, so its stubs are the build's.
  EXPECT_EQ(fs::weakly_canonical(StubDirBesideProgram()),
            fs::weakly_canonical(PHPQ_GENERATED_STUB_DIR));
}

TEST(StubDir, ReadsTheGeneratorsDigest) {
  const fs::path dir = fs::temp_directory_path() / ("stub_digest_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_EQ(ReadStubDigest(dir.string()), "");
  std::ofstream(dir / kDigestFile) << "  0a1b\n";
  EXPECT_EQ(ReadStubDigest(dir.string()), "0a1b");
  std::ofstream(dir / kDigestFile) << std::string(1000, 'x');
  EXPECT_EQ(ReadStubDigest(dir.string()), "");
  fs::remove_all(dir);
}

TEST(SelectStubFiles, WalksInPathOrderSkippingTestsAndIndex) {
  const fs::path dir = fs::temp_directory_path() / ("stub_walk_" + std::to_string(::getpid()));
  for (const char* file : {"b/b.php", "a/a.php", "a/tests/t.php", "index.php", "a/x.PHP",
                           "a/index.php.txt", "c/index.php", "c/tests.php"}) {
    fs::create_directories((dir / file).parent_path());
    std::ofstream(dir / file) << "<?php\n";
  }
  fs::create_directory_symlink(dir / "a", dir / "b/loop");
  const std::string d = dir.string();
  EXPECT_EQ(SelectStubFiles(d + "/"),
            (std::vector<std::string>{d + "/a/a.php", d + "/b/b.php", d + "/c/tests.php"}));
  EXPECT_TRUE(SelectStubFiles(d + "/missing").empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::stubs
