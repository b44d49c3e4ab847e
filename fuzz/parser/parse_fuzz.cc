// The first byte picks the language level and the pool mode; the rest is
// the PHP text. One lexer and parser serve every input, as in the language
// server, so reuse across parses is fuzzed too. Each tree is printed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ast/tree_printer.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"

namespace {

constexpr int kVersions[] = {0, 56, 70, 71, 72, 73, 74, 80, 81, 82, 83, 84, 85, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static phpq::lexer::Lexer lexer;
  static phpq::parser::Parser parser;
  if (size == 0) return 0;
  const int version = kVersions[data[0] % (sizeof(kVersions) / sizeof(kVersions[0]))];
  const bool fresh = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t errors = 0;
  auto count = [&errors](const phpq::lexer::ParseError& e) { errors += e.Message.size() > 0; };
  lexer.Reset(text, version, fresh, false, count);
  parser.Reset(&lexer, count, fresh);
  parser.Parse();
  if (parser.Root() == nullptr) __builtin_trap();
  volatile size_t printed = phpq::ast::DumpTree(parser.Root()).size();
  (void)printed;
  return 0;
}
