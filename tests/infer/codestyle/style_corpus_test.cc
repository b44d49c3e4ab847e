// Every finding on real code bases, fixed one at a time: the result parses
// without syntax errors and the re-scan no longer reports the finding.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "infer/codestyle/style_rules.h"
#include "parsecache/parse_text.h"

namespace phpq::infer::codestyle {
namespace {

namespace fs = std::filesystem;

TEST(StyleCorpusTest, EveryFixParsesAndRemovesItsFinding) {
  const char* bases[] = {"/usr/share/wordpress", "/usr/share/php/Symfony"};
  struct Counts {
    int findings = 0, no_edit = 0, syntax = 0, still = 0;
  };
  std::map<std::string, Counts> counts;
  int files = 0;
  for (const char* base : bases) {
    // A base that is not installed is passed over, so the test runs on whichever trees exist.
    if (!fs::is_directory(base)) continue;
    std::error_code ec;
    // The error_code overloads keep an unreadable directory from throwing; the error ends the walk
    // of this base only.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".php" || !it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto parsed = parsecache::ParseText(text);
      // Files that already fail to parse are left out, so a syntax error found after a fix comes
      // from the edit.
      if (!parsed->errors.empty()) continue;
      ++files;
      const std::string_view source = *parsed->text;
      for (const StyleFinding& f : RunStyleScan("8.2", source, parsed->root)) {
        Counts& c = counts[f.Code];
        ++c.findings;
        // A finding without a position, or one the fixer returns nothing for, is counted but does
        // not fail the test.
        if (!f.Pos) {
          ++c.no_edit;
          continue;
        }
        auto edit = RunStyleFix(source, f.Code, *f.Pos, parsed->root);
        if (!edit) {
          ++c.no_edit;
          continue;
        }
        // Each edit goes into a fresh copy of the source, so the offsets of the remaining findings
        // stay valid.
        std::string fixed(source);
        // EndPos is exclusive: a range of 5 to 12 replaces 7 bytes.
        fixed.replace(edit->Pos.StartPos, edit->Pos.EndPos - edit->Pos.StartPos, edit->NewText);
        auto again = parsecache::ParseText(fixed);
        if (!again->errors.empty()) {
          ++c.syntax;
          ADD_FAILURE() << f.Code << " at " << f.Pos->StartPos << " of " << it->path();
          continue;
        }
        // Bytes before the edit are unchanged: the finding would start at
        // the same offset.
        for (const StyleFinding& g : RunStyleScan("8.2", *again->text, again->root)) {
          // Code and start must both match. Fixing the outer call of array(array(1)) gives
          // [array(1)]; the inner finding now starts one byte after the outer one did, so it is
          // not mistaken for it.
          if (g.Code == f.Code && g.Pos && g.Pos->StartPos == f.Pos->StartPos) {
            ++c.still;
            ADD_FAILURE() << f.Code << " still reported at " << f.Pos->StartPos << " of "
                          << it->path();
            break;
          }
        }
      }
    }
  }
  if (files == 0) GTEST_SKIP() << "no corpus installed";
  // ADD_FAILURE does not stop the test, so these totals, sorted by code, are printed after
  // failures too.
  for (const auto& [code, c] : counts) {
    std::printf(
        "%s: %d findings, %d without an edit, %d fixes with syntax errors, %d still "
        "reported\n",
        code.c_str(), c.findings, c.no_edit, c.syntax, c.still);
  }
}

}  // namespace
}  // namespace phpq::infer::codestyle
