#include "parse_commands.h"

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ast/tree_printer.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"

namespace phpq::tools {
namespace {

struct Args {
  int version = 0;
  const char* file = nullptr;
};

// Reads `[--php=NN] FILE`; false (after a message) on anything else.
bool ReadArgs(const char* command, int argc, char** argv, Args* args) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--php=", 0) == 0) {
      char* end = nullptr;
      long v = std::strtol(arg.c_str() + 6, &end, 10);
      if (end == arg.c_str() + 6 || *end != '\0' || v < 0 || v > 99) {
        std::fprintf(stderr, "phpq-dump: bad PHP version: %s\n", arg.c_str() + 6);
        return false;
      }
      args->version = static_cast<int>(v);
    } else if (args->file == nullptr) {
      args->file = argv[i];
    } else {
      args->file = nullptr;
      break;
    }
  }
  if (args->file == nullptr) {
    std::fprintf(stderr, "usage: phpq-dump %s [--php=NN] FILE\n", command);
    return false;
  }
  return true;
}

bool ReadText(const char* file, std::string* text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file);
    return false;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  *text = buf.str();
  return true;
}

// One parse of the file; errors of the lexer and the parser in the order
// they were found.
struct Parsed {
  std::string text;
  lexer::Lexer lexer;
  parser::Parser parser;
  std::vector<lexer::ParseError> errors;
};

bool ParseFile(const char* command, int argc, char** argv, Parsed* parsed) {
  Args args;
  if (!ReadArgs(command, argc, argv, &args)) return false;
  if (!ReadText(args.file, &parsed->text)) return false;
  auto collect = [parsed](const lexer::ParseError& e) { parsed->errors.push_back(e); };
  parsed->lexer.Reset(parsed->text, args.version, false, false, collect);
  parsed->parser.Reset(&parsed->lexer, collect, false);
  parsed->parser.Parse();
  return true;
}

}  // namespace

int RunTree(int argc, char** argv) {
  Parsed parsed;
  if (!ParseFile("tree", argc, argv, &parsed)) return 2;
  const std::string out = ast::DumpTree(parsed.parser.Root());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int RunErrors(int argc, char** argv) {
  Parsed parsed;
  if (!ParseFile("errors", argc, argv, &parsed)) return 2;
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

}  // namespace phpq::tools
