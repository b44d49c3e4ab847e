// `phpq-dump tests DIR`: indexes the declarations of every .php file below
// DIR as one project, then prints the PHPUnit tests of each file in path
// order, or its Pest tests when it has no PHPUnit ones, one FileTests JSON
// object per line.
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"
#include "folder_index.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/symbol_index.h"
#include "workspace/test_discovery.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

// file:// and the absolute path, with every byte but the unreserved ones
// and "/" percent-encoded.
std::string FileUri(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  std::string text = ec ? path : absolute.lexically_normal().string();
  std::string uri = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

int RunTests(int argc, char** argv) {
  if (argc != 1 || std::string_view(argv[0]).starts_with("--")) {
    std::fprintf(stderr, "usage: phpq-dump tests DIR\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(argv[0], ec)) {
    std::fprintf(stderr, "phpq-dump: cannot read %s: not a folder\n", argv[0]);
    return 2;
  }
  std::vector<std::string> files = PhpFilesBelow(argv[0]);
  symbols::SymbolIndex index;
  IndexFiles(files, index, 0, 0);
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;  // counted as unreadable by the index already
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parsecache::ParseText(std::move(text));
    symbols::SymbolList declared;
    symbols::ShareAll(symbols::CollectFileSymbols(file, parsed->root), declared);
    std::string uri = FileUri(file);
    auto tests = workspace::DiscoverPhpUnitTests(uri, index, declared, parsed->root);
    if (!tests) tests = workspace::DiscoverPestTests(uri, parsed->root);
    if (!tests) continue;
    std::string line = boost::json::serialize(workspace::ToJson(*tests));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(tests, "DIR", RunTests);

}  // namespace phpq::tools
