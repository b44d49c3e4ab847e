/*
 * Parses PHP source for the tests and turns the outcome into text that can be compared with stored
 * files. Lexer and parser report into one error list, in the order the errors arise. The dump and
 * error text describe the last parse, so they are read after Parse. The golden check combines
 * these steps for one fixture, using a new parser each time.
 */
#include "parse_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ast/tree_printer.h"
#include "golden.h"

namespace phpq::parser::testing {

namespace fs = std::filesystem;

ast::Node* TestParser::Parse(std::string_view source, int version, bool fresh) {
  errors.clear();
  // Overwrites the buffer that the previous tree points into, so that tree must not be used from
  // here on.
  text.assign(source);
  auto collect = [this](const lexer::ParseError& e) { errors.push_back(e); };
  lexer.Reset(text, version, fresh, false, collect);
  parser.Reset(&lexer, collect, fresh);
  result = parser.Parse();
  return parser.Root();
}

std::string TestParser::Dump() const { return ast::DumpTree(parser.Root()); }

std::string TestParser::ErrorText() const {
  std::string out;
  for (const auto& e : errors) {
    out += e.Message;
    if (e.Position) {
      out +=
          " @" + std::to_string(e.Position->StartPos) + ".." + std::to_string(e.Position->EndPos);
    }
    out += "\n";
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line endings as stored, so the byte offsets in error lines match the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> GoldenFixtures(const std::string& dir) {
  std::vector<std::string> names;
  const fs::path root = fs::path(PHPQ_PARSER_TESTDATA) / dir;
  if (!fs::exists(root)) return names;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().extension() == ".php") names.push_back(entry.path().stem().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

void CheckGolden(const std::string& dir, const std::string& name) {
  const fs::path base = fs::path(PHPQ_PARSER_TESTDATA) / dir;
  const std::string text = ReadFile((base / (name + ".php")).string());
  const fs::path golden = base / (name + ".tree");
  TestParser t;
  t.Parse(text);
  if (name.find("error") == std::string::npos) {
    EXPECT_EQ(t.ErrorText(), "");
  } else {
    EXPECT_NE(t.ErrorText(), "");
  }
  std::string dump = t.Dump();
  if (!t.errors.empty()) dump += "-- errors\n" + t.ErrorText();
  test::ExpectGolden(golden.string(), dump);
}

}  // namespace phpq::parser::testing
