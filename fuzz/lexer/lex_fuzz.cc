// Fuzzes the lexer: the first byte picks the language level, the pool mode
// and short open tags, the rest is the text. Every scan must end with kind 0,
// hand out tokens in text order inside the text, and never loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace {

constexpr int kVersions[] = {72, 73, 74, 80, 81, 82, 84, 85};

void Check(bool ok) {
  if (!ok) std::abort();
}

// Line of each offset, counted the plain way: a line feed, a carriage return
// and line feed pair, or a lone carriage return ends a line.
std::vector<int32_t> LinesOf(std::string_view text) {
  std::vector<int32_t> line(text.size() + 1, 1);
  int32_t n = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    line[i] = n;
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++n;
  }
  line[text.size()] = n;
  return line;
}

void CheckLines(const phpq::lexer::Token& t, const std::vector<int32_t>& line) {
  Check(t.Pos.StartLine == line[t.Pos.StartPos]);
  int32_t last = t.Pos.EndPos > t.Pos.StartPos ? t.Pos.EndPos - 1 : t.Pos.StartPos - 1;
  Check(t.Pos.EndLine == (last < 0 ? 1 : line[last]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One lexer for every input, as a parse context uses it.
  static phpq::lexer::Lexer lexer;
  const uint8_t flags = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t errors = 0;
  lexer.Reset(text, kVersions[flags & 7], (flags & 8) != 0, (flags & 16) != 0,
              [&errors](const phpq::lexer::ParseError& e) {
                Check(e.Position.has_value());
                Check(e.Position->StartPos >= 0 && e.Position->EndPos >= e.Position->StartPos);
                ++errors;
              });
  const std::vector<int32_t> line = LinesOf(text);
  int32_t last_end = 0;
  size_t tokens = 0;
  for (;;) {
    const phpq::lexer::Token* t = lexer.Lex();
    Check(t != nullptr);
    for (const phpq::lexer::Token* ff : t->FreeFloating) {
      Check(ff != nullptr && ff->Pos.StartPos >= last_end);
      Check(ff->Pos.EndPos <= static_cast<int32_t>(text.size()));
      CheckLines(*ff, line);
      last_end = ff->Pos.EndPos;
    }
    if (t->ID == 0) break;
    Check(t->Pos.StartPos >= last_end && t->Pos.EndPos >= t->Pos.StartPos);
    Check(t->Pos.EndPos <= static_cast<int32_t>(text.size()));
    Check(t->Value.data() == text.data() + t->Pos.StartPos);
    Check(t->Pos.StartLine >= 1 && t->Pos.EndLine >= t->Pos.StartLine);
    CheckLines(*t, line);
    last_end = t->Pos.EndPos;
    Check(++tokens <= text.size() + 1);
  }
  Check(lexer.Lex()->ID == 0);
  Check(errors <= text.size());
  // Release the text, as a parse context does.
  lexer.Reset({}, 0, false, false, nullptr);
  return 0;
}
