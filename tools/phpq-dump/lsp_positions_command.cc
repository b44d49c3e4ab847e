// phpq-dump lsp-positions FILE: per byte offset O of the file (0 to its
// length, none inside a UTF-8 sequence), {"offset":O,"line":L,
// "character":Utf16Column(O),"back":OffsetAt(L,character)}.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"
#include "lsp/text_positions.h"

namespace phpq::tools {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    if (offset > 0 && text[offset - 1] == '\n') ++line;
    if (offset < text.size() && IsContinuation(text[offset])) continue;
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
