#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"

namespace phpq::parser::testing {

// One lexer and parser that a test reuses, with the errors of the last parse.
struct TestParser {
  lexer::Lexer lexer;
  Parser parser;
  std::vector<lexer::ParseError> errors;
  int result = 0;
  // A copy of the text of the last parse, which its tree points into.
  std::string text;

  // Parses a copy of text and returns the root.
  ast::Node* Parse(std::string_view text, int version = 0, bool fresh = false);
  // The tree of the last parse as ast::DumpTree prints it.
  std::string Dump() const;
  // The errors of the last parse, one "message @start..end" per line.
  std::string ErrorText() const;
};

std::string ReadFile(const std::string& path);

// The fixture names (file names without ".php") of testdata/<dir>, sorted.
std::vector<std::string> GoldenFixtures(const std::string& dir);

// Parses testdata/<dir>/<name>.php and compares the tree dump, followed by
// the error lines when there are any, with testdata/<dir>/<name>.tree.
// Fixtures whose name contains "error" must report errors, all others none.
// With PHPQ_UPDATE_GOLDEN=1 the .tree file is rewritten instead (review the
// diff).
void CheckGolden(const std::string& dir, const std::string& name);

}  // namespace phpq::parser::testing
