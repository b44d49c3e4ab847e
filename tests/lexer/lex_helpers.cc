/*
 * Drives a Lexer over a complete text for the tests, either collecting the token pointers or
 * joining kind names, with values on request, into one string that a single comparison can check.
 * Both loops end at kind 0, which LexAll keeps as its last element and the joined form leaves out.
 */
#include "lex_helpers.h"

namespace phpq::lexer::testing {

std::string KindName(ID id) {
  if (id == 0) return "EOF";
  if (id > 0 && id < 256) return std::string(1, static_cast<char>(id));
  return IdString(id);
}

std::vector<Token*> LexAll(Lexer& lx, std::string_view text, int version, bool fresh,
                           std::vector<ParseError>* errors) {
  ErrorCallback on_error;
  if (errors != nullptr) on_error = [errors](const ParseError& e) { errors->push_back(e); };
  lx.Reset(text, version, fresh, false, on_error);
  std::vector<Token*> out;
  // A bound on the count keeps a looping lexer from hanging the test.
  for (size_t i = 0; i < text.size() * 4 + 16; ++i) {
    Token* t = lx.Lex();
    out.push_back(t);
    if (t->ID == 0) break;
  }
  return out;
}

namespace {

std::string Join(std::string_view text, int version, bool short_tags, bool values) {
  Lexer lx;
  lx.Reset(text, version, false, short_tags, nullptr);
  std::string out;
  for (size_t i = 0; i < text.size() * 4 + 16; ++i) {
    Token* t = lx.Lex();
    if (t->ID == 0) return out;
    if (!out.empty()) out += ' ';
    out += KindName(t->ID);
    if (values) {
      out += '(';
      out += t->Value;
      out += ')';
    }
  }
  // Reached only when the bound runs out before kind 0, so a lexer that never ends fails the
  // comparison.
  return out + " <no end>";
}

}  // namespace

std::string Kinds(std::string_view text, int version, bool short_tags) {
  return Join(text, version, short_tags, false);
}

std::string KindsAndValues(std::string_view text, int version) {
  return Join(text, version, false, true);
}

}  // namespace phpq::lexer::testing
