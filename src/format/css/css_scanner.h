#pragma once

// The CSS printer: one streaming pass over the tokens, driven by a few flags.
// Rule heads are collected outside blocks and laid out at their "{";
// declarations are collected inside blocks and written at their end; PHP
// segments join what is being collected or stand on their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/css/css_format.h"
#include "format/css/css_tokens.h"
#include "format/textbuf/text_buffer.h"

namespace phpq::format::css {

// Levels and indentation changes from callers are held within this, so that
// sums of them cannot overflow.
inline constexpr int64_t kMaxLevelNumber = int64_t{1} << 30;

class CssScanner {
 public:
  CssScanner(TextBuffer& out, int64_t level, std::string_view indent_unit,
             const FormatSettings& settings);

  void PrintTokens(std::span<const CssToken> tokens);

 private:
  void BreakLine();
  void EndLine();
  void TrimLineEnd();
  void WriteIndent();
  void WriteIndentAt(int64_t level);
  void WriteSeparatingSpace();
  // The output is empty or ends with a line feed.
  bool AtPhysicalLineStart() const;
  // The output is empty or ends with a space, tab, carriage return or line
  // feed.
  bool EndsWithBlank() const;
  void StartDeclaration();
  void OnNewline();
  void OnOpenBrace();
  void OnCloseBrace();
  void OnWord(const CssToken& token);
  void OnSemicolon();
  void OnString(const CssToken& token);
  void OnComment(const CssToken& token);
  void OnSegment(const CssToken& token);
  void FlushPending();
  std::string TakePendingText();
  void FlushDeclaration();
  void WriteRuleHead(std::string_view head, int64_t depth);
  void WriteSegment(const CssToken& token);
  void WriteControlSegment(const CssToken& token);
  void WriteStatementSegment(const CssToken& token);
  void WriteInlineSegment(const CssToken& token);
  void WriteSegmentCode(std::string_view code, int64_t level, int64_t code_indent);
  void WriteSegmentLines(std::string_view code, int64_t level, int64_t code_indent);
  void WriteSegmentContinuation(std::string_view line, int64_t level, int64_t width);
  int64_t Level() const;

  TextBuffer& out_;
  [[maybe_unused]] const FormatSettings& settings_;  // kept for reference
  CssOptions options_;
  bool expanded_ = false;
  int64_t base_indent_ = 0;
  std::string_view indent_unit_;
  bool at_line_start_ = true;
  bool need_indent_ = true;
  bool skip_newline_ = false;
  int64_t depth_ = 0;
  int64_t segment_indent_ = 0;
  std::vector<std::string_view> pending_;  // texts of the rule head's tokens
  bool in_block_ = false;
  std::string declaration_;
  bool in_declaration_ = false;
  int64_t blank_lines_after_rule_ = 0;
  // Blank lines written since the last top-level rule closed: a rule gets
  // the blank line of NewlineBetweenRules only when there is none yet.
  int64_t blank_lines_written_after_rule_ = 0;
  bool after_rule_ = false;
  bool block_has_content_ = false;
  int64_t blank_lines_in_block_ = 0;
  bool block_on_one_line_ = false;
  CssTokenKind last_kind_ = CssTokenKind::OpenBrace;
};

// Rule heads and declarations.
std::vector<std::string> LayoutSelectors(std::string_view head, const CssOptions& options);
std::vector<std::string_view> SplitTopLevelCommas(std::string_view text);
std::string NormalizeSelector(std::string_view text, bool space_around);
std::string SpaceCombinators(std::string_view text, bool space_around);
std::string NormalizeDeclaration(std::string_view text);

// Writes a comment whose continuation lines keep their shape relative to
// each other, shifted to `indent`.
void WriteReindentedComment(TextBuffer& out, std::string_view text, std::string_view indent);

// Whether a segment's code is a PHP statement that gets a line of its own.
bool IsStatementSegment(std::string_view code);

// The whole run over a token list: the formatted text, without trailing
// line feeds.
std::string FormatCssTokens(std::span<const CssToken> tokens, int64_t level,
                            std::string_view indent_unit, const FormatSettings& settings);

}  // namespace phpq::format::css
