/*
 * Turns a script's token list into laid-out text in one forward pass over the tokens. A table of
 * neighbouring tokens and matched parentheses is built first; then a handler for the token's kind
 * settles the owed indentation or blank, writes the text and updates counters of open braces,
 * brackets and continued lines. Those counters add up to the indentation of the next line, so
 * their order around a write matters. Offsets of lines that begin inside template literals or
 * islands are noted on the way, turned into line numbers afterwards and renumbered when blank
 * lines are collapsed.
 */
#include "format/js/js_printer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "format/js/js_lines.h"
#include "format/js/js_literals.h"
#include "format/js/js_texts.h"
#include "format/php/literal_lines.h"
#include "format/textbuf/pools.h"

namespace phpq::format::js {
namespace {

// The two readings of a switch differ when it is unset: On takes that as off, NotOff takes it as
// on. Swapping them changes the default layout.
bool On(const std::optional<bool>& v) { return v.has_value() && *v; }
bool NotOff(const std::optional<bool>& v) { return !v.has_value() || *v; }

using base::IsBlank;
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <size_t N>
bool OneOf(std::string_view t, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}
bool OneOf(std::string_view t, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

bool IsKeyword(const JsToken* t, std::string_view text) {
  return t != nullptr && t->Kind == KindKeyword && t->Text == text;
}
bool IsKeywordIn(const JsToken* t, std::initializer_list<std::string_view> set) {
  return t != nullptr && t->Kind == KindKeyword && OneOf(t->Text, set);
}
bool Is(const JsToken* t, JsTokenKind kind) { return t != nullptr && t->Kind == kind; }

bool IsLayout(JsTokenKind k) { return k == KindNewline || k == KindWhitespace; }
bool IsComment(JsTokenKind k) { return k == KindLineComment || k == KindBlockComment; }

}  // namespace

// Judges the text alone, so "-" passes even as a sign. Whether an operator really stands between
// two operands is decided by IsBinaryUse.
bool IsBinaryOperatorText(std::string_view t) {
  if (t.size() == 1) {
    switch (t[0]) {
      case '%':
      case '*':
      case '+':
      case '-':
      case '/':
      case '=':
      case '<':
      case '>':
      case '&':
      case '^':
      case '|':
        return true;
      default:
        return false;
    }
  }
  return OneOf(t, kMultiCharBinaryOperators);
}

// Says whether a value can end with this token, which makes a following "-" or "+" binary. A
// KindOther token is judged by its last character, so "10" and "a_" count and punctuation does
// not.
bool EndsOperand(const JsToken& t) {
  switch (t.Kind) {
    case KindCloseBrace:
    case KindCloseParen:
    case KindCloseBracket:
    case KindIncDec:
    case KindString:
    case KindTemplate:
    case KindRegExp:
    case KindIdentifier:
      return true;
    case KindOther: {
      if (t.Text.empty()) return false;
      const char c = t.Text.back();
      return IsLetter(c) || IsDigit(c) || c == '_' || c == '$';
    }
    default:
      return false;
  }
}

// The counterpart for the token after an operator. Signs are accepted so that in "a - -b" the
// first "-" is binary; the second is not, because the operator before it ends no operand.
bool StartsOperand(const JsToken& t) {
  switch (t.Kind) {
    case KindOpenBrace:
    case KindOpenParen:
    case KindOpenBracket:
    case KindIncDec:
    case KindString:
    case KindTemplate:
    case KindRegExp:
    case KindIdentifier:
      return true;
    case KindOperator:
      return t.Text == "!" || t.Text == "~" || t.Text == "+" || t.Text == "-";
    case KindKeyword:
      return OneOf(t.Text, {"new", "void", "class", "delete", "typeof", kFunctionKeyword});
    case KindOther: {
      if (t.Text.empty()) return false;
      const char c = t.Text.front();
      return IsLetter(c) || IsDigit(c) || c == '.' || c == '/' || c == '_' || c == '$' ||
             static_cast<unsigned char>(c) >= 0x80;
    }
    default:
      return false;
  }
}

namespace {

// One open switch body. Depth is the block depth inside its braces, and the frame is dropped once
// the depth falls below it. LabelIndent is a full indentation in steps, not an addition to the
// other counters.
struct SwitchFrame {
  int64_t Depth = 0;
  int64_t LabelIndent = 0;
  int64_t BodyIndent = 0;
  bool InLabel = false;
};

// Look-arounds answered from a table built once per script, so that no
// handler walks back over more than a few tokens. Indexes are 32-bit: a
// list that long would need far more memory than any script gets.
struct Look {
  int32_t prev_token;   // nearest before i, not a blank run or line feed
  int32_t prev_code;    // the same, comments skipped too
  int32_t next_code;    // nearest after i, comments skipped too
  int32_t paren_match;  // for ")": its "(", else -1
  int32_t open_paren;   // the innermost "(" still open at i, else -1
};

// Filled once per script and then only read by the printer. Indexes of -1 mean there is no such
// token, and the printer's accessors turn them into null pointers.
struct LookTables {
  std::vector<Look> at;
  std::vector<int32_t> stack;

  void Build(std::span<const JsToken> t) {
    const int32_t n = static_cast<int32_t>(t.size());
    at.resize(static_cast<size_t>(n));
    stack.clear();
    int32_t last_token = -1, last_code = -1;
    for (int32_t i = 0; i < n; ++i) {
      Look& l = at[i];
      l.prev_token = last_token;
      l.prev_code = last_code;
      // Not known yet in a forward pass. It is filled in when the next code token turns up, and it
      // stays -1 from the last code token onwards.
      l.next_code = -1;
      l.paren_match = -1;
      // Taken before the stack changes, so a "(" records the parenthesis around it while a ")"
      // still records its own opener.
      l.open_paren = stack.empty() ? -1 : stack.back();
      const JsTokenKind k = t[i].Kind;
      if (k == KindOpenParen) {
        stack.push_back(i);
      } else if (k == KindCloseParen && !stack.empty()) {
        l.paren_match = stack.back();
        stack.pop_back();
      }
      if (!IsLayout(k)) {
        last_token = i;
        if (!IsComment(k)) {
          // Everything since the last code token has this one next.
          for (int32_t j = last_code < 0 ? 0 : last_code; j < i; ++j) at[j].next_code = i;
          // The next fill starts at this token, so the ranges do not overlap and the whole table
          // costs time linear in the number of tokens.
          last_code = i;
        }
      }
    }
  }

  void Trim() {
    // A huge script's table is not kept for the next call on this thread.
    constexpr size_t kKeep = 1 << 16;
    if (at.capacity() > kKeep) std::vector<Look>().swap(at);
    if (stack.capacity() > kKeep) std::vector<int32_t>().swap(stack);
  }
};

// Printer for one script. It keeps references to the buffer, the settings and the look-around
// table and a view of the tokens, so those must outlive it. AtLineStart and PendingSep describe
// what the output still owes before the next token, the depth counters feed IndentLevel, and the
// Skip flags cancel source layout that a handler has already replaced. The flags and counters run
// on from one token to the next, so PrintTokens is meant to run once per object.
class JsPrinter {
 public:
  JsPrinter(TextBuffer& out, const FormatSettings& settings, int64_t base_indent,
            std::string_view indent_unit, std::span<const JsToken> tokens, const LookTables& look)
      : Out(out),
        Settings(settings),
        BaseIndent(base_indent),
        IndentUnit(indent_unit),
        tokens_(tokens),
        look_(look) {
    BraceKinds.reserve(64);
    SavedIndents.reserve(64);
    SwitchFrames.reserve(4);
    // Only an explicit false removes the step between a switch and its labels; an unset switch
    // gives one step.
    IndentSwitchCase =
        Settings.JsIndentSwitchCase.has_value() && !*Settings.JsIndentSwitchCase ? 0 : 1;
  }

  // Settles the short-lived flags first, then hands the token to its handler. The flags must be
  // settled before the call because handlers read them and may set them anew for the next token.
  void PrintTokens() {
    for (size_t i = 0; i < tokens_.size(); ++i) {
      const JsToken& t = tokens_[i];
      const JsTokenKind k = t.Kind;
      // The flag reaches no further than the next token: whitespace consumes it in
      // PrintWhitespace, and another kind clears it here.
      if (k != KindWhitespace) SkipSpace = false;
      // Layout and comments leave the flag standing, so in "a + // note" the line feed after the
      // comment still sees that the line ended on an operator.
      if (!IsLayout(k) && !IsComment(k)) AfterOperator = false;
      // A blank owed after a brace is dropped before closing or joining punctuation, which keeps
      // "})" and "};" tight. At the start of a line the same flag stands for the indentation,
      // which is still needed.
      if (PendingSep && !AtLineStart &&
          (k == KindCloseParen || k == KindCloseBracket || k == KindSemicolon || k == KindComma ||
           k == KindDot || k == KindColon)) {
        PendingSep = false;
      }
      const int64_t idx = static_cast<int64_t>(i);
      // Operators, blanks and line feeds do not become LastKind. PrintWhitespace and
      // TrimTrailingBlanks rely on this to see the token before them, such as the "}" before a
      // blank.
      bool recorded = true;
      switch (k) {
        case KindOpenBrace:
          PrintOpenBrace(idx);
          break;
        case KindCloseBrace:
          PrintCloseBrace(idx);
          break;
        case KindOpenParen:
          PrintOpenParen(idx);
          break;
        case KindCloseParen:
          PrintCloseParen(idx);
          break;
        case KindOpenBracket:
          PrintOpenBracket();
          break;
        case KindCloseBracket:
          PrintCloseBracket();
          break;
        case KindSemicolon:
          PrintSemicolon(idx);
          break;
        case KindComma:
          PrintComma(idx);
          break;
        case KindDot:
          PrintDot(idx);
          break;
        case KindColon:
          PrintColon();
          break;
        case KindOperator:
          PrintOperator(idx, t);
          recorded = false;
          break;
        case KindString:
          PrintString(t);
          break;
        case KindRegExp:
          PrintRegExp(t);
          break;
        case KindLineComment:
          PrintLineComment(t);
          break;
        case KindBlockComment:
          PrintBlockComment(t);
          break;
        case KindTemplate:
          PrintTemplate(t);
          break;
        case KindRegion:
          PrintRegion(idx, t);
          break;
        case KindKeyword:
          PrintKeyword(idx, t);
          break;
        case KindNewline:
          PrintNewline(idx);
          recorded = false;
          break;
        case KindWhitespace:
          PrintWhitespace(idx, t);
          recorded = false;
          break;
        default:
          PrintPlain(t);
          break;
      }
      if (recorded) LastKind = k;
    }
    if (!AtLineStart) {
      TrimTrailingBlanks();
      Out.WriteByte('\n');
    }
  }

  // The lines of `text` (a prefix of the output) that begin inside a
  // template literal.
  std::vector<int64_t> VerbatimLines(std::string_view text) const {
    // Counts the line feeds between neighbouring marks only, so the text is walked once. This
    // needs the offsets in ascending order.
    std::vector<int64_t> lines;
    size_t pos = 0;
    int64_t line = 0;
    for (size_t start : verbatim_starts_) {
      // Marks at or past the end belong to trailing line feeds that the caller has cut off.
      if (start >= text.size()) break;
      line += std::count(text.begin() + pos, text.begin() + start, '\n');
      pos = start;
      lines.push_back(line);
    }
    return lines;
  }

 private:
  // --- state -------------------------------------------------------------
  TextBuffer& Out;
  const FormatSettings& Settings;
  int64_t BaseIndent = 0;
  std::string_view IndentUnit;
  bool AtLineStart = true;
  // Something is owed before the next token: the indentation at the start of a line, otherwise a
  // possible blank beside a brace. FlushPending pays it.
  bool PendingSep = true;
  bool SkipNewline = false;
  bool SkipSpace = false;
  // Counts open braces of whatever kind, object literals included. It is held at zero when closers
  // outnumber openers.
  int64_t BlockDepth = 0;
  // Steps left open by the islands so far, the running sum of their NetDelta held at zero or more.
  int64_t RegionIndent = 0;
  // Counts "(" and "[" together, so one closer of either kind lowers it.
  int64_t BracketDepth = 0;
  // Extra steps for bodies without braces. A ";" whose bracket depth is no deeper than
  // BracelessDepth sets it back to zero.
  int64_t BracelessBodies = 0;
  int64_t BracelessDepth = 0;
  int64_t ExprBraces = 0;
  int64_t FuncBraces = 0;
  // One entry per open brace: 1 for an expression brace, 2 for a function body inside brackets, 0
  // for the others. SavedIndents has entries for kinds 1 and 2 only, so both stacks must be pushed
  // and popped under the same test.
  std::vector<uint8_t> BraceKinds;
  std::vector<int64_t> SavedIndents;
  // Set from a header keyword until the ")" that brings the brackets back to HeaderDepth, or until
  // a "{". Lines in between get no continuation step from PrintNewline.
  int64_t HeaderPending = 0;
  int64_t HeaderDepth = 0;
  // Zero or one: worked out afresh at a line feed, so a long chain of continued lines stays one
  // step in and does not drift to the right.
  int64_t Continuation = 0;
  bool OperatorLed = false;
  // Once an operator-led line occurs inside brackets, later lines keep the continuation step until
  // a line feed is met with no bracket open.
  bool StickyContinuation = false;
  bool AfterOperator = false;
  std::vector<SwitchFrame> SwitchFrames;
  // Indentation of the line of a "switch" whose "{" has not come yet, or -1 when none is waiting.
  int64_t PendingSwitchIndent = -1;
  bool InCaseLabel = false;
  int64_t IndentSwitchCase = 1;
  bool ForHeaderNext = false;
  bool InForHeader = false;
  int64_t ForParenDepth = 0;
  // Steps FlushPending last wrote at the start of a line. PrintOpenBrace saves it so that the
  // matching "}" can return to that line's indentation.
  int64_t LineIndent = 0;
  // Read by the block-comment printer.
  std::string_view CommentIndent;
  JsTokenKind LastKind = KindOpenBrace;

  std::span<const JsToken> tokens_;
  const LookTables& look_;
  // Output offsets (ascending) of the lines that begin inside a template
  // literal; turned into line numbers once printing is done.
  std::vector<size_t> verbatim_starts_;

  // --- look-arounds ------------------------------------------------------
  const JsToken* At(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(tokens_.size()) ? &tokens_[i] : nullptr;
  }
  // An index outside the list gives -1, which At turns into null, so callers can chain these
  // look-arounds without range checks of their own.
  int64_t PrevTokenIndex(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(tokens_.size()) ? look_.at[i].prev_token : -1;
  }
  const JsToken* PrevToken(int64_t i) const { return At(PrevTokenIndex(i)); }
  const JsToken* PrevCode(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(tokens_.size()) ? At(look_.at[i].prev_code) : nullptr;
  }
  const JsToken* NextCode(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(tokens_.size()) ? At(look_.at[i].next_code) : nullptr;
  }
  // Comments count as tokens here. Null means the line or the list ends, and handlers use that to
  // avoid writing a blank that would trail at the end of the line.
  const JsToken* NextOnLine(int64_t i) const {
    for (int64_t j = i + 1; j < static_cast<int64_t>(tokens_.size()); ++j) {
      if (tokens_[j].Kind == KindWhitespace) continue;
      if (tokens_[j].Kind == KindNewline) return nullptr;
      return &tokens_[j];
    }
    return nullptr;
  }
  // The first token after i that is not a blank run.
  const JsToken* NextNonBlank(int64_t i) const {
    for (int64_t j = i + 1; j < static_cast<int64_t>(tokens_.size()); ++j) {
      if (tokens_[j].Kind != KindWhitespace) return &tokens_[j];
    }
    return nullptr;
  }
  int64_t ParenMatch(int64_t close) const {
    return close >= 0 && close < static_cast<int64_t>(tokens_.size()) ? look_.at[close].paren_match
                                                                      : -1;
  }

  // --- output primitives -------------------------------------------------
  bool OutEndsWith(char c) const { return Out.Len() > 0 && Out.Bytes().back() == c; }
  char OutLast() const { return Out.Len() > 0 ? Out.Bytes().back() : '\0'; }
  void ClearFlags() { AtLineStart = PendingSep = false; }
  void RemoveTrailingBlanks() {
    std::string_view b = Out.Bytes();
    size_t n = b.size();
    while (n > 0 && IsBlank(b[n - 1])) --n;
    TruncateOut(n);
  }
  // For text that may end in a line feed. The next token then starts a line and owes its
  // indentation, just as after PrintNewline.
  void AppendTracked(std::string_view t) {
    Out.Write(t);
    AtLineStart = PendingSep = !t.empty() && t.back() == '\n';
  }
  // Replaces whatever run of blanks ends the output by a single one, but adds none at the start of
  // the output or of a line.
  void EnsureBlank() {
    RemoveTrailingBlanks();
    const char c = OutLast();
    if (Out.Len() > 0 && c != '\n' && c != '\r') Out.WriteByte(' ');
  }
  // Unlike EnsureBlank this leaves an existing blank or tab as it is and only fills in a missing
  // one.
  void AddBlank() {
    const char c = OutLast();
    if (Out.Len() > 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') Out.WriteByte(' ');
  }
  // Nesting deeper than any real script writes no more indentation, so a
  // script of nothing but openers cannot make the output grow with the
  // square of its length.
  static constexpr int64_t kMaxIndentSteps = 256;
  void WriteIndent(int64_t n) {
    n = std::min(n, kMaxIndentSteps);
    for (int64_t k = 0; k < n; ++k) Out.Write(IndentUnit);
  }

  // Adds up the open structures for the line about to start. In "foo(" followed by a line feed the
  // bracket gives one step. In "foo(function() {" the bracket share of 1 is reduced by the one
  // function body to 0, so the block depth alone gives one step and not two. Inside an expression
  // brace the brackets give nothing at all.
  int64_t IndentLevel() const {
    int64_t share = 0;
    if (ExprBraces < 1) {
      share = BracketDepth;
      if (FuncBraces >= 1 && BracketDepth >= 1) share = std::max<int64_t>(share - FuncBraces, 0);
    }
    // For an operator-led line the continuation step stands in for the bracket steps. In "foo(a"
    // with "+ b" on the next line, "+ b" lands at one step and not at two.
    if (Continuation > 0 && OperatorLed && BracketDepth > 0) share = 0;
    int64_t level = BaseIndent + BlockDepth + RegionIndent + share + BracelessBodies + Continuation;
    if (PendingSwitchIndent < 0 && !SwitchFrames.empty()) {
      // A label line uses the position worked out when the switch opened, which replaces the sum
      // above. Other lines of the body add the switch steps to it.
      if (SwitchFrames.back().InLabel) {
        level = SwitchFrames.back().LabelIndent;
      } else {
        level += SwitchShare();
      }
    }
    return std::max<int64_t>(level, 0);
  }

  // Every open switch body adds its step, so a switch nested in another
  // keeps its labels one step inside its own line.
  int64_t SwitchShare() const {
    return IndentSwitchCase * static_cast<int64_t>(SwitchFrames.size());
  }

  // Has to run before a token's text is written and after the counters for that token are right,
  // because IndentLevel is read here. In the middle of a line it writes a blank only if the switch
  // for nonempty braces is on.
  void FlushPending() {
    if (!PendingSep) return;
    if (AtLineStart) {
      const int64_t n = IndentLevel();
      WriteIndent(n);
      LineIndent = n;
    } else if (On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces)) {
      Out.WriteByte(' ');
    }
    PendingSep = false;
  }

  // Does nothing at the start of a line, so a handler can ask for a fresh line without risking an
  // empty one.
  void BreakLine() {
    if (AtLineStart) return;
    TrimTrailingBlanks();
    Out.WriteByte('\n');
    AtLineStart = PendingSep = true;
  }

  void TrimTrailingBlanks() {
    // Blanks at the end of a token of a verbatim kind are part of its text and must stay. LastKind
    // still names that token, because line feeds are not recorded.
    if (IsVerbatimKind(LastKind)) return;
    RemoveTrailingBlanks();
  }

  // Every shortening of the output goes through here, so that no line mark
  // outlives the text it marked.
  void TruncateOut(size_t n) {
    Out.Truncate(static_cast<int64_t>(n));
    while (!verbatim_starts_.empty() && verbatim_starts_.back() >= n) verbatim_starts_.pop_back();
  }

  // --- comments, strings, templates and regular expressions -------------
  void PrintString(const JsToken& t) {
    FlushPending();
    Out.Write(t.Text);
    ClearFlags();
  }

  void PrintRegExp(const JsToken& t) {
    FlushPending();
    Out.Write(t.Text);
    ClearFlags();
  }

  void PrintTemplate(const JsToken& t) {
    FlushPending();
    // Declared outside the branch because `text` becomes a view of it and is read until the end of
    // the method.
    std::string spaced;
    std::string_view text = t.Text;
    if (On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingTemplateStringBraces)) {
      spaced = SpaceTemplateSubstitutions(text);
      text = spaced;
    }
    // Taken after FlushPending, so that the offsets include the indentation written before the
    // literal. A line feed at position k of the text puts a mark at base + k + 1.
    const size_t base = Out.Len();
    for (size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', k + 1)) {
      verbatim_starts_.push_back(base + k + 1);
    }
    Out.Write(text);
    ClearFlags();
  }

  // A comment after code pays no owed blank: "{ // note" keeps none.
  void PrintLineComment(const JsToken& t) {
    if (AtLineStart) FlushPending();
    Out.Write(t.Text);
    ClearFlags();
  }

  // A block comment first on its line never moves left of where it stood;
  // its later lines move with it.
  void PrintBlockComment(const JsToken& t) {
    // In the middle of a line the comment is not re-indented. If its text ends in a line feed,
    // AppendTracked makes the next token start a new line.
    if (!AtLineStart) {
      AppendTracked(t.Text);
      return;
    }
    FlushPending();
    std::string_view b = Out.Bytes();
    const size_t line = b.rfind('\n') == std::string_view::npos ? 0 : b.rfind('\n') + 1;
    size_t end = line;
    while (end < b.size() && IsBlank(b[end])) ++end;
    // A copy, because the output it is taken from may be cut and rewritten before the value is
    // used.
    std::string new_indent(b.substr(line, end - line));
    // Source indentation left by PrintWhitespace, a view of that token's text. It is cleared at
    // once, so that a later comment without leading blanks does not inherit it.
    const std::string_view old_indent = CommentIndent;
    CommentIndent = {};
    // Only a line of nothing but its indentation can be given the source's.
    if (end == b.size() &&
        IndentWidth(new_indent, IndentUnit) < IndentWidth(old_indent, IndentUnit)) {
      TruncateOut(Out.Len() - std::min(new_indent.size(), Out.Len()));
      Out.Write(old_indent);
      new_indent = std::string(old_indent);
    }
    // A comment that lacks its opener or closer, such as a piece beside an island, keeps its lines
    // as they are; so does one of a single line.
    if (IsClosedBlockComment(t.Text) && t.Text.find('\n') != std::string_view::npos) {
      AppendTracked(ReindentBlockComment(t.Text, old_indent, new_indent, IndentUnit));
    } else {
      AppendTracked(t.Text);
    }
  }

  // --- PHP islands --------------------------------------------------------
  // Whether the first token after i that is not a blank run is a line feed.
  bool LineEndsAfter(int64_t i) const { return Is(NextNonBlank(i), KindNewline); }

  bool IsInsideBlockComment(int64_t i) const {
    const JsToken* p = At(i - 1);
    const JsToken* n = At(i + 1);
    if (!Is(p, KindBlockComment) || !Is(n, KindBlockComment)) return false;
    return !(IsClosedBlockComment(p->Text) && IsClosedBlockComment(n->Text));
  }

  // Leading blanks of the line on which the island starts, read from the comment piece before it.
  // They become the prefix for the island's later lines.
  std::string_view CommentLineIndent(int64_t i) const {
    const JsToken* p = At(i - 1);
    if (!Is(p, KindBlockComment)) return {};
    std::string_view t = p->Text;
    const size_t nl = t.rfind('\n');
    if (nl != std::string_view::npos) t.remove_prefix(nl + 1);
    size_t j = 0;
    while (j < t.size() && IsBlank(t[j])) ++j;
    return t.substr(0, j);
  }

  static size_t LeadingBlankCount(std::string_view line) {
    size_t j = 0;
    while (j < line.size() && IsBlank(line[j])) ++j;
    return j;
  }
  static bool WhiteOnly(std::string_view line) {
    return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
  }

  // The first line goes on behind the comment's text; the later ones lose up to `strip` leading
  // blanks and get `prefix` instead. With strip = 4, a line with six blanks keeps two after the
  // prefix and a line with two blanks keeps none. Lines of blanks become empty.
  void WriteRegionInComment(std::string_view bytes, std::string_view prefix, int64_t strip) {
    size_t start = 0;
    bool first = true;
    for (;;) {
      const size_t e = std::min(bytes.find('\n', start), bytes.size());
      const std::string_view line = bytes.substr(start, e - start);
      if (first) {
        Out.Write(line);
      } else {
        Out.WriteByte('\n');
        if (!WhiteOnly(line)) {
          const int64_t j = static_cast<int64_t>(LeadingBlankCount(line));
          int64_t cut = 0;
          if (strip > 0 && j >= strip) {
            cut = strip;
          } else if (j > 0 && j < strip) {
            cut = j;
          }
          Out.Write(prefix);
          Out.Write(line.substr(static_cast<size_t>(cut)));
        }
      }
      first = false;
      if (e >= bytes.size()) break;
      start = e + 1;
    }
  }

  // The island's lines at the script's indentation: the first at `first`
  // steps, the others at `other` steps in place of the PHP formatter's own
  // `strip` characters. A line that begins inside a PHP string keeps its
  // bytes: re-indenting it would change the string.
  void WriteRegionLines(std::string_view bytes, int64_t first, int64_t other, int64_t strip) {
    // Indexed by line number within the island, so `index` must advance for skipped and blank
    // lines too.
    const std::vector<bool> literal = php::LinesInsideLiterals(bytes);
    const int64_t unit_len = static_cast<int64_t>(IndentUnit.size());
    size_t start = 0;
    size_t index = 0;
    for (;;) {
      const size_t e = std::min(bytes.find('\n', start), bytes.size());
      const std::string_view line = bytes.substr(start, e - start);
      if (index == 0) {
        WriteIndent(first);
        Out.Write(line);
      } else {
        Out.WriteByte('\n');
        if (index < literal.size() && literal[index]) {
          Out.Write(line);
        } else if (!WhiteOnly(line)) {
          const int64_t j = static_cast<int64_t>(LeadingBlankCount(line));
          // `strip` comes from the caller as a multiple of the unit's length. An empty unit
          // therefore makes it zero and ends in the first branch, before the divisions by
          // unit_len.
          int64_t cut = 0, lost = 0;
          if (strip <= 0) {
          } else if (j >= strip) {
            cut = strip;
          } else if (j == 0) {
            lost = strip / unit_len;
          } else {
            cut = j;
            // Rounds the missing characters up to whole steps. With a unit of 4, strip = 8 and j =
            // 3 this gives (8 + 4 - 3 - 1) / 4 = 2, so the line goes two steps left of `other`,
            // though not below zero.
            lost = (strip + unit_len - j - 1) / unit_len;
          }
          WriteIndent(std::max<int64_t>(other - lost, 0));
          Out.Write(line.substr(static_cast<size_t>(cut)));
        }
      }
      ++index;
      if (e >= bytes.size()) break;
      start = e + 1;
    }
  }

  // The lines an island's text began in the output since `from`: they are
  // the PHP code's, which the passes over the printed text leave alone.
  void MarkIslandLines(size_t from, size_t end) {
    // The mark goes on the line after a line feed, so the island's first line is not marked: it
    // may share its line with script code.
    const std::string_view b = Out.Bytes().substr(0, end);
    for (size_t k = b.find('\n', from); k != std::string_view::npos; k = b.find('\n', k + 1)) {
      // A last line of blanks holds none of the island's code.
      if (b.find('\n', k + 1) == std::string_view::npos &&
          b.find_first_not_of(" \t\r", k + 1) == std::string_view::npos) {
        break;
      }
      verbatim_starts_.push_back(k + 1);
    }
  }
  // Where the island's own text ended in the output, before any line feed
  // the layout adds.
  size_t island_start_ = 0;
  // npos means that no handler set an end, and PrintRegion then takes the whole output. Branches
  // that add a line feed of their own record the end first, so that the line after the island is
  // not marked.
  size_t island_end_ = std::string_view::npos;

  // Whether the island cut a string or a regular expression in two.
  bool CutsLiteral(int64_t i) const {
    const JsToken* p = At(i - 1);
    const JsToken* n = At(i + 1);
    return p != nullptr && n != nullptr && p->Kind == n->Kind &&
           (p->Kind == KindString || p->Kind == KindRegExp);
  }

  void PrintRegion(int64_t i, const JsToken& t) {
    island_start_ = Out.Len();
    island_end_ = std::string_view::npos;
    PrintRegionText(i, t);
    MarkIslandLines(island_start_, island_end_ == std::string_view::npos ? Out.Len() : island_end_);
    // Changed after printing, so an island that opens a structure stands at the old level and the
    // lines behind it move in. A closing island moves its own line through PreDelta instead.
    RegionIndent = std::max<int64_t>(RegionIndent + t.NetDelta(), 0);
  }

  void PrintRegionText(int64_t i, const JsToken& t) {
    const std::string_view r = t.RegionText();
    const bool multi = r.find('\n') != std::string_view::npos;
    const int64_t unit_len = static_cast<int64_t>(IndentUnit.size());
    // Width in characters of the indentation the island's later lines already carry, which the
    // writers below take off before adding the script's own.
    const int64_t strip = std::max<int64_t>(t.BaseLevel() * unit_len, 0);
    if (CutsLiteral(i)) {
      // Inside a string any layout would change the string's value.
      Out.Write(r);
      ClearFlags();
      return;
    }
    if (t.NetDelta() != 0 || t.PreDelta() != 0) {
      // An island that opens or closes a control structure.
      const int64_t e = IndentLevel();
      // With the level at 2 and a PreDelta of -1, a one-line island is written at one step. An
      // island of several lines uses this for its later lines and starts at the unshifted level.
      const int64_t n2 = std::max<int64_t>(t.PreDelta() + e, 0);
      if (!multi && !AtLineStart) {
        Out.Write(r);
        ClearFlags();
      } else {
        if (!multi) {
          WriteIndent(n2);
          Out.Write(r);
        } else {
          WriteRegionLines(r, std::max<int64_t>(e, 0), n2, strip);
        }
        if (AtLineStart) {
          if (!r.empty() && r.back() != '\n') {
            island_end_ = Out.Len();
            Out.WriteByte('\n');
            AtLineStart = true;
            // A line feed was just written here, so the one in the source is swallowed by
            // PrintNewline; otherwise an empty line would appear.
            SkipNewline = LineEndsAfter(i);
          } else {
            AtLineStart = false;
          }
        }
      }
      PendingSep = true;
    } else {
      const bool in_comment = IsInsideBlockComment(i);
      const bool near_template =
          i > 0 && i + 1 < static_cast<int64_t>(tokens_.size()) &&
          (tokens_[i - 1].Kind == KindTemplate || tokens_[i + 1].Kind == KindTemplate);
      // Output islands act like a value and stay within their line. The same holds inside a
      // comment or next to a template literal, where a line break would alter the surrounding
      // text.
      if (!IsStatementRegion(r) || in_comment || near_template) {
        FlushPending();
        if (in_comment && multi) {
          WriteRegionInComment(r, CommentLineIndent(i), strip);
          AtLineStart = PendingSep = !r.empty() && r.back() == '\n';
        } else {
          // Beside a template literal the island is written as it stands:
          // folding its lines together could put its code after a "//".
          Out.Write(r);
          ClearFlags();
        }
      } else {
        // A statement block on lines of its own.
        BreakLine();
        // Taken again because BreakLine may have trimmed blanks and added a line feed since
        // PrintRegion noted the start.
        island_start_ = Out.Len();
        const int64_t e = std::max<int64_t>(IndentLevel(), 0);
        if (!multi) {
          WriteIndent(e);
          Out.Write(r);
        } else {
          WriteRegionLines(r, e, e, strip);
        }
        island_end_ = Out.Len();
        Out.WriteByte('\n');
        AtLineStart = PendingSep = true;
        SkipNewline = LineEndsAfter(i);
      }
    }
  }

  // --- brackets, braces and switch bodies -------------------------------
  bool IsExpressionBrace(int64_t i) const {
    if (!Is(At(i), KindOpenBrace)) return false;
    const int64_t pi = PrevTokenIndex(i);
    const JsToken* p = At(pi);
    if (p == nullptr) return false;
    switch (p->Kind) {
      case KindCloseParen: {
        // Looks at what stands before the matching "(". In "if (x) {" it is a listed keyword, so
        // the brace opens a block; in "name() {" it is not, so the brace is treated like an
        // expression's.
        const int64_t open = ParenMatch(pi);
        if (open < 0) return true;
        return !IsKeywordIn(PrevToken(open),
                            {"if", "for", "catch", "while", "switch", kFunctionKeyword});
      }
      case KindOpenParen:
      case KindOpenBracket:
      case KindComma:
      case KindColon:
      case KindQuestion:
      case KindArrow:
      case KindOperator:
        return true;
      case KindKeyword:
        // After keywords outside this list, such as "return", a brace opens an object literal.
        return !OneOf(p->Text, {"do", "if", "for", "try", "else", "catch", "class", "while",
                                "switch", "finally", kFunctionKeyword});
      default:
        return false;
    }
  }

  // Asked only inside brackets and only when IsExpressionBrace said no. A true answer makes
  // IndentLevel take one bracket step back for the body, as for a callback written behind other
  // code on its line.
  bool IsFunctionBodyBrace(int64_t i) const {
    if (!Is(At(i), KindOpenBrace)) return false;
    const int64_t pi = PrevTokenIndex(i);
    const JsToken* p = At(pi);
    if (p == nullptr) return false;
    if (p->Kind == KindArrow) return true;
    if (p->Kind != KindCloseParen) return false;
    const int64_t open = ParenMatch(pi);
    if (open < 0) return false;
    const int64_t q = PrevTokenIndex(open);
    if (!IsKeyword(At(q), kFunctionKeyword)) return false;
    // A "function" that is first on its line keeps the bracket step. With "foo(" alone on a line,
    // the function stands at one step and its body has to stand at two.
    for (int64_t j = q - 1; j >= 0; --j) {
      if (tokens_[j].Kind == KindWhitespace) continue;
      return tokens_[j].Kind != KindNewline;
    }
    return false;
  }

  // Decides whether PrintOpenParen adds a blank the source lacks. NormalizeSpace applies the same
  // switches to a blank the source has, so a change to one rule belongs in both places.
  bool NeedsSpaceBeforeParen(int64_t i) const {
    if (i <= 0 || !Is(At(i), KindOpenParen)) return false;
    const int64_t pi = PrevTokenIndex(i);
    const JsToken* p = At(pi);
    if (p == nullptr) return false;
    if (p->Kind == KindKeyword) {
      if (OneOf(p->Text, kControlKeywords)) {
        return NotOff(Settings.JsInsertSpaceAfterKeywordsInControlFlowStatements);
      }
      if (p->Text == kFunctionKeyword) {
        return NotOff(Settings.JsInsertSpaceAfterFunctionKeywordForAnonymousFunctions);
      }
      return false;
    }
    if (p->Kind == KindIdentifier) {
      if (p->Text == kConstructorName) return On(Settings.JsInsertSpaceAfterConstructor);
      if (IsKeyword(PrevToken(pi), kFunctionKeyword)) {
        return On(Settings.JsInsertSpaceBeforeFunctionParenthesis);
      }
    }
    return false;
  }

  bool IsCaseLabel(int64_t i) const {
    const JsToken* t = At(i);
    if (t == nullptr || t->Kind != KindKeyword || SwitchFrames.empty()) return false;
    const bool is_case = t->Text == kCaseKeyword;
    if (!is_case && t->Text != kDefaultKeyword) return false;
    // A case label scan that an earlier one ran past ends where that one
    // did, so a run of "case" tokens without a colon costs one scan.
    if (is_case && i < case_scan_stop_) return case_scan_result_;
    // "default" must have the colon as its very next code token, so the word in other uses is no
    // label. "case" may be followed by a longer expression; the search gives up at a brace, a
    // semicolon or the end of the list.
    for (int64_t j = look_.at[i].next_code; j >= 0; j = look_.at[j].next_code) {
      const JsTokenKind k = tokens_[j].Kind;
      if (k == KindColon) return Remember(is_case, j, true);
      if (!is_case) return false;
      if (k == KindOpenBrace || k == KindCloseBrace || k == KindSemicolon) {
        return Remember(is_case, j, false);
      }
    }
    return Remember(is_case, static_cast<int64_t>(tokens_.size()), false);
  }
  bool Remember(bool is_case, int64_t stop, bool result) const {
    if (is_case) {
      case_scan_stop_ = stop;
      case_scan_result_ = result;
    }
    return result;
  }
  mutable int64_t case_scan_stop_ = -1;
  mutable bool case_scan_result_ = false;

  void PrintOpenBrace(int64_t i) {
    // Outside brackets the kind stays 0: there the block depth alone places the body and the
    // closing brace.
    const bool e = BracketDepth > 0 && IsExpressionBrace(i);
    const bool f = BracketDepth > 0 && !e && IsFunctionBodyBrace(i);
    if (!AtLineStart) {
      const JsToken* p = PrevToken(i);
      if (Is(p, KindCloseParen) || Is(p, KindArrow) ||
          IsKeywordIn(p, {"do", "try", "else", "finally"})) {
        EnsureBlank();
      }
    }
    // Saved before the depth goes up. The closing brace then returns to the line that holds the
    // opener, even if that line was indented by brackets or a continuation.
    if (e || f) SavedIndents.push_back(AtLineStart ? IndentLevel() : LineIndent);
    BraceKinds.push_back(e ? 1 : f ? 2 : 0);
    if (e) {
      if (PendingSep) {
        if (AtLineStart) {
          FlushPending();
        } else {
          WriteIndent(BaseIndent + BlockDepth + RegionIndent + BracelessBodies);
          PendingSep = false;
        }
      }
      ExprBraces += 1;
    } else {
      if (f) FuncBraces += 1;
      FlushPending();
    }
    Out.WriteByte('{');
    const int64_t d = BlockDepth;
    BlockDepth = d + 1;
    AfterOperator = false;
    // The body starts with clean state: a continuation step or an open header belonging to the
    // line of the "{" must not push its lines further in.
    Continuation = 0;
    HeaderPending = 0;
    HeaderDepth = 0;
    if (PendingSwitchIndent >= 0 && BracketDepth == 0) {
      SwitchFrame frame;
      frame.Depth = d + 1;
      // A switch at one step has its labels at 1 + 1 = 2, or at 1 when the labels are not to be
      // indented.
      frame.LabelIndent = PendingSwitchIndent + IndentSwitchCase;
      frame.BodyIndent = frame.LabelIndent + 1;
      SwitchFrames.push_back(frame);
      PendingSwitchIndent = -1;
    }
    AtLineStart = false;
    PendingSep = true;
  }

  // Undoes PrintOpenBrace in reverse: kind, saved indentation, block depth and switch frame are
  // restored before the indentation is written, so that the "}" lines up with its opener's line
  // and not with the body.
  void PrintCloseBrace(int64_t i) {
    int k = 0;
    int64_t n = -1;
    // A "}" without an opener finds the stacks empty; `n` then stays -1 and the ordinary
    // indentation is used.
    if (!BraceKinds.empty()) {
      k = BraceKinds.back();
      BraceKinds.pop_back();
      if (k == 1) ExprBraces = std::max<int64_t>(ExprBraces - 1, 0);
      if (k == 2) FuncBraces = std::max<int64_t>(FuncBraces - 1, 0);
      if (k == 1 || k == 2) {
        if (!SavedIndents.empty()) {
          n = SavedIndents.back();
          SavedIndents.pop_back();
        }
      }
    }
    BlockDepth = std::max<int64_t>(BlockDepth - 1, 0);
    // The opener set Depth to d + 1 and the depth is back at d here, so the frame goes with the
    // switch's own brace and not with one nested in a label.
    if (!SwitchFrames.empty() && BlockDepth < SwitchFrames.back().Depth) SwitchFrames.pop_back();
    AfterOperator = false;
    Continuation = 0;
    if (AtLineStart) {
      if ((k == 1 || k == 2) && n >= 0) {
        // IndentLevel is not asked here, because after the pops it would count the bracket steps
        // that the opener's line may not have had.
        WriteIndent(n);
      } else {
        FlushPending();
      }
    } else {
      // On a shared line the owed blank is replaced by the choice between the empty and the
      // nonempty switch. A comment between the braces makes them nonempty, since PrevToken does
      // not skip comments.
      PendingSep = false;
      const JsToken* p = PrevToken(i);
      if (p != nullptr) {
        const bool on = p->Kind == KindOpenBrace
                            ? On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingEmptyBraces)
                            : On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBraces);
        if (on) EnsureBlank();
      }
    }
    Out.WriteByte('}');
    AtLineStart = false;
    PendingSep = true;
  }

  void PrintOpenParen(int64_t i) {
    FlushPending();
    // Comes after FlushPending, so at the start of a line the output ends in indentation or a line
    // feed and gets no further blank.
    if (NeedsSpaceBeforeParen(i)) AddBlank();
    Out.WriteByte('(');
    BracketDepth += 1;
    // The first "(" after "for" opens its header. Further ones are counted, so that PrintSemicolon
    // can tell the header's semicolons until the matching ")" is reached.
    if (ForHeaderNext) {
      InForHeader = true;
      ForParenDepth = 1;
      ForHeaderNext = false;
    } else if (InForHeader) {
      ForParenDepth += 1;
    }
    AfterOperator = false;
    ClearFlags();
  }

  void PrintCloseParen(int64_t i) {
    const bool dot_next = AtLineStart && BracketDepth > 0 && Is(NextCode(i), KindDot);
    // Lowered before the flush, so that a ")" first on its line stands with the line that opened
    // it instead of with the arguments.
    BracketDepth = std::max<int64_t>(BracketDepth - 1, 0);
    if (InForHeader) {
      if (ForParenDepth <= 1) {
        InForHeader = false;
        ForParenDepth = 0;
      } else {
        ForParenDepth -= 1;
      }
    }
    if (dot_next) {
      // A ")" that begins a line and is followed by a member access keeps the inner level. The
      // depth is raised just for the indentation and put back before later tokens see it.
      BracketDepth += 1;
      FlushPending();
      BracketDepth -= 1;
    } else {
      FlushPending();
    }
    Out.WriteByte(')');
    AfterOperator = false;
    ClearFlags();
    // The header's own ")" is the one that returns to HeaderDepth; those of calls inside the
    // condition end deeper.
    if (HeaderPending >= 1 && BracketDepth == HeaderDepth) {
      HeaderPending = 0;
      const JsToken* n = NextCode(i);
      if (n != nullptr && n->Kind != KindOpenBrace) {
        // No "{" follows, so the statement behind the header gets a step of its own. For "if (a)"
        // with "b();" on the next line, b stands one step in and its ";" takes the step away
        // again.
        BracelessBodies += 1;
        BracelessDepth = BracketDepth;
      }
    }
  }

  void PrintOpenBracket() {
    FlushPending();
    Out.WriteByte('[');
    BracketDepth += 1;
    AfterOperator = false;
    ClearFlags();
  }

  void PrintCloseBracket() {
    // Lowered before the flush for the same reason as in PrintCloseParen: a leading "]" lines up
    // with the line that opened it.
    BracketDepth = std::max<int64_t>(BracketDepth - 1, 0);
    FlushPending();
    Out.WriteByte(']');
    AfterOperator = false;
    ClearFlags();
  }

  void PrintColon() {
    // Written while the label is still marked open, so a colon first on its line gets the label's
    // indentation. The lines after it use the body's.
    FlushPending();
    Out.WriteByte(':');
    ClearFlags();
    if (InCaseLabel) {
      InCaseLabel = false;
      if (!SwitchFrames.empty()) SwitchFrames.back().InLabel = false;
    }
  }

  // --- line ends, blanks and separators ---------------------------------
  bool NoTopLevelComma(int64_t i) const {
    // Only ever asked at a line feed, so i is a token of the list.
    if (i <= 0 || i >= static_cast<int64_t>(tokens_.size())) return false;
    const int64_t open = look_.at[i].open_paren;
    if (open < 0) return false;
    // Resumed where the last question about the same "(" stopped: lines
    // are asked about in order.
    auto [it, fresh] = comma_scans_.try_emplace(open);
    CommaScan& s = it->second;
    // A first question, or one about an earlier position than the last, starts right behind the
    // "(" with clean counters. Otherwise only the tokens since the last question are read.
    if (fresh || s.pos > i) s = CommaScan{open + 1};
    for (; s.pos < i && !s.found; ++s.pos) {
      switch (tokens_[s.pos].Kind) {
        case KindOpenBrace:
          ++s.braces;
          break;
        case KindCloseBrace:
          if (s.braces > 0) --s.braces;
          break;
        case KindOpenParen:
          ++s.parens;
          break;
        case KindCloseParen:
          if (s.parens > 0) --s.parens;
          break;
        case KindOpenBracket:
          ++s.brackets;
          break;
        case KindCloseBracket:
          if (s.brackets > 0) --s.brackets;
          break;
        case KindComma:
          // Commas inside nested braces, parentheses or brackets separate something else and do
          // not count as arguments of this "(".
          if (s.braces == 0 && s.parens == 0 && s.brackets == 0) s.found = true;
          break;
        default:
          break;
      }
    }
    return !s.found;
  }
  struct CommaScan {
    int64_t pos = 0;
    int64_t braces = 0, parens = 0, brackets = 0;
    bool found = false;
  };
  // One scan per "(" asked about, so that each runs over its tokens once.
  mutable std::unordered_map<int64_t, CommaScan> comma_scans_;

  // Ends the line and decides, from the token before and the next code token, whether the coming
  // line continues this one. The old OperatorLed value is read before the reset because an
  // operator-led line can make the following ones sticky.
  void PrintNewline(int64_t i) {
    if (SkipNewline) {
      SkipNewline = false;
      return;
    }
    TrimTrailingBlanks();
    Out.WriteByte('\n');
    AtLineStart = PendingSep = true;
    const bool was_operator_led = OperatorLed;
    // Inside a header's parentheses the bracket step already sets the lines in, so the
    // continuation rules below are left out.
    const bool in_header = HeaderPending >= 1 && HeaderDepth < BracketDepth;
    const bool prev_dot = Is(PrevToken(i), KindDot);
    Continuation = 0;
    OperatorLed = false;
    const JsToken* n = NextCode(i);
    const bool op_next = Is(n, KindOperator) && IsBinaryOperatorText(n->Text);
    const bool dot_next = Is(n, KindDot);
    const bool close_next = Is(n, KindCloseParen);
    if (!in_header) {
      if (AfterOperator) {
        if (op_next) {
          Continuation = 1;
          // The line was broken behind an operator. Outside brackets the next one moves in a step.
          // Inside, it does so only if the enclosing "(" has had no comma of its own: in "f(a, b
          // +" the following "c" stays level with the arguments.
          OperatorLed = true;
        } else if (BracketDepth == 0 || NoTopLevelComma(i)) {
          Continuation = 1;
        }
      } else if (op_next) {
        Continuation = 1;
        OperatorLed = true;
      }
      if (dot_next || prev_dot) Continuation = 1;
      // A line that starts with ")" closes the expression, so it does not take the continuation
      // step of the lines before it.
      if (was_operator_led && BracketDepth > 0 && !close_next) {
        StickyContinuation = true;
        Continuation = 1;
      }
      if (StickyContinuation && BracketDepth > 0 && !close_next) Continuation = 1;
    }
    if (BracketDepth == 0) StickyContinuation = false;
    AfterOperator = false;
  }

  // Gives the replacement for a blank the source has; where it has none, the handlers decide. The
  // rules go by the tokens on both sides and the first match wins, so the special pairs such as
  // "})" and "()" must stay ahead of the general parenthesis rule.
  std::string_view NormalizeSpace(int64_t i, std::string_view t) const {
    const int64_t pi = PrevTokenIndex(i);
    const JsToken* p = At(pi);
    const JsToken* n = NextOnLine(i);
    // Without a neighbour on either side the blank stays as it is; one left at the end of the line
    // is trimmed by PrintNewline.
    if (p == nullptr || n == nullptr) return t;
    const JsTokenKind pk = p->Kind, nk = n->Kind;
    if (pk == KindCloseBrace && nk == KindCloseParen) return "";
    if (nk == KindSemicolon) return "";
    if (pk == KindSemicolon) return " ";
    if (pk == KindOpenParen && nk == KindCloseParen) return "";
    const bool parens = On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyParenthesis);
    if (pk == KindOpenParen || nk == KindCloseParen) return parens ? " " : "";
    const bool brackets = On(Settings.JsInsertSpaceAfterOpeningAndBeforeClosingNonemptyBrackets);
    // An empty pair of brackets matches neither of these two rules, so its blank passes through
    // unchanged.
    if (pk == KindOpenBracket && nk != KindCloseBracket) return brackets ? " " : "";
    if (pk != KindOpenBracket && nk == KindCloseBracket) return brackets ? " " : "";
    if (pk == KindComma) return NotOff(Settings.JsInsertSpaceAfterCommaDelimiter) ? " " : "";
    if (nk == KindOpenParen) {
      if (pk == KindKeyword && OneOf(p->Text, kControlKeywords)) {
        return NotOff(Settings.JsInsertSpaceAfterKeywordsInControlFlowStatements) ? " " : "";
      }
      if (pk == KindKeyword && p->Text == kFunctionKeyword) {
        return NotOff(Settings.JsInsertSpaceAfterFunctionKeywordForAnonymousFunctions) ? " " : "";
      }
      if (pk == KindIdentifier && IsKeyword(PrevToken(pi), kFunctionKeyword)) {
        return On(Settings.JsInsertSpaceBeforeFunctionParenthesis) ? " " : "";
      }
      if (pk == KindIdentifier && p->Text == kConstructorName) {
        return On(Settings.JsInsertSpaceAfterConstructor) ? " " : "";
      }
    }
    return t;
  }

  void PrintWhitespace(int64_t i, const JsToken& t) {
    // The handler before has already written the blank it wanted, or none, so the source's blank
    // is dropped.
    if (SkipSpace) {
      SkipSpace = false;
      return;
    }
    if (AtLineStart && PendingSep) {
      // The source indentation: FlushPending writes the line's own; one
      // before a block comment is kept for the comment printer.
      const JsToken* n = NextOnLine(i);
      if (n != nullptr && n->Kind == KindBlockComment) CommentIndent = t.Text;
      return;
    }
    if (PendingSep) {
      // After "{" the brace switch decides the blank. After "}" the blank
      // stands outside the braces and is the source's, so that "} catch"
      // and "} while" keep theirs.
      if (LastKind != KindCloseBrace) return;
      PendingSep = false;
    }
    Out.Write(NormalizeSpace(i, t.Text));
  }

  void PrintSemicolon(int64_t i) {
    // A ";" alone on the line after one of these keywords is drawn back onto the keyword's line.
    // The flags are cleared with it, or FlushPending would put indentation in the middle of that
    // line.
    if (AtLineStart && IsKeywordIn(PrevToken(i), {"break", "continue", "return"})) {
      if (OutEndsWith('\n')) TruncateOut(Out.Len() - 1);
      ClearFlags();
    }
    FlushPending();
    Out.WriteByte(';');
    AtLineStart = false;
    if (InForHeader) {
      const JsToken* n = NextOnLine(i);
      // No blank is added before the ")" that ends the header or at the end of a line. The
      // source's blank is skipped, since the switch has decided.
      if (n != nullptr && n->Kind != KindCloseParen) {
        RemoveTrailingBlanks();
        const auto& sw = Settings.JsInsertSpaceAfterSemicolonInForStatements;
        if (!(sw.has_value() && !*sw)) Out.WriteByte(' ');
        SkipSpace = true;
      }
    }
    // A ";" ends the nested bodies together, since one statement closes them all. Semicolons in a
    // "for" header stand deeper than BracelessDepth and leave the step of an enclosing "if" in
    // place.
    if (BracelessBodies > 0 && BracelessDepth >= BracketDepth) BracelessBodies = 0;
  }

  void PrintComma(int64_t i) {
    FlushPending();
    Out.WriteByte(',');
    ClearFlags();
    // The blank is added even if the source has none, as in "a,b"; at the end of a line it is left
    // out.
    if (NextOnLine(i) != nullptr) {
      const auto& sw = Settings.JsInsertSpaceAfterCommaDelimiter;
      if (!(sw.has_value() && !*sw)) Out.WriteByte(' ');
      SkipSpace = true;
    }
  }

  void PrintDot(int64_t i) {
    if (!AtLineStart) {
      // "1 .toString()" must keep its blank: "1." would be a number.
      std::string_view b = Out.Bytes();
      size_t n = b.size();
      while (n > 0 && IsBlank(b[n - 1])) --n;
      const JsToken* next = NextOnLine(i);
      // True only if there is a blank between the digit and the dot; with none, the cut below has
      // nothing to remove.
      const bool number_before = n < b.size() && n > 0 && IsDigit(b[n - 1]);
      const bool digit_after = next != nullptr && next->Kind == KindOther && !next->Text.empty() &&
                               IsDigit(next->Text[0]);
      if (!number_before || digit_after) TruncateOut(n);
    }
    FlushPending();
    Out.WriteByte('.');
    ClearFlags();
    if (NextOnLine(i) != nullptr) SkipSpace = true;
  }

  // --- operators, keywords and plain tokens -----------------------------
  bool IsExponentSign(std::string_view text, int64_t p, int64_t n) const {
    // Recognises the sign of a number like 1e+5 that arrives as separate tokens "1", "e", "+" and
    // "5". Treated as a binary operator, the sign would get blanks that break the number apart.
    if (text != "+" && text != "-") return false;
    const JsToken* tp = At(p);
    const JsToken* tn = At(n);
    if (tp == nullptr || tn == nullptr || (tp->Text != "e" && tp->Text != "E")) return false;
    const JsToken* before = PrevCode(p);
    if (before == nullptr || before->Text.empty() || !IsDigit(before->Text.back())) return false;
    return !tn->Text.empty() && (IsDigit(tn->Text[0]) || tn->Text[0] == '.');
  }

  // An operator is binary if the code before it can end a value and the code after it can start
  // one. In "(-b" the parenthesis ends no value, so the "-" stays a sign; comments on either side
  // are skipped.
  bool IsBinaryUse(int64_t i) const {
    if (i < 0 || i >= static_cast<int64_t>(tokens_.size())) return false;
    const int64_t p = look_.at[i].prev_code, n = look_.at[i].next_code;
    if (p < 0 || n < 0) return false;
    if (IsExponentSign(tokens_[i].Text, p, n)) return false;
    if (!EndsOperand(tokens_[p])) return false;
    return StartsOperand(tokens_[n]);
  }

  void PrintOperator(int64_t i, const JsToken& tok) {
    const std::string_view t = tok.Text;
    const bool binary = IsBinaryOperatorText(t) && IsBinaryUse(i);
    const bool spaced = NotOff(Settings.JsInsertSpaceBeforeAndAfterBinaryOperators);
    if (binary) {
      // Catches lines for which PrintNewline set no step, such as those in a header. With both
      // fields set, IndentLevel swaps the bracket steps for one continuation step, so they must be
      // set before the flush.
      if (AtLineStart && Continuation == 0 && BracketDepth > 0) {
        Continuation = 1;
        OperatorLed = true;
      }
      const bool starts_line = AtLineStart;
      FlushPending();
      // At the start of a line the blanks before the operator are its indentation and have to
      // stay.
      if (!starts_line) RemoveTrailingBlanks();
      const char c = OutLast();
      if (spaced && Out.Len() > 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        Out.WriteByte(' ');
      }
      Out.Write(t);
      ClearFlags();
      if (NextOnLine(i) != nullptr) {
        if (spaced) Out.WriteByte(' ');
        SkipSpace = true;
      }
      AfterOperator = true;
      return;
    }
    // The flag drops the blank behind "!", so "! a" becomes "!a".
    if (t == "!" && NextOnLine(i) != nullptr) SkipSpace = true;
    FlushPending();
    Out.Write(t);
    ClearFlags();
    // An operator not used as a binary one still marks the line as unfinished, which PrintNewline
    // reads if the line ends here.
    if (IsBinaryOperatorText(t)) AfterOperator = true;
  }

  void PrintKeyword(int64_t i, const JsToken& tok) {
    const std::string_view t = tok.Text;
    // Between two operands such a keyword gets one blank on either side whatever the binary
    // operator switch says, because letters would otherwise run into the operands.
    if (OneOf(t, kOperatorKeywords) && IsBinaryUse(i)) {
      const bool starts_line = AtLineStart;
      FlushPending();
      if (!starts_line) EnsureBlank();
      Out.Write(t);
      if (NextOnLine(i) != nullptr) {
        Out.WriteByte(' ');
        SkipSpace = true;
      }
      ClearFlags();
      AfterOperator = true;
      return;
    }
    const bool is_else = t == kElseKeyword;
    // Covers "}else", where the source has no blank. Clearing the flag keeps FlushPending from
    // adding a second one; with a blank in the source PrintWhitespace has already cleared it.
    if (is_else && !AtLineStart && PendingSep) {
      Out.WriteByte(' ');
      PendingSep = false;
    }
    if (IsCaseLabel(i)) {
      // Set before the flush below, so that IndentLevel answers with the label's position.
      // IsCaseLabel has made sure that a frame exists.
      SwitchFrames.back().InLabel = true;
      InCaseLabel = true;
      BreakLine();
      PendingSep = true;
    }
    FlushPending();
    Out.Write(t);
    AtLineStart = false;
    if (t == kSwitchKeyword) {
      // Level of the line the switch stands on, to which PrintOpenBrace adds the label step. For a
      // switch directly inside the body of one at level 0, block depth 1 and one switch step give
      // 2, and its labels go to 3.
      PendingSwitchIndent = BlockDepth + BaseIndent + RegionIndent + SwitchShare();
      if (ExprBraces <= 0) PendingSwitchIndent += BracketDepth;
    }
    if (t == kForKeyword) ForHeaderNext = true;
    if (is_else) {
      BracelessBodies = std::max<int64_t>(BracelessBodies - 1, 0);
      const JsToken* n = NextCode(i);
      if (n != nullptr && n->Kind != KindOpenBrace) {
        // In "else if" and the like the second keyword stays on the line and brings its own
        // header, so no step is added for the "else" itself.
        if (IsKeywordIn(n, {"do", "if", "for", "try", "while", "switch"})) {
          PendingSep = false;
        } else {
          BracelessBodies += 1;
          BracelessDepth = BracketDepth;
          BreakLine();
          PendingSep = true;
          // BreakLine has ended the line already, so the source's line feed behind "else" is
          // swallowed.
          if (Is(NextNonBlank(i), KindNewline)) SkipNewline = true;
        }
      }
    }
    if (OneOf(t, kHeaderKeywords)) {
      // HeaderDepth is the depth outside the header's parentheses, the value PrintCloseParen
      // compares with after lowering its counter.
      HeaderPending = 1;
      HeaderDepth = BracketDepth;
    }
    if (!is_else) PendingSep = false;
  }

  void PrintPlain(const JsToken& t) {
    FlushPending();
    Out.Write(t.Text);
    ClearFlags();
  }
};

}  // namespace

// Keeps at most `max` blank lines in a row, or the text as it is when `max` is negative. Marked
// lines are kept byte for byte and end a run even when they are blank. Their numbers must come in
// ascending order and are rewritten: with max = 1, "a", two blank lines and a marked "b" turn mark
// 3 into 2.
std::string CollapseBlankLines(std::string_view text, int64_t max,
                               std::vector<int64_t>* verbatim_lines) {
  // With nothing to collapse the numbers need no shifting; only marks outside the text are
  // removed.
  if (max < 0 || text.empty() || text.find('\n') == std::string_view::npos) {
    if (verbatim_lines != nullptr) {
      // Marks past the text's last line (its trailing line feeds gone) go.
      const int64_t lines = std::count(text.begin(), text.end(), '\n') + 1;
      std::erase_if(*verbatim_lines, [&](int64_t l) { return l < 0 || l >= lines; });
    }
    return std::string(text);
  }
  std::vector<int64_t> kept_marks;
  const std::vector<int64_t>* marks = verbatim_lines;
  size_t mark = 0;
  std::string out;
  out.reserve(text.size());
  // Lines that stay as they are go over in runs: only an emptied or dropped
  // line ends a run.
  size_t copied = 0;
  auto copy_to = [&](size_t p) {
    out.append(text.substr(copied, p - copied));
    copied = p;
  };
  int64_t c = 0, line = 0, out_line = 0;
  bool dropped_last = false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view l = text.substr(start, end - start);
    while (marks != nullptr && mark < marks->size() && (*marks)[mark] < line) ++mark;
    // Marks are walked alongside the lines, which is why an unsorted list would lose some of them.
    const bool frozen = marks != nullptr && mark < marks->size() && (*marks)[mark] == line;
    bool blank = true;
    for (char ch : l) {
      if (ch != ' ' && ch != '\t' && ch != '\r') {
        blank = false;
        break;
      }
    }
    dropped_last = false;
    if (frozen) {
      kept_marks.push_back(out_line);
      c = 0;
      ++out_line;
    } else if (!blank) {
      c = 0;
      ++out_line;
    } else if (c < max) {
      ++c;
      ++out_line;
      // A line of blanks only becomes empty.
      if (!l.empty()) {
        copy_to(start);
        // Skips the blanks but not the line feed behind them, so the line stays as an empty one.
        copied = end;
      }
    } else {
      // Dropped with its line feed.
      copy_to(start);
      copied = end < text.size() ? end + 1 : end;
      dropped_last = end >= text.size();
    }
    if (end >= text.size()) break;
    start = end + 1;
    ++line;
  }
  copy_to(text.size());
  // A dropped last line leaves the line feed before it.
  if (dropped_last && !out.empty() && out.back() == '\n') out.pop_back();
  if (verbatim_lines != nullptr) *verbatim_lines = std::move(kept_marks);
  return out;
}

// Prints into a leased buffer, drops the trailing line feeds and collapses blank lines. The result
// owns its text, because the views used on the way point into the buffer.
JsPrintedScript PrintJsTokensMarked(std::span<const JsToken> tokens, int64_t base_indent,
                                    std::string_view indent_unit, const FormatSettings& settings) {
  BufferPool::Lease out = FormatterBufferPool().Take();
  // Beyond 32-bit indexes (a script of gigabytes) nothing is re-laid out.
  if (tokens.size() >= static_cast<size_t>(INT32_MAX)) {
    std::string text;
    // An island keeps its code in RegionText, so the plain concatenation has to pick the right
    // field for each token.
    for (const JsToken& t : tokens) text += t.Kind == KindRegion ? t.RegionText() : t.Text;
    return JsPrintedScript{std::move(text), {}};
  }
  // Kept per thread so that its memory serves later scripts. The printer holds a reference to it,
  // so it must not be rebuilt before printing is done.
  thread_local LookTables look;
  look.Build(tokens);
  JsPrinter printer(*out, settings, base_indent, indent_unit, tokens, look);
  printer.PrintTokens();
  look.Trim();
  std::string_view text = out->Bytes();
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  JsPrintedScript result;
  // Has to come before the collapsing: the offsets refer to the text as printed, and
  // CollapseBlankLines then renumbers the lines made from them.
  result.verbatim_lines = printer.VerbatimLines(text);
  result.text = CollapseBlankLines(text, 1, &result.verbatim_lines);
  // A last line of blanks only has become empty: the text still ends
  // without a line feed.
  if (!result.text.empty() && result.text.back() == '\n') {
    while (!result.text.empty() && result.text.back() == '\n') result.text.pop_back();
    // Removing line feeds shortens the text, so marks past its new last line are removed as well.
    const int64_t lines = std::count(result.text.begin(), result.text.end(), '\n') + 1;
    std::erase_if(result.verbatim_lines, [&](int64_t l) { return l >= lines; });
  }
  return result;
}

// For callers that need the text alone; the line marks are worked out all the same and then
// dropped.
std::string PrintJsTokens(std::span<const JsToken> tokens, int64_t base_indent,
                          std::string_view indent_unit, const FormatSettings& settings) {
  return PrintJsTokensMarked(tokens, base_indent, indent_unit, settings).text;
}

}  // namespace phpq::format::js
