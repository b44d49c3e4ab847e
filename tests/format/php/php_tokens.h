#pragma once

// The PHP tokens of a printed fragment as comparable texts, for the corpus
// tests: white space left out, comment bodies compared without it, `print`
// and `new` in lower case, `exit()` without its empty parentheses, and the
// rewrites the list options make undone (`array(...)` read as `[...]`, a
// comma before a closing bracket left out).

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace phpq::format::php::test {

inline std::string WithoutSpace(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline std::vector<std::string> PhpTokens(std::string_view fragment) {
  const std::string text = "<?php " + std::string(fragment);
  lexer::Lexer lx;
  lx.Reset(text, 0, true, false, [](const lexer::ParseError&) {});
  std::vector<std::string> out;
  std::vector<lexer::ID> ids;
  const auto add = [&](const lexer::Token* t) {
    switch (t->ID) {
      case lexer::T_WHITESPACE:
      case lexer::T_OPEN_TAG:
        return;
      case lexer::T_COMMENT:
      case lexer::T_DOC_COMMENT:
        out.push_back("comment:" + WithoutSpace(t->Value));
        break;
      case lexer::T_PRINT:
      case lexer::T_NEW:
        out.push_back(Lower(t->Value));
        break;
      default:
        out.push_back(std::string(t->Value));
        break;
    }
    ids.push_back(t->ID);
  };
  for (;;) {
    const lexer::Token* t = lx.Lex();
    for (const lexer::Token* f : t->FreeFloating) add(f);
    if (t->ID == 0) break;
    add(t);
  }
  std::vector<std::string> result;
  std::vector<bool> parens;  // open "(": true when it opened a long array
  for (size_t i = 0; i < out.size(); ++i) {
    if (ids[i] == lexer::T_EXIT && i + 2 < out.size() && out[i + 1] == "(" && out[i + 2] == ")") {
      result.push_back(out[i]);
      i += 2;
      continue;
    }
    if (ids[i] == lexer::T_ARRAY && i + 1 < out.size() && out[i + 1] == "(") {
      result.push_back("[");
      parens.push_back(true);
      ++i;
      continue;
    }
    if (out[i] == "(") parens.push_back(false);
    if (out[i] == ")" || out[i] == "]") {
      if (!result.empty() && result.back() == ",") result.pop_back();
    }
    if (out[i] == ")" && !parens.empty()) {
      const bool array = parens.back();
      parens.pop_back();
      if (array) {
        result.push_back("]");
        continue;
      }
    }
    result.push_back(out[i]);
  }
  return result;
}

}  // namespace phpq::format::php::test
