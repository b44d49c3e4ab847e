// Any bytes as a PHP file: parsed (reused or fresh storage, at a language
// level the first byte picks), then every declaration collected. The
// Symbols must be usable: keys and identity keys are computed for each.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "parser/parser.h"
#include "symbols/collect_file_symbols.h"

namespace {

constexpr int kVersions[] = {0, 56, 70, 74, 80, 81, 82, 83, 84, 85};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static phpq::lexer::Lexer lexer;
  static phpq::parser::Parser parser;
  if (size == 0) return 0;
  const int version = kVersions[data[0] % (sizeof(kVersions) / sizeof(kVersions[0]))];
  const bool fresh = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto ignore = [](const phpq::lexer::ParseError&) {};
  lexer.Reset(text, version, fresh, false, ignore);
  parser.Reset(&lexer, ignore, fresh);
  parser.Parse();
  for (phpq::symbols::Symbol& s : phpq::symbols::CollectFileSymbols("/fuzz/a.php", parser.Root())) {
    (void)phpq::symbols::Share(std::move(s))->IdentityKey();
  }
  return 0;
}
