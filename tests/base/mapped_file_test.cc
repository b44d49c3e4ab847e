#include "base/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace phpq::base {
namespace {

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    path_ = ::testing::TempDir() + "mapped_file_test_" + std::to_string(::getpid());
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  // A file of `pages` pages, page i filled with the byte 'a' + i.
  int WriteFile(int pages) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    for (int i = 0; i < pages; ++i) {
      const std::vector<char> bytes(page_, static_cast<char>('a' + i));
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    return fd;
  }

  size_t page_ = 0;
  std::string path_;
};

TEST_F(MappedFileTest, MapsTheFilesBytes) {
  const int fd = WriteFile(3);
  auto mapped = MappedFile::Map(fd, 2 * page_ + 10);
  ::close(fd);
  ASSERT_TRUE(mapped) << mapped.error().message;
  const std::span<const uint8_t> bytes = (*mapped)->Bytes();
  ASSERT_EQ(bytes.size(), 2 * page_ + 10);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[page_], 'b');
  EXPECT_EQ(bytes.back(), 'c');
  EXPECT_FALSE((*mapped)->Damaged());
  EXPECT_FALSE(MappedFile::Map(fd, 0));  // nothing to map
}

TEST_F(MappedFileTest, PagesCutOffWhileMappedReadAsZerosAndMarkTheMapping) {
  const int fd = WriteFile(4);
  auto mapped = MappedFile::Map(fd, 4 * page_);
  ASSERT_TRUE(mapped) << mapped.error().message;
  auto other = MappedFile::Map(fd, page_);
  ASSERT_TRUE(other) << other.error().message;
  // Another program cuts the file to one page and a half.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(page_ + page_ / 2)), 0);
  ::close(fd);
  const std::span<const uint8_t> bytes = (*mapped)->Bytes();
  // Without the guard this read would end the process.
  EXPECT_EQ(bytes[3 * page_ + 7], 0);
  EXPECT_EQ(bytes[2 * page_], 0);
  EXPECT_TRUE((*mapped)->Damaged());
  // What the file still has is still there; past its end within its last
  // page the system gives zeros itself.
  EXPECT_EQ(bytes[5], 'a');
  EXPECT_EQ(bytes[page_ + 1], 'b');
  EXPECT_EQ(bytes[page_ + page_ / 2 + 1], 0);
  EXPECT_FALSE((*other)->Damaged());
  EXPECT_EQ((*other)->Bytes()[0], 'a');
}

// The resident kB of the mapping that starts at `at`, from /proc/self/smaps.
long ResidentKb(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  char head[32];
  std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(at));
  bool in = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
      in = line.rfind(head, 0) == 0;
    } else if (in && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

TEST_F(MappedFileTest, DroppedPagesLeaveMemoryAndReadTheFileAgain) {
  const int fd = WriteFile(8);
  auto mapped = MappedFile::Map(fd, 8 * page_ - 3);
  ::close(fd);
  ASSERT_TRUE(mapped) << mapped.error().message;
  const std::span<const uint8_t> bytes = (*mapped)->Bytes();
  const long kb = static_cast<long>(page_ / 1024);
  long sum = 0;
  for (size_t i = 0; i < bytes.size(); i += page_) sum += bytes[i];
  EXPECT_EQ(sum, 8 * 'a' + 28);
  ASSERT_EQ(ResidentKb(bytes.data()), 8 * kb);
  // Only whole pages go: the third stays, as do those after it.
  (*mapped)->Drop(2 * page_ + 5);
  EXPECT_EQ(ResidentKb(bytes.data()), 6 * kb);
  (*mapped)->Drop(page_);  // already gone
  EXPECT_EQ(ResidentKb(bytes.data()), 6 * kb);
  (*mapped)->Drop(100 * page_);  // all but the last, partly mapped page
  EXPECT_EQ(ResidentKb(bytes.data()), 1 * kb);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[2 * page_ + 1], 'c');
  EXPECT_EQ(bytes[7 * page_ - 1], 'g');
  EXPECT_FALSE((*mapped)->Damaged());
}

TEST_F(MappedFileTest, AFaultOutsideEveryMappingStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Ended by the signal, or by a sanitizer's own handler the guard hands it
  // to; surviving the read exits with 0, which is no death.
  EXPECT_DEATH(
      {
        const int fd = WriteFile(2);
        auto guarded = MappedFile::Map(fd, page_);  // the guard is in place
        void* plain = ::mmap(nullptr, 2 * page_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (!guarded || plain == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::_Exit(0);
        const volatile uint8_t* p = static_cast<const uint8_t*>(plain);
        const uint8_t byte = p[page_];
        std::_Exit(byte - byte);
      },
      "");
}

}  // namespace
}  // namespace phpq::base
