// phpq-dump lsp-positions FILE: per byte offset O of the file (0 to its
// length, none inside a valid UTF-8 sequence), {"offset":O,"line":L,
// "character":Utf16Column(O),"back":OffsetAt(L,character)}; L counts the
// line breaks before O ("\n", "\r\n", a lone "\r").

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/line_table.h"
#include "base/utf8.h"
#include "command.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

int RunLspPositions(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: phpq-dump lsp-positions FILE\n");
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lsp-positions: cannot read %s\n", argv[0]);
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int64_t line = 0;
  size_t next_character = 0;  // where the character after the last printed one starts
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    if (base::LineBreakBefore(text, static_cast<int64_t>(offset))) ++line;
    if (offset < next_character) continue;
    if (offset < text.size()) {
      size_t length = 1;
      base::DecodeRune(std::string_view(text).substr(offset), &length);
      next_character = offset + length;
    }
    const int64_t character = lsp::Utf16Column(text, static_cast<int64_t>(offset));
    std::printf("{\"offset\":%zu,\"line\":%lld,\"character\":%lld,\"back\":%lld}\n", offset,
                static_cast<long long>(line), static_cast<long long>(character),
                static_cast<long long>(lsp::OffsetAt(text, line, character)));
  }
  return 0;
}

}  // namespace

// clang-format off
PHPQ_DUMP_COMMAND(lsp-positions, "FILE", RunLspPositions);
// clang-format on

}  // namespace phpq::tools
