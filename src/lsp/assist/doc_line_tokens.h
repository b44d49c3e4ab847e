#pragma once

// One line of a doc comment as semantic tokens: the PHPDoc tag as a keyword
// and, by tag, the types, variables, template parameters, operators and
// strings of its argument. The line alone is read, no parse, no neighbours;
// every offset is a byte offset from the start of the line.

#include <cstdint>
#include <string_view>
#include <vector>

namespace phpq::lsp::assist {

// One token before encoding: zero-based line, start and length (bytes while
// the tokenisers work, UTF-16 units once converted), and its legend number.
struct SemanticToken {
  int64_t line = 0;
  int64_t start_char = 0;
  int64_t length = 0;
  uint32_t token_type = 0;

  bool operator==(const SemanticToken&) const = default;
};

// Ascending by line, start, length, type.
bool LessSemanticToken(const SemanticToken& a, const SemanticToken& b);

// Appends the tokens of one doc-comment line (without its line break).
void TokenizeDocLine(std::vector<SemanticToken>* tokens, int64_t line, std::string_view line_text);

// Where a doc-comment line's content starts, and the content up to the
// comment's closing text; false for a line that is no comment line.
struct DocLineContent {
  size_t offset = 0;
  std::string_view content;
};
bool SplitDocLinePrefix(std::string_view line_text, DocLineContent* out);

// Byte ranges into the text a scanner was given, end exclusive.
struct TextRange {
  size_t start = 0;
  size_t end = 0;
  bool empty() const { return end <= start; }
};

bool ScanTypeExtent(std::string_view text, TextRange* type);
bool ScanTypeAndVariable(std::string_view text, TextRange* type, TextRange* variable);
bool ScanPropertyTypeAndName(std::string_view text, TextRange* type, TextRange* name);
bool ScanInlineLink(std::string_view text, TextRange* link);
bool ScanLinkTarget(std::string_view text, TextRange* target);
bool ScanTemplateParameter(std::string_view text, TextRange* name, TextRange* keyword,
                           TextRange* bound);

// The emitting forms; `text_offset` is the text's offset in the line.
void TokenizeTypeAlias(std::vector<SemanticToken>* tokens, int64_t line, std::string_view text,
                       size_t text_offset);
void TokenizeImportType(std::vector<SemanticToken>* tokens, int64_t line, std::string_view text,
                        size_t text_offset);
void TokenizeTypeExpression(std::vector<SemanticToken>* tokens, int64_t line, size_t text_offset,
                            std::string_view text);

// Blanks and the other characters skipped between a tag and its argument.
bool IsDocSeparator(char c);

}  // namespace phpq::lsp::assist
