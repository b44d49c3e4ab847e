// Semantic tokens and doc blocks over Debian's WordPress and Symfony,
// against PHP's own tokenizer: every token lies inside one PHP token of a
// kind that can hold it, every "@tag" that begins a content line of a doc
// comment has its keyword token, and the doc block completion writes after a
// "/**" above each function and method keeps the file valid PHP and names
// every parameter in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_block_text.h"
#include "lsp/assist/semantic_tokens.h"
#include "parsecache/parse_text.h"
#include "php_corpus.h"

namespace phpq::lsp::assist {
namespace {

namespace fs = std::filesystem;

// One PHP token that may hold semantic tokens: c comment, d doc comment,
// s string, h inline HTML, v variable (interpolated in a string that the
// textual doc-comment rule reads).
struct PhpToken {
  char kind = 0;
  // Byte offsets into the file, with end one past the last byte.
  int64_t start = 0;
  int64_t end = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs script_text with the php command and returns what it prints. The path in list reaches the
// script as $argv[1]. Both paths are put between single quotes for the shell, so neither may
// contain one.
std::string RunPhp(const std::string& script_text, const std::string& list) {
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path dir = fs::temp_directory_path() / ("semtok-corpus-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string script = (dir / "script.php").string();
  // The unnamed stream is closed at the end of this statement, so the script is completely on disk
  // before php starts.
  std::ofstream(script) << script_text;
  const std::string command =
      "XDEBUG_MODE=off php -d short_open_tag=0 -d memory_limit=2G '" + script + "' '" + list + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // A script that dies halfway, for instance at the memory limit, ends with a non-zero status
    // and fails here, so its partial output is not taken for a full answer.
    EXPECT_EQ(::pclose(pipe), 0);
  }
  fs::remove(script);
  return out;
}

// The comment, string and inline-HTML tokens of each listed file, by PHP.
std::vector<std::vector<PhpToken>> PhpTokens(const std::string& list, size_t files) {
  // The script prints a line "F" for each file and then one line "kind start end" per token of
  // interest. $at also moves past tokens that are not printed, including punctuation, which PHP
  // returns as bare strings; without that, later offsets would be too small.
  const std::string out = RunPhp(
      "<?php\n"
      "$kinds = [T_COMMENT => 'c', T_DOC_COMMENT => 'd', T_CONSTANT_ENCAPSED_STRING => 's',\n"
      "  T_ENCAPSED_AND_WHITESPACE => 's', T_INLINE_HTML => 'h', T_VARIABLE => 'v'];\n"
      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $file) {\n"
      "  echo \"F\\n\"; $at = 0;\n"
      "  foreach (token_get_all(file_get_contents($file)) as $t) {\n"
      "    $text = is_array($t) ? $t[1] : $t; $n = strlen($text);\n"
      "    if (is_array($t) && isset($kinds[$t[0]])) echo $kinds[$t[0]], ' ', $at, ' ', $at + $n, "
      "\"\\n\";\n"
      "    $at += $n;\n"
      "  }\n"
      "}\n",
      list);
  std::vector<std::vector<PhpToken>> result;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // "F" opens a new list, so a file without such tokens still gets an empty one and the result
    // stays in step with the order of the files.
    if (line == "F") {
      result.emplace_back();
      continue;
    }
    PhpToken t;
    std::istringstream fields(line);
    fields >> t.kind >> t.start >> t.end;
    if (!result.empty()) result.back().push_back(t);
  }
  EXPECT_EQ(result.size(), files);
  return result;
}

// Needs tokens in order of start and without overlap, as PhpTokens() gives them. The last token
// that starts at or before start is then the only one that can hold the range. With tokens 10-20
// and 30-40, the range 12-20 is held, 12-35 is not, and 5-8 lies before the first token. The
// pointer leads into the caller's vector.
const PhpToken* Holding(const std::vector<PhpToken>& tokens, int64_t start, int64_t end) {
  auto it = std::upper_bound(tokens.begin(), tokens.end(), start,
                             [](int64_t s, const PhpToken& t) { return s < t.start; });
  if (it == tokens.begin()) return nullptr;
  --it;
  return start >= it->start && end <= it->end ? &*it : nullptr;
}

// ${N:default} becomes its default, ${N} nothing.
std::string ResolveSnippet(const std::string& text) {
  // The default ends at the first "}", so it cannot contain one itself. For a placeholder without
  // a default the group is unmatched and "$1" gives an empty string.
  static const std::regex placeholder(R"(\$\{\d+(?::([^}]*))?\})");
  return std::regex_replace(text, placeholder, "$1");
}

// Goes down through namespaces and class-like bodies only. Functions declared inside an if block
// or another function's body are not collected and so get no doc block.
void CollectFunctions(const ast::NodeList& statements, std::vector<const ast::Node*>* out) {
  for (const ast::Node* s : statements) {
    if (s == nullptr) continue;
    if (const auto* ns = ast::As<ast::StmtNamespace>(s)) CollectFunctions(ns->Statements, out);
    if (const auto* c = ast::As<ast::StmtClass>(s)) CollectFunctions(c->Statements, out);
    if (const auto* i = ast::As<ast::StmtInterface>(s)) CollectFunctions(i->Statements, out);
    if (const auto* t = ast::As<ast::StmtTrait>(s)) CollectFunctions(t->Statements, out);
    if (const auto* e = ast::As<ast::StmtEnum>(s)) CollectFunctions(e->Statements, out);
    if (ast::As<ast::StmtFunction>(s) || ast::As<ast::StmtClassMethod>(s)) out->push_back(s);
  }
}

// decl must be a function or a class method, the two kinds CollectFunctions() gathers; for another
// node params stays null and the loop would read through it.
std::vector<std::string> ParameterNames(const ast::Node* decl) {
  const ast::NodeList* params = nullptr;
  if (const auto* f = ast::As<ast::StmtFunction>(decl)) params = &f->Parameters;
  if (const auto* m = ast::As<ast::StmtClassMethod>(decl)) params = &m->Parameters;
  std::vector<std::string> names;
  for (const ast::Node* n : *params) {
    const auto* p = ast::As<ast::Parameter>(n);
    const auto* v = p != nullptr ? ast::As<ast::ExprVariable>(p->Var) : nullptr;
    const auto* id = v != nullptr ? ast::As<ast::Identifier>(v->Name) : nullptr;
    // "?" cannot equal a name found in a block, since those start with "$", so a parameter of
    // unexpected form shows up as a mismatch.
    names.push_back(id != nullptr ? std::string(id->Value) : "?");
  }
  return names;
}

// The file with a doc block typed above every function and method, as an
// editor that closed the "/**" and indents snippet lines would leave it.
std::string WithDocBlocks(const std::string& text, const ast::Node* root, size_t* blocks,
                          std::string* failure) {
  std::vector<const ast::Node*> functions;
  if (const auto* r = ast::As<ast::Root>(root)) CollectFunctions(r->Statements, &functions);
  std::string out = text;
  // Works from the end of the file to its start. The positions belong to the unchanged text, and
  // inserting at 500 leaves position 100 valid, whereas the other order would shift every later
  // one.
  std::sort(functions.begin(), functions.end(), [](const ast::Node* a, const ast::Node* b) {
    return a->GetPosition()->StartPos > b->GetPosition()->StartPos;
  });
  // The name must stand directly before the line feed, so a "$" word in the middle of a line is
  // not taken for the parameter.
  static const std::regex param_name(R"(@param [^\n]*?(\$\w+)\n)");
  for (const ast::Node* decl : functions) {
    const size_t at = static_cast<size_t>(decl->GetPosition()->StartPos);
    // On the first line rfind() returns npos, and adding 1 wraps it to 0, the start of the text.
    const size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    std::string indent = text.substr(line_start, at - line_start);
    // When code stands before the declaration on its line, as in "<?php function f()", that text
    // is no indent and must not be copied into the block.
    if (indent.find_first_not_of(" \t") != std::string::npos) indent.clear();
    const std::string block = ResolveSnippet(DocBlockText(decl, indent, false));
    std::vector<std::string> named;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), param_name);
         it != std::sregex_iterator(); ++it) {
      named.push_back((*it)[1]);
    }
    // Only the first mismatch of a file is kept, and the block is still inserted, so the validity
    // check covers it as well.
    if (named != ParameterNames(decl) && failure->empty()) {
      *failure = "parameters of the block at " + std::to_string(at) + ": " + block;
    }
    std::string indented;
    for (char c : block) {
      indented += c;
      if (c == '\n') indented += indent;
    }
    out.insert(at, "/**" + indented + " */\n" + indent);
    ++*blocks;
  }
  return out;
}

TEST(SemanticTokensCorpusTest, TokensLieInsideOnePhpTokenAndTagsAreFound) {
  const std::vector<std::string> files =
      test::SortedPhpFiles({"/usr/share/wordpress", "/usr/share/php/Symfony"});
  if (files.empty()) GTEST_SKIP() << "no corpus installed";
  const fs::path dir = fs::temp_directory_path() / ("semtok-list-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string list = (dir / "files.txt").string();
  {
    // The inner scope closes the stream, which puts the whole list on disk before PHP reads it.
    std::ofstream out(list);
    for (const std::string& f : files) out << f << "\n";
  }
  const std::vector<std::vector<PhpToken>> php = PhpTokens(list, files.size());
  // php[i] is read beside files[i] below, which is only valid with equal sizes.
  ASSERT_EQ(php.size(), files.size());

  // Allows at most one blank between the asterisk and the "@", so " * @param" counts as a tag line
  // and the same line with two blanks does not. Group 1 is the tag with its "@".
  static const std::regex tag_line(R"(^[ \t]*(?:/\*\*|\*)[ \t]?(@[^ \t]*))");
  std::map<char, size_t> by_kind;
  size_t tokens_seen = 0, tags_seen = 0, failures = 0;
  for (size_t i = 0; i < files.size() && failures < 20; ++i) {
    const std::string text = ReadAll(files[i]);
    std::vector<SemanticToken> tokens;
    std::vector<int64_t> line_starts;
    CollectPHPSemanticTokens(text, 0, &tokens, &line_starts);
    std::map<int64_t, bool> keyword_at;
    for (const SemanticToken& t : tokens) {
      // Columns are still in bytes here, since no UTF-16 conversion has run, so line start plus
      // column is a byte offset that can be compared with PHP's.
      const int64_t start = line_starts[static_cast<size_t>(t.line)] + t.start_char;
      ++tokens_seen;
      // Recorded before any check of the length or the holder, because the tag check further down
      // needs the start of every keyword.
      if (t.token_type == 0) keyword_at[start] = true;
      // An empty token covers no byte, so there is nothing that would have to hold it.
      if (t.length == 0) continue;
      const PhpToken* holder = Holding(php[i], start, start + t.length);
      if (holder == nullptr) {
        ADD_FAILURE() << files[i] << ": token at byte " << start << " length " << t.length
                      << " lies in no single comment, string, HTML or variable token";
        ++failures;
        continue;
      }
      ++by_kind[holder->kind];
    }
    for (const PhpToken& d : php[i]) {
      if (d.kind != 'd') continue;
      const size_t line_start = d.start == 0 ? 0 : text.rfind('\n', d.start - 1) + 1;
      if (text.substr(line_start, d.start - line_start).find_first_not_of(" \t") !=
          std::string::npos) {
        continue;
      }
      const std::string comment = text.substr(d.start, d.end - d.start);
      // The last row has no line feed, so lf becomes the size and from ends one past it, which
      // stops the loop.
      for (size_t from = 0; from <= comment.size();) {
        size_t lf = comment.find('\n', from);
        if (lf == std::string::npos) lf = comment.size();
        const std::string row = comment.substr(from, lf - from);
        std::smatch m;
        if (std::regex_search(row, m, tag_line)) {
          ++tags_seen;
          const int64_t at = d.start + static_cast<int64_t>(from + m.position(1));
          if (!keyword_at.contains(at)) {
            ADD_FAILURE() << files[i] << ": no keyword token for " << m[1] << " at byte " << at;
            ++failures;
          }
        }
        from = lf + 1;
      }
    }
  }
  std::printf(
      "%zu files, %zu tokens, %zu tags; in comments %zu, doc comments %zu, strings %zu, "
      "HTML %zu, variables %zu\n",
      files.size(), tokens_seen, tags_seen, by_kind['c'], by_kind['d'], by_kind['s'], by_kind['h'],
      by_kind['v']);
  // Keeps the test from passing when hardly any tag was compared, for example because the pattern
  // stopped matching.
  EXPECT_GT(tags_seen, 1000u);
  fs::remove_all(dir);
}

TEST(SemanticTokensCorpusTest, DocBlocksKeepFilesValidAndNameEveryParameter) {
  const std::vector<std::string> files =
      test::SortedPhpFiles({"/usr/share/wordpress", "/usr/share/php/Symfony"});
  if (files.empty()) GTEST_SKIP() << "no corpus installed";
  const fs::path dir = fs::temp_directory_path() / ("semtok-blocks-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string list = (dir / "files.txt").string();
  std::ofstream listing(list);
  size_t blocks = 0, written = 0, failures = 0;
  for (const std::string& file : files) {
    const std::string text = ReadAll(file);
    const auto parsed = parsecache::ParseText(text);
    // Blocks are placed by syntax tree positions, so a file that did not parse without errors is
    // left out.
    if (!parsed->errors.empty()) continue;
    std::string failure;
    const std::string changed = WithDocBlocks(text, parsed->root, &blocks, &failure);
    // After 20 reports further mismatches are only counted, but the remaining files are still
    // written for PHP to parse.
    if (!failure.empty() && failures++ < 20) ADD_FAILURE() << file << ": " << failure;
    if (changed == text) continue;
    // A running number avoids clashes between files of the same name from different directories.
    const std::string target = (dir / (std::to_string(written++) + ".php")).string();
    std::ofstream(target, std::ios::binary) << changed;
    // The original path travels behind a tab, so that PHP's message names the real file and not
    // the numbered copy.
    listing << target << "\t" << file << "\n";
  }
  // Without this the end of the list could still sit in the stream's buffer while PHP reads the
  // file.
  listing.close();
  // PHP's own parser on every changed file.
  const std::string report = RunPhp(
      "<?php\nforeach (file($argv[1], FILE_IGNORE_NEW_LINES) as $line) {\n"
      "  [$file, $from] = explode(\"\\t\", $line);\n"
      "  try { token_get_all(file_get_contents($file), TOKEN_PARSE); }\n"
      "  catch (\\Throwable $e) { echo $from, ': ', $e->getMessage(), \"\\n\"; }\n"
      "}\n",
      list);
  // With TOKEN_PARSE a syntax error throws, and the script prints one line for it, so an empty
  // report means that no listed file was refused.
  EXPECT_EQ(report, "");
  std::printf("%zu doc blocks in %zu files\n", blocks, written);
  EXPECT_GT(blocks, 1000u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace phpq::lsp::assist
