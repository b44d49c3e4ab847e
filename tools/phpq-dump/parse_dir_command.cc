// `phpq-dump parse-dir [--workers=N] [--cancel-after=K] [--php=NN] DIR`:
// parses every *.php file under DIR on the scheduler's pool with pooled
// parsers and prints one line per result in file order, then a summary line
// (the files begun, the lines, the most parsed at once, whether it was
// cancelled).
#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/sched/parallel_stream.h"
#include "command.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

// What a worker hands back for one file. It travels in an optional, which is empty when the file
// could not be read.
struct Parsed {
  std::string path;
  size_t errors = 0;
};

// False means only that arg is some other flag, so the caller can chain calls with || until one
// matches. A matching flag with a bad value does not return: it ends the program with exit code 2.
// Both limits are inclusive: "--php=99" passes and "--php=100" ends the run.
bool ReadNumberFlag(const std::string& arg, const char* name, long min, long max, long* out) {
  std::string prefix = std::string("--") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  char* end = nullptr;
  const char* digits = arg.c_str() + prefix.size();
  long v = std::strtol(digits, &end, 10);
  if (end == digits || *end != '\0' || v < min || v > max) {
    std::fprintf(stderr, "phpq-dump parse-dir: bad value: %s\n", arg.c_str());
    std::exit(2);
  }
  *out = v;
  return true;
}

// Every entry named *.php that is no folder, sorted; links to folders are
// not entered.
std::vector<std::string> PhpFilesUnder(const fs::path& dir) {
  std::vector<std::string> files;
  // An error in opening or advancing the iterator ends the walk, and the files found until then
  // are still returned.
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".php") continue;
    // Kept apart from ec so that an entry whose type cannot be read does not end the walk; it
    // counts as no folder and stays in the list. A folder named x.php is left out itself, but the
    // files below it are still visited.
    std::error_code type_ec;
    if (fs::is_directory(it->status(type_ec))) continue;
    files.push_back(p.string());
  }
  // The iterator gives entries in no specified order; sorting makes the output the same from run
  // to run.
  std::sort(files.begin(), files.end());
  return files;
}

int RunParseDir(int argc, char** argv) {
  long workers = 0, cancel_after = -1, version = lexer::kPhpNewest;
  const char* dir = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (ReadNumberFlag(arg, "workers", -1000, 1024, &workers) ||
        ReadNumberFlag(arg, "cancel-after", 0, 1L << 40, &cancel_after) ||
        ReadNumberFlag(arg, "php", 0, 99, &version)) {
      continue;
    }
    // A second directory and an unknown option both clear dir, so the one check after the loop
    // prints the usage for either, as it does for no directory.
    if (dir != nullptr || arg.rfind("--", 0) == 0) {
      dir = nullptr;
      break;
    }
    dir = argv[i];
  }
  if (dir == nullptr) {
    std::fprintf(stderr,
                 "usage: phpq-dump parse-dir [--workers=N] [--cancel-after=K] [--php=NN] DIR\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s: not a folder\n", dir);
    return 2;
  }
  const std::vector<std::string> files = PhpFilesUnder(dir);
  parsecache::ParseOptions options;
  // --php=0 means the newest version, the same as leaving the flag out.
  options.version = version == 0 ? lexer::kPhpNewest : static_cast<int>(version);
  options.mode = parsecache::ParseMode::kPooled;

  std::stop_source cancel;
  base::StreamOptions stream;
  stream.stop = cancel.get_token();
  stream.workers = static_cast<int>(workers);
  // The callback holds files and options by reference. They are declared before the stream and so
  // are destroyed after it; keep that order.
  base::ParallelStream<std::optional<Parsed>> parses(
      files.size(),
      [&](base::NoScratch&, size_t i) -> std::optional<Parsed> {
        const std::string& path = files[i];
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        auto text = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        auto parsed =
            parsecache::ParseText(std::shared_ptr<const std::string>(std::move(text)), options);
        return Parsed{path, parsed->errors.size()};
      },
      std::move(stream));
  long results = 0;
  // Two optionals are nested: an empty outer one means the stream has ended, an empty inner one is
  // a file that could not be read.
  while (std::optional<std::optional<Parsed>> result = parses.Next()) {
    if (!*result) continue;  // unreadable: no line
    ++results;
    std::printf("{\"path\":%s,\"errors\":%zu}\n",
                boost::json::serialize(boost::json::string((*result)->path)).c_str(),
                (*result)->errors);
    // Counts printed lines, not files begun: with K = 3 the stop is requested right after the
    // third line. The loop does not break here but prints whatever Next still gives, so more lines
    // can follow.
    if (cancel_after >= 0 && results == cancel_after) cancel.request_stop();
  }
  std::printf("{\"submitted\":%zu,\"results\":%ld,\"workers\":%zu,\"cancelled\":%s}\n",
              parses.Begun(), results, parses.Makers(), cancel.stop_requested() ? "true" : "false");
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(parse - dir, "[--workers=N] [--cancel-after=K] [--php=NN] DIR", RunParseDir);

}  // namespace phpq::tools
