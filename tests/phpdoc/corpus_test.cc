// Reads every doc comment of the PHP code bases that Debian installs. The
// comments are found by a plain scan for "/**" ... "*/" (a few hits inside
// strings only add more input), so this does not depend on the parser.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/class_names.h"
#include "phpdoc/doc_text.h"
#include "phpdoc/parse_doc_comment.h"

namespace phpq::phpdoc {
namespace {

namespace fs = std::filesystem;

// Either directory may be missing; the test passes over one that is not there.
constexpr const char* kCorpusRoots[] = {"/usr/share/php", "/usr/share/wordpress"};

// Lists the .php files under root. Directories without read permission are skipped, and any other
// error ends the walk with the files found so far instead of throwing.
std::vector<fs::path> PhpFiles(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // increment sets or clears ec at each step, so an error left there by is_regular_file does not
  // end the loop.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".php") files.push_back(it->path());
  }
  return files;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, which holds no comments.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Calls comment with a view of each doc comment in text, so the views live no longer than text
// does. The next search starts behind the closer, and an opener inside a comment therefore does
// not start another one.
template <typename F>
void ForEachDocComment(std::string_view text, F&& comment) {
  size_t at = 0;
  while ((at = text.find(kCommentOpener, at)) != std::string_view::npos) {
    // Searching behind the opener keeps the two marks from sharing a star. A comment without a
    // closer runs to the end of the text, and the next find then ends the loop.
    size_t end = text.find(kCommentCloser, at + kCommentOpener.size());
    if (end == std::string_view::npos)
      end = text.size();
    else
      end += kCommentCloser.size();
    comment(text.substr(at, end - at));
    at = end;
  }
}

// Counts for the summary line and for the plausibility checks at the end. class_names covers names
// from parameter, return and variable types, with repeats.
struct Totals {
  long files = 0, comments = 0, params = 0, returns = 0, vars = 0, methods = 0, properties = 0,
       templates = 0, class_names = 0;
};

// Reads one comment with all three readers and checks what must hold for any input. The tessary
// result is dropped, since that call is there just to run on real text. A failed ASSERT leaves
// this function but not the scan that called it.
void CheckComment(std::string_view comment, Totals& totals) {
  DocBlock doc = ParseDocComment(comment);
  (void)ParseTessaryTags(comment);
  ++totals.comments;
  std::vector<std::string> names;
  // The parameter-only reader agrees with the full one on real comments.
  const std::vector<ParamTag> alone = ParseDocParams(comment);
  // The sizes must match before the loop below indexes both lists.
  ASSERT_EQ(alone.size(), doc.params.size()) << comment;
  for (size_t i = 0; i < alone.size(); ++i) {
    ASSERT_EQ(alone[i].name, doc.params[i].name) << comment;
    ASSERT_EQ(alone[i].type.TypeString(), doc.params[i].type.TypeString()) << comment;
    ASSERT_EQ(alone[i].marked, doc.params[i].marked) << comment;
    ASSERT_EQ(alone[i].from_tool_tag, doc.params[i].from_tool_tag) << comment;
  }
  for (const ParamTag& p : doc.params) {
    // A parameter always has the identifier that was written after "$".
    ASSERT_FALSE(p.name.empty()) << comment;
    // The run of identifier characters at the start must be the whole name, so no "$", "..." or
    // punctuation may be left in it.
    ASSERT_EQ(IdentifierRun(p.name), p.name) << comment;
    ASSERT_TRUE(p.type) << comment;
    CollectClassNames(names, p.type);
    ++totals.params;
  }
  if (doc.return_type) {
    CollectClassNames(names, doc.return_type);
    ++totals.returns;
  }
  if (doc.var_type) {
    CollectClassNames(names, doc.var_type);
    ++totals.vars;
  }
  for (const MethodTag& m : doc.methods) {
    ASSERT_FALSE(m.name.empty()) << comment;
    ASSERT_TRUE(m.return_type) << comment;
    for (const ParamTag& p : m.params) ASSERT_FALSE(p.name.empty()) << comment;
    ++totals.methods;
  }
  for (const PropertyTag& p : doc.properties) {
    ASSERT_FALSE(p.name.empty()) << comment;
    ++totals.properties;
  }
  totals.templates += static_cast<long>(doc.templates.size());
  totals.class_names += static_cast<long>(names.size());
}

TEST(PhpDocCorpusTest, EveryDocCommentOfTheDebianCodeBases) {
  Totals totals;
  for (const char* root : kCorpusRoots) {
    if (!fs::is_directory(root)) continue;
    for (const fs::path& file : PhpFiles(root)) {
      std::string text = ReadFile(file);
      ++totals.files;
      ForEachDocComment(text, [&](std::string_view c) {
        SCOPED_TRACE(file.string());
        CheckComment(c, totals);
      });
      // ASSERT returned from CheckComment alone, so the remaining comments of the file were still
      // read. Stopping here keeps one fault from being reported for thousands of files.
      if (HasFatalFailure()) return;
    }
  }
  if (totals.files == 0) GTEST_SKIP() << "no corpus installed";
  std::printf(
      "files %ld, doc comments %ld: @param %ld, @return %ld, @var %ld, @method %ld, "
      "@property %ld, templates %ld, class names %ld\n",
      totals.files, totals.comments, totals.params, totals.returns, totals.vars, totals.methods,
      totals.properties, totals.templates, totals.class_names);
  // The scan and the reader both work: real code is full of these tags.
  EXPECT_GT(totals.comments, 10000);
  // The bounds are rough shares of the comment count: with 40000 comments there must be more than
  // 10000 @param and more than 4000 @return tags.
  EXPECT_GT(totals.params, totals.comments / 4);
  EXPECT_GT(totals.returns, totals.comments / 10);
}

}  // namespace
}  // namespace phpq::phpdoc
