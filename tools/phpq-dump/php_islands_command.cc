// phpq-dump php-islands [--php=NN] FILE: the PHP islands of a file as the
// formatter's tag scanner finds them, one JSON line each.
#include <cstdio>
#include <string>

#include "command.h"
#include "format/php/source_text.h"
#include "input.h"

namespace phpq::tools {
namespace {

int RunPhpIslands(int argc, char** argv) {
  Input input;
  if (int code = ReadInput("php-islands", argc, argv, &input)) return code;
  std::string out;
  for (const format::php::PhpIsland& island : format::php::WalkPhpIslands(input.text)) {
    out += format::php::PhpIslandJson(island);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(php - islands, "[--php=NN] FILE", RunPhpIslands);

}  // namespace phpq::tools
