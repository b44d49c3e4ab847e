// include-survey: builds the include record of every PHP file under the
// given folders and reports how many include sites resolve statically.
//
// Pass 1 treats every file on its own, as indexing does. Each later pass
// gives a file the constants its includers agree on and the constants its
// targets export, read from the graph of the pass before, until a pass
// resolves no more sites (at most ten passes).
//
// usage: include-survey [--dynamic] [--php=NN] DIR...
//   --dynamic  list the sites that stay dynamic after the last pass

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "includes/include_graph.h"
#include "includes/include_resolver.h"
#include "parsecache/parse_text.h"

namespace fs = std::filesystem;
using phpq::includes::ConstantMap;
using phpq::includes::IncludeGraph;
using phpq::includes::IncludeInfo;

namespace {

constexpr int kMaxPasses = 10;

struct Options {
  bool list_dynamic = false;
  int php_version = 0;
  std::vector<std::string> dirs;
};

bool ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dynamic") {
      o->list_dynamic = true;
    } else if (arg.starts_with("--php=")) {
      char* end = nullptr;
      long v = std::strtol(arg.c_str() + 6, &end, 10);
      if (*end != '\0' || v < 0 || v > 99) return false;
      o->php_version = static_cast<int>(v);
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      o->dirs.push_back(arg);
    }
  }
  return !o->dirs.empty();
}

// Every *.php file below the folders, sorted; symlinked files count,
// symlinked folders are not entered.
std::vector<std::string> PhpFiles(const std::vector<std::string>& dirs, int* errors) {
  std::vector<std::string> files;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      fmt::print(stderr, "include-survey: cannot list {}: {}\n", dir, ec.message());
      ++*errors;
      continue;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      std::error_code file_ec;
      if (p.extension() == ".php" && fs::is_regular_file(p, file_ec)) files.push_back(p.string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  *text = std::move(buf).str();
  return static_cast<bool>(in) || in.eof();
}

int CountIncludeSites(const phpq::ast::Node* root) {
  using phpq::ast::NodeType;
  int count = 0;
  std::vector<const phpq::ast::Node*> stack{root};
  while (!stack.empty()) {
    const phpq::ast::Node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    switch (n->node_type) {
      case NodeType::ExprInclude:
      case NodeType::ExprIncludeOnce:
      case NodeType::ExprRequire:
      case NodeType::ExprRequireOnce:
        ++count;
        break;
      default:
        break;
    }
    phpq::ast::ForEachChild(n, [&](phpq::ast::Node* c) { stack.push_back(c); });
  }
  return count;
}

// Pooled parses: indexing many files does not make a parser per file.
class FileParser {
 public:
  explicit FileParser(int php_version) : php_version_(php_version) {}

  const phpq::ast::Node* Parse(const std::string& text, bool* had_errors) {
    file_ = phpq::parsecache::ParseText(
        text,
        phpq::parsecache::ParseOptions{php_version_, false, phpq::parsecache::ParseMode::kPooled});
    *had_errors = !file_->errors.empty();
    return file_->root;
  }

 private:
  int php_version_;
  phpq::parsecache::ParsedFilePtr file_;  // the last tree, kept until the next parse
};

struct PassResult {
  std::map<std::string, IncludeInfo> infos;
  long resolved = 0;
  long dynamic = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  if (!ReadOptions(argc, argv, &opts)) {
    fmt::print(stderr, "usage: include-survey [--dynamic] [--php=NN] DIR...\n");
    return 2;
  }
  int list_errors = 0;
  std::vector<std::string> files = PhpFiles(opts.dirs, &list_errors);

  // Texts are read once; unreadable files are reported and skipped.
  std::vector<std::string> texts(files.size());
  std::vector<bool> readable(files.size());
  int unreadable = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    readable[i] = ReadText(files[i], &texts[i]);
    if (!readable[i]) {
      fmt::print(stderr, "include-survey: cannot read {}\n", files[i]);
      ++unreadable;
    }
  }

  FileParser parser(opts.php_version);
  long sites = 0;
  int with_errors = 0;
  IncludeGraph graph;
  PassResult best;
  int best_pass = 0;
  long alone = 0;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    PassResult result;
    for (size_t i = 0; i < files.size(); ++i) {
      if (!readable[i]) continue;
      bool had_errors = false;
      const phpq::ast::Node* root = parser.Parse(texts[i], &had_errors);
      IncludeInfo info;
      if (pass == 1) {
        info = phpq::includes::BuildIncludeInfo(files[i], root);
        sites += CountIncludeSites(root);
        with_errors += had_errors ? 1 : 0;
      } else {
        ConstantMap entry = graph.EntryConstantsFor(files[i]).constants;
        info = phpq::includes::BuildIncludeInfo(files[i], root, entry, [&](const std::string& t) {
          return graph.ExportedConstants(t);
        });
      }
      result.dynamic += static_cast<long>(info.dynamic.size());
      result.infos.emplace(files[i], std::move(info));
    }
    result.resolved = sites - result.dynamic;
    if (pass == 1) {
      fmt::print("files: {} ({} unreadable, {} with syntax errors)\n", files.size(), unreadable,
                 with_errors);
      fmt::print("include sites: {}\n", sites);
    }
    fmt::print("pass {}: {} resolved, {} dynamic\n", pass, result.resolved, result.dynamic);
    // Passes need not improve steadily: a newly resolved includer can bring
    // disagreeing constants. Stop at the first pass that gains nothing and
    // keep the best one.
    if (pass > 1 && result.resolved <= best.resolved) break;
    graph.ReplaceAll(result.infos);
    best = std::move(result);
    best_pass = pass;
    if (pass == 1) alone = best.resolved;
  }
  auto percent = [&](long n) { return sites == 0 ? 0.0 : 100.0 * static_cast<double>(n) / sites; };
  fmt::print("statically resolved: {:.1f}% of {} sites alone, {:.1f}% with constants (pass {})\n",
             percent(alone), sites, percent(best.resolved), best_pass);

  if (opts.list_dynamic) {
    for (const auto& [path, info] : best.infos) {
      for (const auto& d : info.dynamic) {
        fmt::print("dynamic: {}:{}\n", path, d.pos ? d.pos->StartLine : 0);
      }
    }
  }
  return list_errors == 0 ? 0 : 1;
}
