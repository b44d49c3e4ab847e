#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/line_table.h"
#include "base/utf8.h"
#include "lsp/text_positions.h"

namespace phpq::lsp {
namespace {

namespace fs = std::filesystem;

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = base::ValidRuneLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Every character boundary of every PHP file goes to a protocol position and
// back, except between the two bytes of "\r\n", which no position names. OffsetAt counts lines from
// the text's start, so the whole walk runs for the first boundary of every 64th line and the column
// walk it ends with for the others. Utf16Column scans its line, so on lines of over 4 KiB only
// every 97th boundary is taken.
void RoundTripUnder(const fs::path& root, size_t* files) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".php") continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!ValidUtf8(text)) continue;
    ++*files;
    int64_t line = 0;
    int64_t line_start = 0;
    for (size_t offset = 0; offset <= text.size(); ++offset) {
      if (base::LineBreakBefore(text, static_cast<int64_t>(offset))) {
        ++line;
        line_start = static_cast<int64_t>(offset);
      }
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        continue;
      }
      if (offset > 0 && text[offset - 1] == '\r' && text[offset] == '\n') continue;
      if (offset % 97 != 0 && offset - line_start > 4096) continue;
      const auto o = static_cast<int64_t>(offset);
      const int64_t column = Utf16Column(text, o);
      const int64_t back = o == line_start && line % 64 == 0
                               ? OffsetAt(text, line, column)
                               : AdvanceColumns(text, line_start, column);
      ASSERT_EQ(back, o) << it->path() << " line " << line;
    }
  }
}

TEST(PositionsCorpusTest, Utf16ColumnRoundTripsThroughOffsetAt) {
  size_t files = 0;
  for (const char* root : {"/usr/share/wordpress", "/usr/share/php/Symfony"}) {
    if (fs::exists(root)) RoundTripUnder(root, &files);
  }
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  RecordProperty("files", static_cast<int>(files));
}

}  // namespace
}  // namespace phpq::lsp
