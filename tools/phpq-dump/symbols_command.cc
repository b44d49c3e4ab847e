// phpq-dump symbols: the declaration collector's Symbols of one file, one
// JSON object per line in emission order.

#include <boost/json.hpp>
#include <cstdio>

#include "command.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbol_json.h"
#include "symbols/collect_file_symbols.h"

namespace phpq::tools {
namespace {

int RunSymbols(int argc, char** argv) {
  Input input;
  if (int rc = ReadInput("symbols", argc, argv, &input); rc != 0) return rc;
  int version = input.version == 0 ? lexer::kPhpNewest : input.version;
  auto parsed = parsecache::ParseText(std::move(input.text), parsecache::ParseOptions{version});
  // A file with syntax errors still gives the Symbols of its recovered tree.
  for (const symbols::Symbol& s : symbols::CollectFileSymbols(input.path, parsed->root)) {
    std::string line = boost::json::serialize(SymbolJson(s));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(symbols, "[--php=NN] FILE", RunSymbols);

}  // namespace phpq::tools
