// Developer tool: compares the tokens of phpq-dump with those of PHP's own
// token_get_all() over files and directories, and reports every difference
// that is not one of the intended ones.
//
//   token-compare [--phpq-dump=PATH] [--php=PATH] [--exclude=TEXT]... PATH...
//
// Directories are searched for *.php files. Exit status: 0 when every file
// agrees, 1 when some file differs, 2 when the comparison could not be run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "token_streams.h"

namespace fs = std::filesystem;

namespace phpq::tools {
namespace {

// The files given to one PHP process. Their names go on its command line and their texts are held
// in memory together, so this bounds both. 250 files make batches of 100, 100 and 50.
constexpr size_t kBatch = 100;

std::string Shown(const std::string& v) {
  std::string out;
  // The cut is made on the raw bytes before escaping, so the result can be longer than 60
  // characters. The unsigned type matters: as a negative char, a byte from 0x80 up would count as
  // less than 32 and be escaped, whereas here it passes through unchanged.
  for (unsigned char c : v.substr(0, 60)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (v.size() > 60) out += "...";
  return out;
}

std::string Describe(const std::optional<Tok>& t) {
  // Compare leaves a side empty when its stream ended before the other.
  if (!t) return "(nothing)";
  std::string s = t->kind + " \"" + Shown(t->value) + "\"";
  if (t->line >= 0) s += " line " + std::to_string(t->line);
  if (t->offset >= 0) s += " at " + std::to_string(t->offset);
  return s;
}

bool Excluded(const std::string& path, const std::vector<std::string>& excludes) {
  // A plain search for the text anywhere in the path, with no patterns. An empty text is found in
  // any path and so excludes all files.
  return std::any_of(excludes.begin(), excludes.end(),
                     [&](const std::string& e) { return path.find(e) != std::string::npos; });
}

std::vector<std::string> CollectFiles(const std::vector<std::string>& paths,
                                      const std::vector<std::string>& excludes) {
  std::vector<std::string> files;
  for (const auto& p : paths) {
    std::error_code ec;
    // Inside a directory only regular files ending in exactly ".php" are taken. A path that is no
    // directory is kept whatever its extension, and whether or not it exists.
    if (fs::is_directory(p, ec)) {
      for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::end(it);
           it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".php") {
          files.push_back(it->path().string());
        }
      }
    } else {
      files.push_back(p);
    }
  }
  // Directory order is unspecified, so sorting makes the report repeatable. The excludes apply to
  // paths named directly as well.
  std::sort(files.begin(), files.end());
  std::erase_if(files, [&](const std::string& f) { return Excluded(f, excludes); });
  return files;
}

std::string DefaultDumpPath(const char* argv0) {
  fs::path self(argv0);
  // "build/token-compare" leads to "build/phpq-dump". Called without a directory, the bare name is
  // returned and RunCapture looks it up in PATH.
  if (self.has_parent_path()) return (self.parent_path() / "phpq-dump").string();
  return "phpq-dump";
}

int Run(int argc, char** argv) {
  std::string dump = DefaultDumpPath(argv[0]);
  std::string php = "php";
  std::vector<std::string> excludes, paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--phpq-dump=", 0) == 0) {
      dump = a.substr(12);
    } else if (a.rfind("--php=", 0) == 0) {
      php = a.substr(6);
    } else if (a.rfind("--exclude=", 0) == 0) {
      excludes.push_back(a.substr(10));
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    std::fprintf(
        stderr,
        "usage: token-compare [--phpq-dump=PATH] [--php=PATH] [--exclude=TEXT]... PATH...\n");
    return 2;
  }
  std::vector<std::string> files = CollectFiles(paths, excludes);
  if (files.empty()) {
    std::fprintf(stderr, "token-compare: no PHP files found\n");
    return 2;
  }
  IntendedCounts counts;
  size_t differing = 0;
  for (size_t start = 0; start < files.size(); start += kBatch) {
    std::vector<std::string> batch(files.begin() + start,
                                   files.begin() + std::min(files.size(), start + kBatch));
    std::vector<std::string> texts;
    for (const auto& f : batch) {
      // Read as binary, because PhpTokens cuts token values out of these bytes by PHP's byte
      // offsets.
      std::ifstream in(f, std::ios::binary);
      std::ostringstream buf;
      buf << in.rdbuf();
      texts.push_back(buf.str());
    }
    auto php_tokens = PhpTokens(php, batch, texts);
    // A failure here ends the whole run with status 2, as the batch has no tokens to compare
    // against. A failure of phpq-dump below counts against its one file and the run goes on.
    if (!php_tokens) {
      std::fprintf(stderr, "token-compare: %s\n", php_tokens.error().c_str());
      return 2;
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      auto ours = OurTokens(dump, batch[k]);
      if (!ours) {
        std::printf("%s: phpq-dump failed: %s\n", batch[k].c_str(), ours.error().c_str());
        ++differing;
        continue;
      }
      // Both normalising calls add to the same counts, in an unspecified order, which is harmless
      // because they only increment. What was counted before a difference turned up stays in the
      // totals.
      auto diff = Compare(NormalisePhp(std::move((*php_tokens)[k]), counts),
                          NormaliseOurs(std::move(*ours), counts), counts);
      if (diff) {
        ++differing;
        std::printf("%s: token %zu: php %s | ours %s\n", batch[k].c_str(), diff->index,
                    Describe(diff->php).c_str(), Describe(diff->ours).c_str());
      }
    }
  }
  // A file adds at most one to differing, either for a failed dump or for a difference, so the
  // subtraction gives the number that agree.
  std::printf("%zu files compared, %zu agree, %zu differ\n", files.size(), files.size() - differing,
              differing);
  std::printf("intended differences (not counted as disagreement):\n");
  for (const auto& [name, text] : IntendedRules()) {
    auto it = counts.find(name);
    // A rule that was not met has no entry in the map and is shown with "-".
    if (it != counts.end()) {
      std::printf("  %-15s %6ld  %s\n", name.c_str(), it->second, text.c_str());
    } else {
      std::printf("  %-15s %6s  %s\n", name.c_str(), "-", text.c_str());
    }
  }
  return differing == 0 ? 0 : 1;
}

}  // namespace
}  // namespace phpq::tools

int main(int argc, char** argv) { return phpq::tools::Run(argc, argv); }
