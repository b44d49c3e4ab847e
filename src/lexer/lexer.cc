#include "lexer/lexer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "lexer/bad_byte_messages.h"
#include "lexer/char_class.h"

namespace phpq::lexer {

std::unique_ptr<TokenPool> Lexer::NewPool() {
  auto pool = std::make_unique<TokenPool>();
  pool->BlockSize = 4096;
  return pool;
}

void Lexer::Reset(std::string_view text, int version, bool fresh, bool short_open_tags,
                  ErrorCallback on_error) {
  data_ = text;
  php_version_ = version == 0 ? 85 : version;
  short_open_tags_ = short_open_tags;
  on_error_ = std::move(on_error);
  pos_ = 0;
  // Offsets are 32-bit; a longer text is cut rather than misread.
  end_ = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX - 8));
  token_start_ = token_end_ = 0;
  call_depth_ = 0;
  heredoc_label_ = {};
  pending_ = nullptr;
  carry_ = {};
  call_stack_.clear();

  TokenPool& pool = Tokens();
  if (fresh != pool.Fresh) {
    pool.Fresh = fresh;
    pool.DropStorage();
  }
  pool.Reset();
  list_alloc_.Reset(fresh);

  lines_.Clear();
  line_cursor_ = 0;
  line_begin_ = line_end_ = 0;
  BuildLineTable();
  no_comment_close_from_ = INT32_MAX;
  unterminated_quote_at_ = -1;
  state_ = kStateStart;
}

TokenStorage Lexer::TakeStorage() {
  TokenStorage storage;
  Tokens().MoveBlocksTo(storage);
  list_alloc_.MoveChunksTo(storage);
  return storage;
}

int32_t Lexer::LineOfSlow(int32_t offset) {
  if (offset < 0) return 1;
  const std::vector<int32_t>& starts = lines_.Data;
  size_t n = line_cursor_;
  while (n < starts.size() && starts[n] <= offset) ++n;
  while (n > 0 && starts[n - 1] > offset) --n;
  line_cursor_ = n;
  line_begin_ = n > 0 ? starts[n - 1] : 0;
  line_end_ = n < starts.size() ? starts[n] : INT32_MAX;
  return static_cast<int32_t>(n) + 1;
}

void Lexer::BuildLineTable() {
  // One pass over the whole text before scanning: far cheaper than looking
  // for line breaks token by token.
  const char* base = data_.data();
  int32_t i = 0;
#ifdef __SSE2__
  // Sixty-four bytes at a time into one bit mask of line starts: a line
  // begins after '\n' and after a '\r' that no '\n' follows. Without
  // branches on the bytes, CRLF files take the same path as LF files, and
  // the loop over set bits mispredicts once per 64 bytes, not per 16.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // Most texts hold no '\r' at all: one look for it over the whole text,
  // far cheaper than the line break test, spares them the half of the test
  // that CRLF and CR texts need.
  // (An empty text may have no bytes at all to look at.)
  if (end_ > 0 && std::memchr(base, '\r', static_cast<size_t>(end_)) == nullptr) {
    for (; end_ - i >= 64; i += 64) {
      uint64_t starts = 0;
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 16 * k));
        starts |= static_cast<uint64_t>(
                      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
                  << (16 * k);
      }
      while (starts != 0) {
        lines_.Data.push_back(i + __builtin_ctzll(starts) + 1);
        starts &= starts - 1;
      }
    }
  }
  for (; end_ - i >= 64; i += 64) {
    uint64_t lf_bits = 0;
    uint64_t cr_bits = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 16 * k));
      lf_bits |=
          static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
          << (16 * k);
      cr_bits |=
          static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr))))
          << (16 * k);
    }
    uint64_t lf_next = (lf_bits >> 1) | (static_cast<uint64_t>(At(i + 64) == '\n') << 63);
    uint64_t starts = lf_bits | (cr_bits & ~lf_next);
    while (starts != 0) {
      lines_.Data.push_back(i + __builtin_ctzll(starts) + 1);
      starts &= starts - 1;
    }
  }
#endif
  for (; i < end_; ++i) {
    char c = base[i];
    if (c == '\n' || (c == '\r' && At(i + 1) != '\n')) lines_.Data.push_back(i + 1);
  }
}

void Lexer::AddFreeFloating(Token* t, ID kind, int32_t from, int32_t to) {
  if (kind == T_WHITESPACE) return;
  token_start_ = from;
  token_end_ = to;
  Token* ff = Tokens().Get();
  ff->ID = kind;
  ff->Value = Slice(from, to);
  ff->FreeFloating = {};
  SetTokenPosition(ff);
  if (t->FreeFloating.data == nullptr) t->FreeFloating = list_alloc_.Make(0, 2);
  t->FreeFloating = list_alloc_.Append(t->FreeFloating, ff);
}

void Lexer::ReportError(const std::string& message) {
  if (!on_error_) return;
  ParseError e;
  e.Message = message;
  e.Position = ::phpq::lexer::Position{LineOf(token_start_), LineOf(token_end_ - 1), token_start_,
                                       token_end_};
  on_error_(e);
}

void Lexer::ReportBadByte(uint8_t byte) { ReportError(BadByteMessage(byte)); }

void Lexer::Call(int return_state, int target_state) {
  if (static_cast<int>(call_stack_.size()) == call_depth_) call_stack_.push_back(0);
  call_stack_[call_depth_++] = return_state;
  state_ = target_state;
}

void Lexer::Return(int n) {
  // A '}' without an open frame stays in PHP code: a stale entry below the
  // stack would otherwise throw the rest of the file into a string state.
  if (call_depth_ == 0) {
    state_ = kStatePhp;
    return;
  }
  call_depth_ = std::max(0, call_depth_ - n);
  state_ = call_stack_[call_depth_];
}

void Lexer::SkipLineComment(Token* t) {
  while (pos_ < end_) {
    uint8_t c = At(pos_);
    if (IsLineBreak(c) || (c == '?' && At(pos_ + 1) == '>')) break;
    ++pos_;
  }
  token_end_ = pos_;
  t->Value = data_.substr(token_start_, token_end_ - token_start_);
  t->Pos.EndLine = LineOf(std::max(token_start_, token_end_ - 1));
  t->Pos.EndPos = token_end_;
  pending_ = nullptr;
}

void Lexer::RefineToken(Token* t) {
  switch (t->ID) {
    case '&': {
      // A reference '&' is followed by a variable or "..."; anything else
      // makes it the ampersand of an intersection type.
      int32_t p = pos_;
      for (;;) {
        while (p < end_ && IsWhiteSpace(At(p)) && At(p) != '\v' && At(p) != '\f') ++p;
        if (At(p) == '/' && At(p + 1) == '*') {
          int32_t close = FindCommentClose(p + 2);
          if (close < 0) break;
          p = close + 2;
          continue;
        }
        if ((At(p) == '#' && At(p + 1) != '[') || (At(p) == '/' && At(p + 1) == '/')) {
          while (p < end_ && !IsLineBreak(At(p)) && !(At(p) == '?' && At(p + 1) == '>')) ++p;
          if (At(p) == '?') break;
          continue;
        }
        break;
      }
      bool ref = At(p) == '$' || (At(p) == '.' && At(p + 1) == '.' && At(p + 2) == '.');
      if (!ref) t->ID = T_AMPERSAND_TYPE;
      return;
    }
    case '|':
      if (At(pos_) == '>') {
        t->ID = T_PIPE;
        t->Value = data_.substr(token_start_, token_end_ + 1 - token_start_);
        ++t->Pos.EndPos;
        ++pos_;
        ++token_end_;
      }
      return;
    case T_STRING:
      if (php_version_ > 80 && !in_string_ && base::EqualsAsciiFold(t->Value, "readonly")) {
        t->ID = T_READONLY;
      }
      return;
    case T_FN:
      if (php_version_ < 74) t->ID = T_STRING;
      return;
    case T_MATCH:
      if (php_version_ < 80) t->ID = T_STRING;
      return;
    case T_ATTRIBUTE:
      if (php_version_ < 80) {
        t->ID = T_COMMENT;
        SkipLineComment(t);
      }
      return;
    case T_NULLSAFE_OBJECT_OPERATOR:
      if (php_version_ < 80) {
        Token* arrow = Tokens().Get();
        arrow->ID = T_OBJECT_OPERATOR;
        arrow->Value = t->Value.substr(1);
        arrow->Pos = t->Pos;
        arrow->Pos.StartPos = t->Pos.StartPos + 1;
        arrow->FreeFloating = {};
        t->ID = '?';
        t->Value = t->Value.substr(0, 1);
        t->Pos.EndPos = t->Pos.StartPos + 1;
        pending_ = arrow;
      }
      return;
    default:
      return;
  }
}

bool Lexer::ScanInState(Token* t) {
  switch (state_) {
    case kStateStart:
      return ScanStart(t);
    case kStateInlineHtml:
      return ScanInlineHtml(t);
    case kStatePhp:
      // Back to the caller, whose loop takes PHP code on its own path.
      return false;
    case kStateProperty:
      return ScanProperty(t);
    case kStateNowdoc:
      return ScanNowdoc(t);
    case kStateHeredoc:
    case kStateBackquote:
    case kStateDoubleQuotes:
      return ScanStringText(t, state_);
    case kStateHeredocEnd:
      return ScanHeredocEnd(t);
    case kStateStringVar:
      return ScanStringVar(t);
    case kStateStringOffset:
      return ScanStringOffset(t);
    case kStateVarname:
      return ScanVarname(t);
    case kStateHaltCompiler:
      return ScanHalt(t, '(', kStateHaltOpen);
    case kStateHaltOpen:
      return ScanHalt(t, ')', kStateHaltClose);
    case kStateHaltClose:
      return ScanHalt(t, ';', kStateHaltRest);
    case kStateHaltRest:
      return ScanHaltRest(t);
    default:
      state_ = kStateFailed;
      return EndOfInput(t);
  }
}

}  // namespace phpq::lexer
