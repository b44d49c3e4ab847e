/*
 * Runs the lexer over one input file and writes what it produced as JSON lines. RunTokens pulls
 * tokens one at a time until the end token, turning each into an object through TokenObject and
 * KindName, while a callback gathers lexical errors on the side. The errors follow after the last
 * token, and the whole output is built in one string and written at the end.
 */
#include "tokens_command.h"

#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "input.h"
#include "lexer/lexer.h"

namespace phpq::tools {
namespace {

std::string KindName(lexer::ID id) {
  if (id == 0) return "EOF";
  // Ids from 1 to 255 stand for the character itself, so id 59 prints as ";".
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
  Input input;
  if (int code = ReadInput("tokens", argc, argv, &input)) return code;
  const std::string& text = input.text;
  const int version = input.version;

  std::vector<lexer::ParseError> errors;
  lexer::Lexer lx;
  lx.Reset(text, version, false, false,
           [&errors](const lexer::ParseError& e) { errors.push_back(e); });
  std::string out;
  for (;;) {
    const lexer::Token* t = lx.Lex();
    boost::json::object o = TokenObject(*t);
    boost::json::array free;
    // Free-floating tokens hang off the token that owns them, so they are nested here with kind
    // and value only, not printed as objects of their own.
    for (const lexer::Token* ff : t->FreeFloating) {
      boost::json::object f;
      f["kind"] = KindName(ff->ID);
      f["value"] = boost::json::string(ff->Value);
      free.push_back(std::move(f));
    }
    o["free"] = std::move(free);
    out += boost::json::serialize(o);
    out += '\n';
    // The check comes after the output, so the EOF token is printed too, along with any
    // free-floating tokens attached to it.
    if (t->ID == 0) break;
  }
  for (const auto& e : errors) {
    boost::json::object o;
    o["error"] = e.Message;
    // An error without a position gets -1 for both offsets, which no real offset can be mistaken
    // for.
    o["start_pos"] = e.Position ? e.Position->StartPos : -1;
    o["end_pos"] = e.Position ? e.Position->EndPos : -1;
    out += boost::json::serialize(o);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

PHPQ_DUMP_COMMAND(tokens, "[--php=NN] FILE", RunTokens);

}  // namespace phpq::tools
