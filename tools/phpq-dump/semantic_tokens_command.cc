// `phpq-dump semantic-tokens [--php=NN] FILE`: the semantic tokens the
// language server answers for a PHP file, one line per token in answer
// order (UTF-16 units, `text` the token's bytes), then the encoded data.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "input.h"
#include "lsp/assist/semantic_tokens.h"
#include "template_dump.h"
#include "templates/semantic_tokens.h"

namespace phpq::tools {
namespace {

// Prints the semantic tokens of a PHP file twice, first as readable lines and then as encoded
// numbers. The tokens are collected with byte columns, and a copy is converted to UTF-16 units.
// Each line takes its numbers from the copy and its text from the byte version. The encoded data
// comes from a separate call on the same text and version.
int RunSemanticTokens(int argc, char** argv) {
  Input input;
  if (int rc = ReadInput("semantic-tokens", argc, argv, &input); rc != 0) return rc;
  std::vector<lsp::assist::SemanticToken> bytes;
  std::vector<int64_t> line_starts;
  lsp::assist::CollectPHPSemanticTokens(input.text, input.version, &bytes, &line_starts);
  // The loop below pairs the two lists by index, so the conversion must keep the count and order
  // of the tokens.
  std::vector<lsp::assist::SemanticToken> units = bytes;
  lsp::assist::ConvertToUtf16(input.text, line_starts, &units);
  const auto legend = templates::SemanticTokenLegend();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const lsp::assist::SemanticToken& b = bytes[i];
    // A token at column 6 of a line that starts at byte 40 begins at byte 46. The byte token is
    // needed here, since a UTF-16 column would miss after any non-ASCII character on the line. The
    // min below keeps substr from throwing on a start past the end.
    const size_t from =
        static_cast<size_t>(line_starts[static_cast<size_t>(b.line)] + b.start_char);
    const std::string_view text =
        std::string_view(input.text)
            .substr(std::min(from, input.text.size()), static_cast<size_t>(b.length));
    // A type number outside the legend prints as "?" instead of reading past its end.
    const std::string_view type =
        b.token_type < legend.size() ? legend[b.token_type] : std::string_view("?");
    template_dump::Print({{"line", units[i].line},
                          {"start", units[i].start_char},
                          {"length", units[i].length},
                          {"type", template_dump::Utf8(type)},
                          {"text", template_dump::Utf8(text)}});
  }
  boost::json::array data;
  for (uint32_t v : lsp::assist::ComputePHPSemanticTokens(input.text, input.version)) {
    data.push_back(v);
  }
  template_dump::Print({{"data", std::move(data)}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(semantic - tokens, "[--php=NN] FILE", RunSemanticTokens);

}  // namespace phpq::tools
