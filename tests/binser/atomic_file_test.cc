/*
 * Checks that an atomic file collects its bytes in a temporary file beside the target and replaces
 * the target in one step on Close, while Abort or a failure leaves the old content. Each test
 * works in its own scratch directory and counts the entries there to find leftover temporary
 * files. Mind the two result styles: a Status is false on success, whereas the results of
 * CreateAtomicFile, Write and WriteString are true on success.
 */
#include "binser/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace phpq::binser {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and test name keep tests that run in parallel processes out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("binser_atomic_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const fs::path& p, std::string_view text) { std::ofstream(p) << text; }
  // Files in the directory other than the named ones.
  size_t EntriesIn(const fs::path& d) const {
    // Counts direct children, the target included, so 1 after a commit means that the target
    // stands alone.
    return std::distance(fs::directory_iterator(d), fs::directory_iterator());
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, CloseCommitsAndLaterCallsDoNothing) {
  const fs::path target = dir_ / "out.bin";
  Put(target, "old");
  auto file = CreateAtomicFile(target.string());
  ASSERT_TRUE(file) << file.error().message;
  AtomicFile& f = **file;
  // The temporary file shares the target's directory because a rename replaces a file atomically
  // just within one file system.
  EXPECT_EQ(fs::path(f.TempPath()).parent_path(), dir_);
  ASSERT_TRUE(f.WriteString("new "));
  auto empty = f.Write({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, 0u);
  ASSERT_TRUE(f.Write(std::vector<uint8_t>{'d', 'a', 't', 'a'}));
  EXPECT_EQ(Read(target), "old");
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(Read(target), "new data");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Once closed, further Close and Abort calls succeed without effect, but writes report an error
  // instead of losing bytes silently.
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(f.Abort());
  EXPECT_EQ(Read(target), "new data");
  EXPECT_FALSE(f.Write(std::vector<uint8_t>{'x'}));
  EXPECT_FALSE(f.WriteString("x"));
  EXPECT_EQ(EntriesIn(dir_), 1u);
}

TEST_F(AtomicFileTest, CutDropsTheBytesFromThereAndTheNextWriteGoesThere) {
  // A write, then a kernel copy, cut back into the copied bytes and
  // written on: the file holds what came before the cut and after it.
  const fs::path target = dir_ / "out.bin";
  const fs::path source = dir_ / "source.bin";
  Put(source, "0123456789");
  auto file = CreateAtomicFile(target.string());
  ASSERT_TRUE(file) << file.error().message;
  AtomicFile& f = **file;
  ASSERT_TRUE(f.WriteString("head:"));
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(f.CopyFrom(fd, 2, 6));
  // The file holds "head:" and "234567", 11 bytes; cutting to 8 keeps "head:234". The writes then
  // go on from offset 8, not from the old end.
  EXPECT_FALSE(f.CutTo(8));
  ASSERT_TRUE(f.WriteString("|tail"));
  EXPECT_FALSE(f.CopyFrom(fd, 9, 1));
  ::close(fd);
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(Read(target), "head:234|tail9");
  EXPECT_TRUE(f.CutTo(0));
}

TEST_F(AtomicFileTest, AbortDiscardsAndCloseAfterItRenamesNothing) {
  const fs::path target = dir_ / "out.bin";
  Put(target, "old");
  auto file = CreateAtomicFile(target.string());
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->WriteString("new"));
  EXPECT_FALSE((*file)->Abort());
  // Close after Abort also reports success, so its empty Status alone does not prove that the
  // target was replaced.
  EXPECT_FALSE((*file)->Close());
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(EntriesIn(dir_), 1u);
}

TEST_F(AtomicFileTest, TwoWritersGetTwoTemporaryFilesAndTheLastCloseWins) {
  const fs::path target = dir_ / "out.bin";
  auto a = CreateAtomicFile(target.string());
  auto b = CreateAtomicFile(target.string());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->TempPath(), (*b)->TempPath());
  (*a)->WriteString("a");
  (*b)->WriteString("b");
  EXPECT_FALSE((*a)->Close());
  EXPECT_FALSE((*b)->Close());
  EXPECT_EQ(Read(target), "b");
}

TEST_F(AtomicFileTest, MissingDirectoriesAreCreated) {
  const fs::path target = dir_ / "x" / "y" / "out.bin";
  // The umask belongs to the whole process and can take permission bits away; setting it to 022
  // makes the expected 0755 independent of the environment.
  const mode_t mask = ::umask(022);
  ASSERT_FALSE(WriteFileAtomic(target.string(), std::vector<uint8_t>{'1'}));
  ::umask(mask);
  EXPECT_EQ(Read(target), "1");
  for (const fs::path& d : {dir_ / "x", dir_ / "x" / "y"}) {
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << d;
  }
}

TEST_F(AtomicFileTest, DirectoryThatCannotBeMadeIsAPathError) {
  // A plain file stands where a parent directory is needed. The test compares the message's start
  // alone, since the rest is left to the system's error text.
  Put(dir_ / "plain", "file");
  const std::string target = (dir_ / "plain" / "sub" / "out.bin").string();
  auto file = CreateAtomicFile(target);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message.rfind("mkdirall " + (dir_ / "plain" / "sub").string() + ": ", 0),
            0u)
      << file.error().message;
}

TEST_F(AtomicFileTest, TargetWithoutDirectoryUsesTheCurrentOne) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  Status failed = WriteFileAtomic("plain.txt", std::vector<uint8_t>{'z'});
  // The working directory is shared by the whole process, so it is restored before an assertion
  // can end the test and before TearDown removes dir_.
  fs::current_path(cwd);
  ASSERT_FALSE(failed);
  EXPECT_EQ(Read(dir_ / "plain.txt"), "z");
}

TEST_F(AtomicFileTest, RenameOntoADirectoryFailsAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "taken";
  // A file cannot be renamed onto a directory, so the failure comes at the last step, after the
  // bytes were written.
  fs::create_directories(target / "inner");
  Status failed = WriteFileAtomic(target.string(), std::vector<uint8_t>{'1'});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message.rfind("rename ", 0), 0u) << failed->message;
  EXPECT_TRUE(fs::is_directory(target / "inner"));
  EXPECT_EQ(EntriesIn(dir_), 1u);
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldTargetAndNoTemporaryFile) {
  const fs::path target = dir_ / "out.bin";
  Put(target, "old");
  // A file size limit makes the write fail part-way, in a child process.
  auto write_beyond_limit = [&] {
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write return an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status failed = WriteFileAtomic(target.string(), std::vector<uint8_t>(1 << 20, 'x'));
    // The checks run in the child, where the failure happened; its exit code carries the verdict
    // to EXPECT_EXIT, and the limit never touches the other tests.
    bool ok = failed && Read(target) == "old" && EntriesIn(dir_) == 1;
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(write_beyond_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace phpq::binser
