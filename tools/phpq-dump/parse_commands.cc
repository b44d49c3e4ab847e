#include "parse_commands.h"

#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "ast/tree_printer.h"
#include "command.h"
#include "input.h"
#include "parsecache/parse_text.h"

namespace phpq::tools {
namespace {

// Returns 0, or the exit code of a command line or file that cannot be read.
// The file's errors are those of the lexer and the parser in the order they
// were found.
int ParseFile(const char* command, int argc, char** argv, parsecache::ParsedFilePtr* parsed) {
  Input input;
  if (int code = ReadInput(command, argc, argv, &input)) return code;
  *parsed = parsecache::ParseText(std::move(input.text), parsecache::ParseOptions{input.version});
  return 0;
}

}  // namespace

int RunTree(int argc, char** argv) {
  parsecache::ParsedFilePtr parsed;
  if (int code = ParseFile("tree", argc, argv, &parsed)) return code;
  const std::string out = ast::DumpTree(parsed->root);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int RunErrors(int argc, char** argv) {
  parsecache::ParsedFilePtr parsed;
  if (int code = ParseFile("errors", argc, argv, &parsed)) return code;
  std::string out;
  for (const auto& e : parsed->errors) {
    boost::json::object o;
    o["message"] = e.Message;
    o["start_line"] = e.Position ? e.Position->StartLine : -1;
    o["start_pos"] = e.Position ? e.Position->StartPos : -1;
    o["end_pos"] = e.Position ? e.Position->EndPos : -1;
    out += boost::json::serialize(o);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Like a linter: 1 when the file has errors.
  return parsed->errors.empty() ? 0 : 1;
}

PHPQ_DUMP_COMMAND(tree, "[--php=NN] FILE", RunTree);
PHPQ_DUMP_COMMAND(errors, "[--php=NN] FILE", RunErrors);

}  // namespace phpq::tools
