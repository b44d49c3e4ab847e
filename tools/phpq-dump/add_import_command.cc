// phpq-dump add-import: the edit and alias that import a class at an offset.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "import_index.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbols/add_import.h"

namespace phpq::tools {
namespace {

// Splits argv in two: `rest` takes the options and FILE for ReadInput, while `positional` takes
// FILE, OFFSET and FQN. For `--php=81 a.php 120 App\Foo`, `rest` is {--php=81, a.php}. Bad usage
// exits with 2, but an import that cannot be made is an answer, {"ok":false}, and exits with 0.
int RunAddImport(int argc, char** argv) {
  std::vector<char*> rest;
  std::vector<std::string> positional;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      rest.push_back(argv[i]);
    } else {
      positional.push_back(arg);
      if (positional.size() == 1) rest.push_back(argv[i]);
    }
  }
  if (positional.size() != 3) {
    std::fprintf(stderr, "usage: phpq-dump add-import [--php=NN] FILE OFFSET FQN\n");
    return 2;
  }
  char* end = nullptr;
  const long long offset = std::strtoll(positional[1].c_str(), &end, 10);
  // strtoll leaves `end` at the start when it finds no number and at the first leftover character
  // otherwise, so both "" and "12x" are rejected.
  if (end == positional[1].c_str() || *end != '\0') {
    std::fprintf(stderr, "phpq-dump: bad offset: %s\n", positional[1].c_str());
    return 2;
  }
  Input input;
  if (int code = ReadInput("add-import", static_cast<int>(rest.size()), rest.data(), &input)) {
    return code;
  }
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  const symbols::AddImportResult r =
      symbols::AddImportEdit(*file->text, file->root, positional[2], offset);
  std::string out;
  if (r.ok) {
    // The output line is assembled by hand, so the alias goes through the JSON serializer to be
    // quoted and escaped.
    std::string alias = boost::json::serialize(boost::json::value(r.alias));
    out = "{\"ok\":true,\"alias\":" + alias + ",\"edit\":" + EditJson(r.edit) + "}\n";
  } else {
    out = "{\"ok\":false}\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(add - import, "[--php=NN] FILE OFFSET FQN", RunAddImport);

}  // namespace phpq::tools
