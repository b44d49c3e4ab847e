/*
 * Checks that a stream can be laid over bytes already written to an atomic file, passing over what
 * matches and writing from the first difference. For each case, NotingSink writes ten bytes ahead
 * and notes them as pieces, then AheadCheckingSink takes the pieces and the same file and compares
 * the real stream with them. Finish has to come before Close, and the target is read after Close
 * commits it.
 */
#include "binser/ahead_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace phpq::binser {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AheadFileTest, AStreamPassesOverWhatIsInPlaceAndWritesOverTheRest) {
  // Written ahead: "hd" from memory, "ABCDEF" copied from a spool, "xy".
  // Each stream is a list of writes: text from memory, or a stretch of the
  // spool or of another file holding "DEF" (the same bytes elsewhere).
  const fs::path dir = fs::temp_directory_path() / ("binser_ahead_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // it is opened below.
  std::ofstream(dir / "spool") << "ABCDEFGHIJ";
  std::ofstream(dir / "other") << "DEF";
  const int spool = ::open((dir / "spool").c_str(), O_RDONLY | O_CLOEXEC);
  const int other = ::open((dir / "other").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(spool, 0);
  ASSERT_GE(other, 0);
  // A negative fd selects the text; otherwise size bytes are copied from offset at of fd.
  struct Op {
    std::string text;  // from memory when set
    int fd = -1;
    uint64_t at = 0;
    uint64_t size = 0;
  };
  struct Case {
    const char* name;
    std::vector<Op> stream;
    std::string file;
    // Bytes found in place. A differing write counts nothing, even for its matching start:
    // "hdABCDEFx!z" passes 0. A matching write that runs past the end counts its overlap: "xyz!"
    // after eight bytes adds 2, making 10.
    uint64_t passed;
  };
  const Case cases[] = {
      {"the same, cut otherwise",
       {{"h"}, {"d"}, {"", spool, 0, 3}, {"", spool, 3, 3}, {"xy"}, {"!"}},
       "hdABCDEFxy!",
       10},
      {"the same bytes from memory and another file",
       {{"hdABC"}, {"", other, 0, 3}, {"x"}, {"y"}},
       "hdABCDEFxy",
       10},
      {"other bytes in the middle", {{"hd"}, {"", spool, 0, 2}, {"zz"}, {"tail"}}, "hdABzztail", 4},
      {"the same stretch of the spool moved on",
       {{"hd"}, {"", spool, 1, 6}, {"xy"}},
       "hdBCDEFGxy",
       2},
      {"the same, then more in one write",
       {{"hd"}, {"", spool, 0, 6}, {"xyz!"}},
       "hdABCDEFxyz!",
       10},
      {"other bytes in a write going past the end", {{"hdABCDEFx!z"}}, "hdABCDEFx!z", 0},
      {"shorter than what was written ahead", {{"hdAB"}}, "hdAB", 4},
      {"other bytes first", {{"no"}}, "no", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / "out.bin";
    auto file = CreateAtomicFile(target.string());
    ASSERT_TRUE(file);
    WrittenAhead ahead{std::move(*file), {}};
    {
      // The noting sink refers to ahead, so its scope ends before the pieces are moved out.
      NotingSink noting(ahead);
      ASSERT_TRUE(noting.Write(Bytes("hd")));
      ASSERT_FALSE(noting.CopyFrom(spool, 0, 6));
      ASSERT_TRUE(noting.Write(Bytes("xy")));
    }
    ASSERT_EQ(ahead.pieces.size(), 3u);
    // Just the pieces move into the sink; the file stays owned by ahead, which closes it below.
    AheadCheckingSink sink(*ahead.file, std::move(ahead.pieces));
    for (const Op& op : c.stream) {
      if (op.fd < 0) {
        ASSERT_TRUE(sink.Write(Bytes(op.text)));
      } else {
        ASSERT_FALSE(sink.CopyFrom(op.fd, op.at, op.size));
      }
    }
    ASSERT_FALSE(sink.Finish());
    EXPECT_EQ(sink.Passed(), c.passed);
    ASSERT_FALSE(ahead.file->Close());
    EXPECT_EQ(Read(target), c.file);
  }
  ::close(spool);
  ::close(other);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::binser
