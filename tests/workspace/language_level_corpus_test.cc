// The language-level scan over real code bases: no crash at the lowest
// level, and the newest feature each code base uses, for comparison with the
// oldest PHP version it supports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "parsecache/parse_text.h"
#include "workspace/language_level.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

// Walks each installed code base, parses its .php files one by one and tallies the features
// ScanLanguageLevel reports, then prints a summary per base. The versions are printed, not
// asserted; the only assertion is that every reported feature name is known to FindFeature.
TEST(LanguageLevelCorpusTest, ScansRealCodeBasesAtTheLowestLevel) {
  const char* bases[] = {"/usr/share/wordpress", "/usr/share/php/Illuminate",
                         "/usr/share/php/Symfony"};
  int scanned = 0;
  for (const char* base : bases) {
    if (!fs::is_directory(base)) continue;
    int highest = 0, files = 0;
    std::string highest_feature, where;
    // Per feature found: how often, and the first file.
    std::map<std::string, std::pair<int, std::string>> found;
    std::error_code ec;
    // An error while walking sets ec and ends the loop, so the counts for that base then cover
    // only the files reached so far.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto parsed = parsecache::ParseText(std::move(text));
      ++files;
      for (const auto& r : ScanLanguageLevel(lexer::kPhp56, parsed->root)) {
        const LanguageFeature* f = FindFeature(r.Feature);
        // A failure returns from the whole test, before f is dereferenced below. The lookup by
        // name in the summary loop relies on this check too.
        ASSERT_NE(f, nullptr);
        // A new key starts with a count of 0 and an empty path, so only the first hit stores its
        // file.
        auto& [count, first] = found[std::string(r.Feature)];
        if (count++ == 0) first = it->path().string();
        // Strictly greater, so on a tie the feature and file seen first stay.
        if (f->MinVersion > highest) {
          highest = f->MinVersion;
          highest_feature = std::string(r.Feature);
          where = it->path().string();
        }
      }
    }
    // Versions are major * 10 + minor: 74 prints as 7.4. With no feature found, this prints 0.0
    // and empty names.
    std::printf("%s: %d files, newest feature %s (%d.%d) in %s\n", base, files,
                highest_feature.c_str(), highest / 10, highest % 10, where.c_str());
    for (const auto& [feature, seen] : found) {
      int version = FindFeature(feature)->MinVersion;
      if (version > lexer::kPhp56) {
        std::printf("  %s (%d.%d): %d, first in %s\n", feature.c_str(), version / 10, version % 10,
                    seen.first, seen.second.c_str());
      }
    }
    scanned += files;
  }
  // Reached with 0 when no base directory exists or none yielded a .php file.
  if (scanned == 0) GTEST_SKIP() << "no corpus installed";
}

}  // namespace
}  // namespace phpq::workspace
