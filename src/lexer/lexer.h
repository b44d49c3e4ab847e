#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lexer/char_class.h"
#include "lexer/line_table.h"
#include "lexer/parse_error.h"
#include "lexer/scanner_state.h"
#include "lexer/token.h"
#include "lexer/token_list_alloc.h"
#include "lexer/token_pool.h"

namespace phpq::lexer {

// Cuts the bytes of one PHP file into tokens. One object serves many texts:
// Reset binds it to a text, and Lex hands out tokens until one of kind 0.
// Belongs to one task at a time.
class Lexer {
 public:
  // version 0 means 85; fresh = no-reuse mode of the token pool and list
  // storage. A reset in reuse mode rewinds the storage of the last text (its
  // tokens become invalid); in fresh mode it starts new storage, and tokens
  // of the last text stay valid only if TakeStorage took theirs first.
  void Reset(std::string_view text, int version, bool fresh, bool short_open_tags,
             ErrorCallback on_error);
  Token* Lex();  // never null; kind 0 at end of input, on every further call

  TokenPool& Tokens() { return *tokens_; }
  TokenListAlloc& ListAlloc() { return list_alloc_; }
  const LineTable& Lines() const { return lines_; }

  // Hands the storage of every token and list made since the last reset to
  // the caller, who keeps tokens of a fresh-mode parse alive with it.
  TokenStorage TakeStorage();

  int PHPVersion() const { return php_version_; }
  int State() const { return state_; }
  int CallDepth() const { return call_depth_; }

 private:
  static std::unique_ptr<TokenPool> NewPool();
  Token* ScanNext();
  // The states other than PHP code; false as ScanPhp's pieces.
  bool ScanInState(Token* t);
  int32_t SkipWhiteSpace(int32_t p) const;
  void RefineToken(Token* t);
  // A cheap filter in front of RefineToken: most tokens pass unchanged.
  static bool MayNeedRefining(const Token* t) {
    switch (t->ID) {
      case '&':
      case '|':
      case T_FN:
      case T_MATCH:
      case T_ATTRIBUTE:
      case T_NULLSAFE_OBJECT_OPERATOR:
        return true;
      case T_STRING:
        return t->Value.size() == 8;  // "readonly"
      default:
        return false;
    }
  }
  bool Progressed(int32_t pos, int state) const { return pos != pos_ || state != state_; }

  // Scanner pieces; each returns true when it filled `t` with a token, false
  // when it only changed state or attached free-floating tokens.
  bool ScanStart(Token* t);
  bool ScanInlineHtml(Token* t);
  bool ScanPhp(Token* t);
  bool ScanName(Token* t, int32_t p);
  bool ScanNumber(Token* t, int32_t p);
  bool ScanProperty(Token* t);
  bool ScanNowdoc(Token* t);
  bool ScanStringText(Token* t, int string_state);
  bool ScanHeredocEnd(Token* t);
  bool ScanStringVar(Token* t);
  bool ScanStringOffset(Token* t);
  bool ScanVarname(Token* t);
  bool ScanHalt(Token* t, char want, int next_state);
  bool ScanHaltRest(Token* t);
  void ScanLineComment(Token* t, int32_t p);

  bool Emit(Token* t, ID id, int32_t from, int32_t to, int next_state);
  bool EndOfInput(Token* t);
  // Inline: it runs for every token; most tokens stand on the line of the
  // token before them.
  void SetTokenPosition(Token* t) {
    int32_t start_line = LineOf(token_start_);
    int32_t end_line =
        token_end_ > token_start_ && token_end_ <= line_end_ ? start_line : LineOf(token_end_ - 1);
    t->Pos = {start_line, end_line, token_start_, token_end_};
  }
  void AddFreeFloating(Token* t, ID kind, int32_t from, int32_t to);
  void ReportError(const std::string& message);
  void ReportBadByte(uint8_t byte);
  void Call(int return_state, int target_state);
  void Return(int n);
  void SkipLineComment(Token* t);
  // Offsets are asked in nearly ascending order, mostly on the line asked
  // last or the one after it.
  int32_t LineOf(int32_t offset) {
    if (offset >= line_begin_ && offset < line_end_) return static_cast<int32_t>(line_cursor_) + 1;
    return LineOfSlow(offset);
  }
  int32_t LineOfSlow(int32_t offset);
  void BuildLineTable();

  int32_t FindCommentClose(int32_t from);  // offset of the next "*/" or -1

  // String conditions.
  bool Escaped(int32_t at) const;
  bool InterpolationStartsAt(int32_t at) const;
  bool HeredocEndAt(int32_t at, int32_t* label_at) const;

  // The first offset from `q` on that holds no name byte.
  int32_t NameEnd(int32_t q) const;
  // The bytes from `from` to `to`; both lie within the text.
  std::string_view Slice(int32_t from, int32_t to) const {
    return std::string_view(data_.data() + from, static_cast<size_t>(to - from));
  }
  uint8_t At(int32_t i) const { return i < end_ ? static_cast<uint8_t>(data_[i]) : 0; }
  bool Has(int32_t i) const { return i < end_; }

  std::string_view data_;
  int php_version_ = 85;
  bool short_open_tags_ = false;
  ErrorCallback on_error_;
  int32_t pos_ = 0;
  int32_t end_ = 0;
  int state_ = kStateStart;
  int32_t token_start_ = 0;
  int32_t token_end_ = 0;
  std::vector<int> call_stack_;
  int call_depth_ = 0;
  std::string_view heredoc_label_;
  // Made with the lexer: the scanner takes a record from it for every token
  // without asking whether it exists.
  std::unique_ptr<TokenPool> tokens_ = NewPool();
  TokenListAlloc list_alloc_;
  LineTable lines_;
  size_t line_cursor_ = 0;  // entries of lines_ at or below the last offset asked
  // The line of the last offset asked spans [line_begin_, line_end_).
  int32_t line_begin_ = 0;
  int32_t line_end_ = 0;
  Token* pending_ = nullptr;
  // Free-floating tokens of a dropped token, waiting for the next one.
  TokenList carry_;
  int32_t no_comment_close_from_ = INT32_MAX;
  int32_t unterminated_quote_at_ = -1;
  bool in_string_ = false;  // the token being refined came from a string state
  Token failure_token_;     // returned when not even a pool record can be had
};

}  // namespace phpq::lexer
