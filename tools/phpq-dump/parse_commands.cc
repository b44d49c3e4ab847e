#include "parse_commands.h"

#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "ast/tree_printer.h"
#include "command.h"
#include "input.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"

namespace phpq::tools {
namespace {

// One parse of the file; errors of the lexer and the parser in the order
// they were found.
struct Parsed {
  std::string text;
  lexer::Lexer lexer;
  parser::Parser parser;
  std::vector<lexer::ParseError> errors;
};

// Returns 0, or the exit code of a command line or file that cannot be read.
int ParseFile(const char* command, int argc, char** argv, Parsed* parsed) {
  Input input;
  if (int code = ReadInput(command, argc, argv, &input)) return code;
  parsed->text = std::move(input.text);
  auto collect = [parsed](const lexer::ParseError& e) { parsed->errors.push_back(e); };
  parsed->lexer.Reset(parsed->text, input.version, false, false, collect);
  parsed->parser.Reset(&parsed->lexer, collect, false);
  parsed->parser.Parse();
  return 0;
}

}  // namespace

int RunTree(int argc, char** argv) {
  Parsed parsed;
  if (int code = ParseFile("tree", argc, argv, &parsed)) return code;
  const std::string out = ast::DumpTree(parsed.parser.Root());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int RunErrors(int argc, char** argv) {
  Parsed parsed;
  if (int code = ParseFile("errors", argc, argv, &parsed)) return code;
  std::string out;
  for (const auto& e : parsed.errors) {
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
  return parsed.errors.empty() ? 0 : 1;
}

PHPQ_DUMP_COMMAND(tree, "[--php=NN] FILE", RunTree);
PHPQ_DUMP_COMMAND(errors, "[--php=NN] FILE", RunErrors);

}  // namespace phpq::tools
