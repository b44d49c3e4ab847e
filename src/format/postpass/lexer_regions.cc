#include "format/postpass/lexer_regions.h"

#include "format/postpass/postpass_texts.h"
#include "lexer/lexer.h"

namespace phpq::format {

namespace {

// Whether [start, end) runs over more than one line (a line break that only
// ends it does not count).
bool SpansLines(std::string_view text, int64_t start, int64_t end) {
  std::string_view span = text.substr(start, end - start);
  while (!span.empty() && (span.back() == '\n' || span.back() == '\r')) span.remove_suffix(1);
  return span.find('\n') != std::string_view::npos;
}

}  // namespace

// Literal regions from the tokens: multi-line strings, heredoc and nowdoc
// bodies with their markers, multi-line comments, and all inline HTML.
FormatRegionList LexerLiteralRegions(std::string_view text, int version, bool cover_inline_html) {
  FormatRegionList list;
  auto offset = [&](const lexer::Token* t) {
    return static_cast<int64_t>(t->Value.data() - text.data());
  };
  auto add = [&](int64_t start, int64_t end, bool always) {
    if (end > start && (always || SpansLines(text, start, end))) {
      list.regions.push_back({std::string(kLiteralKind), start, end});
    }
  };
  lexer::Lexer lx;
  lx.Reset(text, version, false, false, [](const lexer::ParseError&) {});
  int64_t heredoc_start = -1, quote_start = -1;
  for (;;) {
    const lexer::Token* t = lx.Lex();
    for (const lexer::Token* ff : t->FreeFloating) {
      if (ff->ID == lexer::T_COMMENT || ff->ID == lexer::T_DOC_COMMENT) {
        add(offset(ff), offset(ff) + static_cast<int64_t>(ff->Value.size()), false);
      }
    }
    if (t->ID == 0) break;
    const int64_t start = offset(t), end = start + static_cast<int64_t>(t->Value.size());
    switch (t->ID) {
      case lexer::T_INLINE_HTML:
        if (cover_inline_html) add(start, end, true);
        break;
      case lexer::T_CONSTANT_ENCAPSED_STRING:
        if (heredoc_start < 0 && quote_start < 0) add(start, end, false);
        break;
      case lexer::T_START_HEREDOC:
        heredoc_start = start;
        break;
      case lexer::T_END_HEREDOC:
        if (heredoc_start >= 0) add(heredoc_start, end, true);
        heredoc_start = -1;
        break;
      case '"':
      case '`':
        if (heredoc_start >= 0) break;
        if (quote_start < 0) {
          quote_start = start;
        } else {
          add(quote_start, end, false);
          quote_start = -1;
        }
        break;
    }
  }
  // An unterminated string or heredoc runs to the end.
  const int64_t open = heredoc_start >= 0 ? heredoc_start : quote_start;
  if (open >= 0) add(open, static_cast<int64_t>(text.size()), true);
  return list;
}

}  // namespace phpq::format
