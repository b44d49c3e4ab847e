#include "tokens_command.h"

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "lexer/lexer.h"

namespace phpq::tools {
namespace {

std::string KindName(lexer::ID id) {
  if (id == 0) return "EOF";
  if (id > 0 && id < 256) return std::string(1, static_cast<char>(id));
  return lexer::IdString(id);
}

boost::json::object TokenObject(const lexer::Token& t) {
  boost::json::object o;
  o["kind"] = KindName(t.ID);
  o["value"] = boost::json::string(t.Value);
  o["start_line"] = t.Pos.StartLine;
  o["end_line"] = t.Pos.EndLine;
  o["start_pos"] = t.Pos.StartPos;
  o["end_pos"] = t.Pos.EndPos;
  return o;
}

}  // namespace

int RunTokens(int argc, char** argv) {
  int version = 0;
  const char* file = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--php=", 0) == 0) {
      char* end = nullptr;
      long v = std::strtol(arg.c_str() + 6, &end, 10);
      if (end == arg.c_str() + 6 || *end != '\0' || v < 0 || v > 99) {
        std::fprintf(stderr, "phpq-dump: bad PHP version: %s\n", arg.c_str() + 6);
        return 2;
      }
      version = static_cast<int>(v);
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: phpq-dump tokens [--php=NN] FILE\n");
      return 2;
    }
  }
  if (file == nullptr) {
    std::fprintf(stderr, "usage: phpq-dump tokens [--php=NN] FILE\n");
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    bool exists = std::filesystem::exists(file, ec);
    std::fprintf(stderr, "phpq-dump: cannot read %s: %s\n", file,
                 exists ? "not a regular file" : "no such file");
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file);
    return 1;
  }

  std::vector<lexer::ParseError> errors;
  lexer::Lexer lx;
  lx.Reset(text, version, false, false,
           [&errors](const lexer::ParseError& e) { errors.push_back(e); });
  std::string out;
  for (;;) {
    const lexer::Token* t = lx.Lex();
    boost::json::object o = TokenObject(*t);
    boost::json::array free;
    for (const lexer::Token* ff : t->FreeFloating) {
      boost::json::object f;
      f["kind"] = KindName(ff->ID);
      f["value"] = boost::json::string(ff->Value);
      free.push_back(std::move(f));
    }
    o["free"] = std::move(free);
    out += boost::json::serialize(o);
    out += '\n';
    if (t->ID == 0) break;
  }
  for (const auto& e : errors) {
    boost::json::object o;
    o["error"] = e.Message;
    o["start_pos"] = e.Position ? e.Position->StartPos : -1;
    o["end_pos"] = e.Position ? e.Position->EndPos : -1;
    out += boost::json::serialize(o);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace phpq::tools
