// phpq-dump keyword-items and completion-scan: the fixed completion tables
// and the scanners that classify a completion position on the raw text.
//   phpq-dump keyword-items PREFIX
//     one {"table":T,"label":L,"score":S} per item: the constructs, then the
//     keywords (after the constructs, as completion passes them), then the
//     magic methods; T is "construct", "keyword" or "magic".
//   phpq-dump completion-scan FILE OFFSET
//     {"word":W,"word_start":N,"import_span":[S,E]|null,"class_body":B,
//      "decl_keyword":T,"list_keyword":T,"catch_start":B,"closure_start":N,
//      "global_list":B}
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "command.h"
#include "lsp/navigation/completion_context.h"
#include "lsp/navigation/keyword_items.h"

namespace phpq::tools {
namespace {

namespace nav = lsp::navigation;

// Passes a prefix, or a file's text and an offset, straight to the navigation helpers and prints
// their results as JSON lines, with no project or index opened. The item runner chains two tables:
// the constructs it gets first are handed to the keyword lookup, and the position in the combined
// list then decides which table name is printed. The scan runner gives the same text and offset to
// each scanner, so no answer depends on another. Bad arguments or a file that cannot be opened
// give a message on stderr and exit code 2.
int RunKeywordItems(int argc, char** argv) {
  if (argc != 1) {
    std::fputs("usage: phpq-dump keyword-items PREFIX\n", stderr);
    return 2;
  }
  const std::string prefix = argv[0];
  const nav::RankedItems constructs = nav::ConstructCompletions(prefix, {});
  const nav::RankedItems with_keywords = nav::KeywordCompletions(prefix, constructs);
  auto print = [](const char* table, const nav::RankedCompletionItem& r) {
    boost::json::object o;
    o["table"] = table;
    o["label"] = r.item.label;
    o["score"] = r.score;
    std::printf("%s\n", boost::json::serialize(o).c_str());
  };
  // The combined list is taken to begin with the constructs passed in, so the index alone names
  // the table: with 3 constructs, items 0 to 2 print as "construct" and item 3 onwards as
  // "keyword".
  for (size_t i = 0; i < with_keywords.size(); ++i)
    print(i < constructs.size() ? "construct" : "keyword", with_keywords[i]);
  for (const nav::RankedCompletionItem& r : nav::MagicMethodCompletions(prefix)) print("magic", r);
  return 0;
}

// Takes plain decimal digits only. An empty string, a sign or a space returns false and leaves
// *out as it was.
bool ParseOffset(const std::string& s, int64_t* out) {
  // Eighteen digits reach at most 999999999999999999, below the int64_t maximum of about 9.2e18,
  // so the loop needs no overflow check.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // "42" goes 0*10+4 = 4, then 4*10+2 = 42.
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

int RunCompletionScan(int argc, char** argv) {
  constexpr char kUsage[] = "usage: phpq-dump completion-scan FILE OFFSET\n";
  int64_t offset = 0;
  if (argc != 2 || !ParseOffset(argv[1], &offset)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Binary mode stops line-ending translation, which would shift OFFSET against the bytes on disk.
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "phpq-dump completion-scan: cannot read %s\n", argv[0]);
    return 2;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  const auto [word, word_start] = nav::WordBeforeOffset(text, offset);
  boost::json::object o;
  o["word"] = word;
  o["word_start"] = word_start;
  // The key is written either way; null stands for a position with no import span.
  if (auto span = nav::ImportLineSpan(text, offset)) {
    o["import_span"] = boost::json::array{span->start, span->end};
  } else {
    o["import_span"] = nullptr;
  }
  o["class_body"] = nav::InClassLikeBody(text, offset);
  o["decl_keyword"] = nav::DeclarationKeywordBefore(text, offset);
  o["list_keyword"] = nav::KeywordBeforeNameList(text, offset);
  o["catch_start"] = nav::IsExceptionClauseStart(text, offset);
  o["closure_start"] = nav::ClosureUseListStart(text, offset);
  o["global_list"] = nav::InGlobalVariableList(text, offset);
  std::printf("%s\n", boost::json::serialize(o).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(keyword - items, "PREFIX", RunKeywordItems);
PHPQ_DUMP_COMMAND(completion - scan, "FILE OFFSET", RunCompletionScan);

}  // namespace phpq::tools
