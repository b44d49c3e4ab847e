// The PHP formatter core over real code, HTML formatting off: on every PHP
// file of WordPress, Symfony and Composer that we parse, PHP accepts the
// output wherever it accepts the input, the output's tokens are the input's
// apart from white space (inline HTML byte for byte), and the output
// formats to itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core_format.h"
#include "format/formatconfig/format_options.h"
#include "format/html/attributes.h"
#include "format/html/segments.h"
#include "format/html/tokenizer.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "php_corpus.h"
#include "statement_shape.h"

#ifndef PHPQ_FORMAT_ORACLE
#error "PHPQ_FORMAT_ORACLE names the PHP script"
#endif

namespace phpq::format::php {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Formats every file twice with `format`, has PHP judge the first output
// against the input, and counts the files the formatting changed.
// With markup set, inline HTML is compared apart from white space.
void CheckCorpus(std::initializer_list<const char*> roots,
                 const std::function<CoreFormatted(std::string_view)>& format,
                 const std::string& label, bool markup = false) {
  if (std::system("XDEBUG_MODE=off php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no php";
  const std::vector<std::string> paths = test::SortedPhpFiles(roots);
  if (paths.empty()) GTEST_SKIP() << "no corpus";

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("phpq-format-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string list = (dir / "list").string(), out = (dir / "out").string();
  size_t unparsed = 0, unstable = 0, changed = 0, reshaped = 0;
  std::vector<size_t> formatted;  // indexes into paths, in list order
  {
    std::ofstream l(list);
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string text = ReadFile(paths[i]);
      const CoreFormatted first = format(text);
      if (!first.parsed) {
        ++unparsed;
        continue;
      }
      const CoreFormatted second = format(first.text);
      if (!second.parsed || second.text != first.text) {
        if (++unstable <= 5) {
          ADD_FAILURE() << paths[i] << " does not format to itself:\n"
                        << first.text.substr(0, 2000) << "\n-- again:\n"
                        << second.text.substr(0, 2000);
        }
      }
      // PHP's tokens are compared without the statement syntax's own (the
      // printers choose braces and the syntax), so the statements' structure
      // is compared here.
      const auto source_tree = test::ParseForTest(NormalizedLineBreaks(text));
      const auto output_tree = test::ParseForTest(first.text);
      if (test::StatementShape(source_tree->root, !markup) !=
              test::StatementShape(output_tree->root, !markup) &&
          ++reshaped <= 5) {
        ADD_FAILURE() << paths[i] << " changes its statements:\n" << first.text.substr(0, 2000);
      }
      // PHP reads the text the formatter read: line breaks normalised.
      const std::string in_path = (dir / (std::to_string(i) + ".in.php")).string();
      const std::string out_path = (dir / (std::to_string(i) + ".out.php")).string();
      WriteFile(in_path, NormalizedLineBreaks(text));
      WriteFile(out_path, first.text);
      l << in_path << '\n' << out_path << '\n';
      formatted.push_back(i);
      if (first.text != NormalizedLineBreaks(text)) ++changed;
    }
  }
  const std::string command = std::string("XDEBUG_MODE=off php -d short_open_tag=0 ") +
                              "-d memory_limit=1G '" + PHPQ_FORMAT_ORACLE + "' '" + list +
                              "' syntax" + (markup ? " markup" : "") + " > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::map<size_t, std::string> verdicts;
  {
    std::istringstream in(ReadFile(out));
    size_t current = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("== ", 0) == 0) {
        current = std::stoul(line.substr(3));
      } else {
        verdicts[current] = line;
      }
    }
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(verdicts.size(), formatted.size());
  size_t ok = 0, skipped = 0, failed = 0;
  for (const auto& [k, verdict] : verdicts) {
    if (verdict == "ok") {
      ++ok;
    } else if (verdict == "skip") {
      ++skipped;
    } else if (++failed <= 10) {
      ADD_FAILURE() << paths[formatted[k]] << ": " << verdict;
    }
  }
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(unstable, 0u);
  EXPECT_EQ(reshaped, 0u);
  std::printf(
      "format %s: %zu files formatted, %zu changed, %zu kept PHP's tokens, %zu not accepted by "
      "PHP as input, %zu failed, %zu not formatting to themselves, %zu with syntax errors of "
      "ours\n",
      label.c_str(), formatted.size(), changed, ok, skipped, failed, unstable, unparsed);
}

TEST(FormatCorpusTest, OutputParsesKeepsTokensAndFormatsToItself) {
  CheckCorpus(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Composer"},
      [](std::string_view text) { return CoreFormat(text); }, "core");
}

// HTML formatting on: the markup around the islands is re-emitted, script
// and style content formatted; PHP's tokens stay, the markup apart from
// white space, and every page formats to itself.
TEST(FormatCorpusTest, HtmlOnKeepsTokensAndMarkupAndFormatsToItself) {
  FormatSettings settings;
  settings.HtmlEnabled = true;
  CheckCorpus(
      {"/usr/share/wordpress"}, [&](std::string_view text) { return CoreFormat(text, &settings); },
      "html", /*markup=*/true);
}

// The contents of the pre and textarea elements and of scripts that hold no
// JavaScript in the markup, in order; elements with PHP in their tag or
// content are left out (the code in them is formatted).
std::vector<std::string> RawContents(std::string_view text) {
  static const std::regex start(R"(<(pre|textarea|script)(\s[^<>]*)?>)", std::regex::icase);
  std::vector<std::string> out;
  // The markup alone, each PHP island a mark.
  std::string s;
  size_t cursor = 0;
  for (const PhpIsland& island : WalkPhpIslands(text)) {
    s.append(text.substr(cursor, static_cast<size_t>(island.open) - cursor));
    s.append("<?");
    if (island.close < 0) {
      cursor = text.size();
      break;
    }
    cursor = static_cast<size_t>(island.close) + kCloseTag.size();
  }
  if (cursor < text.size()) s.append(text.substr(cursor));
  for (auto it = std::sregex_iterator(s.begin(), s.end(), start); it != std::sregex_iterator();
       ++it) {
    std::string name = (*it)[1].str();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "script" && html::IsJavaScriptScriptTag((*it)[0].str())) continue;
    const size_t from = static_cast<size_t>(it->position() + it->length());
    const size_t end = s.find("</" + name, from);
    if (end == std::string::npos) break;
    std::string content = s.substr(from, end - from);
    if (content.find("<?") != std::string::npos) continue;
    if (name == "script") {
      // The end tag's line is written anew: its indentation, and a line
      // break before it, are no content.
      while (!content.empty() && (content.back() == ' ' || content.back() == '\t')) {
        content.pop_back();
      }
      if (!content.empty() && content.back() == '\n') content.pop_back();
    }
    out.push_back(name + ":" + content);
  }
  return out;
}

// HTML formatting on: pre, textarea and script content that is no
// JavaScript comes out byte for byte.
TEST(FormatCorpusTest, HtmlOnKeepsRawContent) {
  const std::vector<std::string> paths = test::SortedPhpFiles({"/usr/share/wordpress"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  FormatSettings settings;
  settings.HtmlEnabled = true;
  size_t elements = 0, mismatches = 0;
  for (const std::string& path : paths) {
    const std::string text = NormalizedLineBreaks(ReadFile(path));
    const std::vector<std::string> before = RawContents(text);
    if (before.empty()) continue;
    const CoreFormatted formatted = CoreFormat(text, &settings);
    if (!formatted.parsed) continue;
    const std::vector<std::string> after = RawContents(formatted.text);
    elements += before.size();
    if (before != after && ++mismatches <= 5) {
      ADD_FAILURE() << path << ": " << before.size() << " elements, " << after.size()
                    << " after formatting";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(elements, 10u);
  std::printf("raw content: %zu elements, %zu files differ\n", elements, mismatches);
}

// The text with the leading blanks of every line that begins in markup
// removed.
std::string WithoutMarkupIndentation(std::string_view text) {
  const std::vector<PhpIsland> islands = WalkPhpIslands(text);
  std::string out;
  size_t k = 0;
  for (size_t at = 0; at < text.size();) {
    while (k < islands.size() && islands[k].close >= 0 &&
           static_cast<size_t>(islands[k].close) + kCloseTag.size() <= at) {
      ++k;
    }
    const bool in_php =
        k < islands.size() && static_cast<size_t>(islands[k].open) < at &&
        (islands[k].close < 0 || at < static_cast<size_t>(islands[k].close) + kCloseTag.size());
    size_t start = at;
    if (!in_php) {
      while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
      // Blanks before an island that opens on this line stay: they are its.
      if (k < islands.size() && static_cast<size_t>(islands[k].open) < start) start = at;
    }
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    out.append(text.substr(start, end - start));
    at = end;
  }
  return out;
}

// Whether the HTML tokenizer takes the page's markup (its islands cut out
// as the formatter cuts them): a page it refuses keeps its markup as written.
bool TokenizerTakes(std::string_view text, FormatSettings& settings) {
  std::string host;
  std::vector<CodeRegion> regions;
  std::vector<int64_t> offsets;
  size_t cursor = 0;
  for (const PhpIsland& island : WalkPhpIslands(text)) {
    host.append(text.substr(cursor, static_cast<size_t>(island.open) - cursor));
    CodeRegion& r = regions.emplace_back();
    r.HostOffset = static_cast<int64_t>(host.size());
    offsets.push_back(r.HostOffset);
    cursor = island.close < 0 ? text.size() : static_cast<size_t>(island.close) + kCloseTag.size();
  }
  if (cursor < text.size()) host.append(text.substr(cursor));
  std::vector<html::HtmlSegment> segments;
  return html::TokenizeHtml(host, settings, tplblocks::SelectBlockClassifier(settings), regions,
                            offsets, &segments);
}

// The indentation of each line that begins with a tag, in order.
std::vector<std::string> TagLineIndents(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= text.size();) {
    const size_t nl = text.find('\n', at);
    const std::string_view line =
        text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    const size_t i = line.find_first_not_of(" \t");
    if (i != std::string_view::npos && line[i] == '<' &&
        (i + 1 >= line.size() || line[i + 1] != '?')) {
      out.emplace_back(line.substr(0, i));
    }
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// HTML formatting on: the indentation of tag lines comes from the element
// depth, not from the source; a copy whose markup lines lost their leading
// blanks comes out with the same indentation on every tag line. Pages with
// raw content (kept as written) are left out.
TEST(FormatCorpusTest, HtmlOnIndentationComesFromTheMarkup) {
  const std::vector<std::string> paths = test::SortedPhpFiles({"/usr/share/wordpress"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  static const std::regex raw(R"(<(pre|textarea|script)[\s>])", std::regex::icase);
  FormatSettings settings;
  settings.HtmlEnabled = true;
  size_t files = 0, lines = 0, mismatches = 0, refused = 0;
  for (const std::string& path : paths) {
    const std::string text = NormalizedLineBreaks(ReadFile(path));
    if (text.find("?>") == std::string::npos || std::regex_search(text, raw)) continue;
    if (!TokenizerTakes(text, settings)) {
      ++refused;
      continue;
    }
    const CoreFormatted formatted = CoreFormat(text, &settings);
    const CoreFormatted flat = CoreFormat(WithoutMarkupIndentation(text), &settings);
    if (!formatted.parsed || !flat.parsed) continue;
    ++files;
    const std::vector<std::string> a = TagLineIndents(formatted.text);
    const std::vector<std::string> b = TagLineIndents(flat.text);
    lines += a.size();
    if (a != b) {
      ++mismatches;
      size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
      std::printf("%s: tag line %zu of %zu indented otherwise\n", path.c_str(), i, a.size());
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(files, 50u);
  std::printf(
      "markup indentation: %zu files, %zu tag lines, %zu files differ, %zu refused by the "
      "tokenizer\n",
      files, lines, mismatches, refused);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at <= text.size();) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

std::string WithoutIndentation(std::string_view text) {
  std::string out;
  for (std::string_view line : Lines(text)) {
    if (!out.empty() || line.data() != text.data()) out += '\n';
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    out += line.substr(i);
  }
  return out;
}

// The indentation of statement lines comes from the tree, not from the
// source: a copy whose lines lost their indentation formats to the same
// indentation on every line that begins a declaration or a simple
// statement. Checked over the files without control flow, whose printers
// copy a statement's inner lines as written.
TEST(FormatCorpusTest, IndentationComesFromTheTree) {
  const std::vector<std::string> paths =
      test::SortedPhpFiles({"/usr/share/wordpress", "/usr/share/php/Symfony",
                            "/usr/share/php/Illuminate", "/usr/share/php/Composer"});
  if (paths.empty()) GTEST_SKIP() << "no corpus";
  const std::regex control(R"(\b(if|elseif|for|foreach|while|switch)\s*\()");
  const std::regex statement_line(
      "^(return|echo|class|interface|trait|enum|function|public|protected|private|abstract|"
      "final|static|const|namespace|use|try|throw|global|unset)\\b|^\\$[A-Za-z_]+ =");
  FormatOptions options = ServerDefaultFormatOptions();
  NormalizeFormatOptions(options);
  size_t files = 0, lines = 0, mismatches = 0;
  for (const std::string& path : paths) {
    const std::string text = NormalizedLineBreaks(ReadFile(path));
    if (std::regex_search(text, control) || text.find("<<<") != std::string::npos) continue;
    const CoreFormatted formatted = CoreFormatWith(text, options);
    const CoreFormatted flat = CoreFormatWith(WithoutIndentation(text), options);
    if (!formatted.parsed || !flat.parsed) continue;
    ++files;
    const std::vector<std::string_view> a = Lines(formatted.text), b = Lines(flat.text);
    if (a.size() != b.size()) {
      if (++mismatches <= 5) ADD_FAILURE() << path << ": line counts differ";
      continue;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      const size_t ia = a[i].find_first_not_of(" \t"), ib = b[i].find_first_not_of(" \t");
      if (ia == std::string_view::npos || ib == std::string_view::npos) continue;
      const std::string rest(a[i].substr(ia));
      if (!std::regex_search(rest, statement_line)) continue;
      ++lines;
      if (ia != ib || rest != b[i].substr(ib)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << path << ":" << i + 1 << ": [" << a[i] << "] against [" << b[i] << "]";
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(files, 100u);
  std::printf("indentation: %zu files, %zu statement lines, %zu mismatches\n", files, lines,
              mismatches);
}

// The statement and declaration printers under the brace and empty-body
// options, over Laravel as well.
struct OptionSet {
  const char* name;
  void (*apply)(FormatOptions&);
  const char* unit;
};

class FormatCorpusOptions : public ::testing::TestWithParam<OptionSet> {};

TEST_P(FormatCorpusOptions, OutputParsesKeepsTokensAndFormatsToItself) {
  FormatOptions options = ServerDefaultFormatOptions();
  GetParam().apply(options);
  NormalizeFormatOptions(options);
  const std::string unit = GetParam().unit;
  CheckCorpus(
      {"/usr/share/wordpress", "/usr/share/php/Symfony", "/usr/share/php/Illuminate",
       "/usr/share/php/Composer"},
      [&](std::string_view text) { return CoreFormatWith(text, options, unit); }, GetParam().name);
}

const OptionSet kOptionSets[] = {
    {"defaults", [](FormatOptions&) {}, "    "},
    {"same_line",
     [](FormatOptions& o) {
       o.classBracePosition = o.functionBracePosition = o.namespaceBracePosition =
           o.controlFlowBracePosition = o.tryCatchBracePosition = o.emptyBodyPosition = "same-line";
       o.catchFinallyOnNewLine = true;
     },
     "    "},
    {"preserve_tabs",
     [](FormatOptions& o) {
       o.classBracePosition = o.functionBracePosition = o.namespaceBracePosition =
           o.controlFlowBracePosition = o.tryCatchBracePosition = o.emptyBodyPosition = "preserve";
     },
     "\t"},
    {"crossed",
     [](FormatOptions& o) {
       o.classBracePosition = "same-line";
       o.functionBracePosition = "new-line";
     },
     "    "},
};
INSTANTIATE_TEST_SUITE_P(Sets, FormatCorpusOptions, ::testing::ValuesIn(kOptionSets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace phpq::format::php
