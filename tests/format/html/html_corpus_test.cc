// The HTML helpers over WordPress: every script, wrapped in a script
// element, ends at the end tag appended to it; every PHP file can be walked
// tag by tag (run under the sanitizers to show that nothing reads out of
// bounds).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/html/tag_walk.h"
#include "format/html/tags.h"
#include "php_corpus.h"

namespace phpq::format::html {
namespace {

namespace fs = std::filesystem;

// Both tests skip when nothing is found under this path, so a machine without the files reports a
// skip and not a failure.
constexpr const char* kWordPress = "/usr/share/wordpress";

// Gathers the paths of the regular files ending in ".js" at any depth. The iterator gets an
// error_code, so a missing directory yields an empty list, not an exception, and the caller turns
// that into a skip. Sorting matters because directory order is unspecified, and the failure
// message names the first wrong path.
std::vector<std::string> Scripts() {
  std::vector<std::string> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(kWordPress, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".js") {
      paths.push_back(it->path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Reads the bytes unchanged, since binary mode does no line-ending conversion. A file that cannot
// be opened gives an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HtmlCorpus, ScriptsEndAtTheirEndTag) {
  const std::vector<std::string> paths = Scripts();
  if (paths.empty()) GTEST_SKIP() << "no WordPress scripts in " << kWordPress;
  std::vector<std::string> wrong;
  for (const std::string& path : paths) {
    const std::string text = "<script>" + Read(path) + "</script>";
    // The appended end tag is 9 bytes long and the start tag 8, so the search begins at 8. With
    // the one-byte script "x" the text has 18 bytes and the expected offset is 9. An earlier
    // result means something inside the script was taken for its end.
    const int64_t want = static_cast<int64_t>(text.size() - 9);
    const int64_t got = FindClosingTag(text, 8, "script");
    if (got != want) wrong.push_back(path + ": " + std::to_string(got));
  }
  // The message is built only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << paths.size()
                             << " scripts, the first: " << wrong.front();
  RecordProperty("scripts", static_cast<int>(paths.size()));
}

// Checks what the walk reports against the text it walks.
class CheckingVisitor : public TagWalkVisitor {
 public:
  // Keeps only a view, so the text has to outlive the visitor.
  explicit CheckingVisitor(std::string_view text) : text_(text) {}

  // A negative end stands for a block that is never closed and runs to the end of the text.
  // Otherwise end is exclusive, one past the ">", which is why the two bytes before it must be
  // "?>".
  void Php(int64_t start, int64_t end) override {
    Check(start, end < 0 ? static_cast<int64_t>(text_.size()) : end);
    if (end >= 0) {
      EXPECT_EQ(text_.substr(end - 2, 2), "?>");
    }
  }
  void Unclosed(int64_t start) override { Check(start, start + 1); }
  // The end is exclusive here too. Comparing data pointers shows that Raw is a view into the
  // walked text at the tag's own offset, not a copy with equal content.
  void Tag(int64_t start, int64_t end, int64_t line, const HtmlToken& t) override {
    Check(start, end);
    EXPECT_EQ(text_[start], '<');
    EXPECT_EQ(text_[end - 1], '>');
    EXPECT_EQ(line, LineAtOffset(text_, start));
    EXPECT_EQ(t.Raw.data(), text_.data() + start);
    // Attributes must lie inside the tag's own bytes, again checked by address.
    for (const HtmlAttr& a : t.Attributes) {
      EXPECT_GE(a.Raw.data(), t.Raw.data());
      EXPECT_LE(a.Raw.data() + a.Raw.size(), t.Raw.data() + t.Raw.size());
    }
  }
  void RawContent(std::string_view, int64_t start, int64_t end) override {
    Check(start, end < 0 ? static_cast<int64_t>(text_.size()) : end);
  }

 private:
  // Starts may repeat but must not go backwards. Only the start is remembered, so a range nested
  // in the one before it passes: 0 to 20 followed by 5 to 10 is accepted. Because last_ begins at
  // 0, a negative start fails.
  void Check(int64_t start, int64_t end) {
    EXPECT_GE(start, last_);
    EXPECT_LE(start, end);
    EXPECT_LE(end, static_cast<int64_t>(text_.size()));
    last_ = start;
  }

  std::string_view text_;
  int64_t last_ = 0;
};

TEST(HtmlCorpus, PhpFilesWalk) {
  FormatSettingsLease settings = AcquireFormatOptions();
  // Set before the classifier is chosen, because the choice is made from these settings.
  settings->HtmlTemplating = true;
  const tplblocks::ClassifierSet delimiters = tplblocks::SelectBlockClassifier(*settings);
  int64_t tags = 0;
  const size_t files =
      test::ForEachPhpFile(kWordPress, [&](const fs::path&, const std::string& text) {
        // Each file needs a new visitor, since last_ has to start again from 0.
        CheckingVisitor visitor(text);
        tags += WalkTags(text, *settings, delimiters, visitor);
      });
  if (files == 0) GTEST_SKIP() << "no WordPress in " << kWordPress;
  // The visitor's checks run only when the walk calls it, so a walk that reported nothing would
  // pass without this lower bound.
  EXPECT_GT(tags, 1000);
}

}  // namespace
}  // namespace phpq::format::html
