/*
 * Checks a template in two separate scans of its text and returns the findings of the first
 * followed by those of the second. Both scans jump from opener to closer, skip comments, and stop
 * at an opener whose closer is missing. The tag scan keeps a stack of open blocks and flags for
 * what came earlier, so its findings depend on tag order. The expression scan keeps a stack of
 * scopes and, within one tag or print, the inline-function parameters in force. Words are lowered
 * into a shared buffer, so a lowered name that must outlive the next lowering is copied or taken
 * from the catalogue.
 */
#include "templates/diagnostics.h"

#include <cstring>
#include <unordered_map>

#include "base/utf8.h"
#include "templates/catalogue.h"
#include "templates/line_cursor.h"
#include "templates/name_set.h"
#include "templates/scanner.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

// E codes are reported with severity 1 and W codes with severity 2. They are views of string
// literals because a diagnostic keeps its code as a view and outlives the checker.
constexpr std::string_view kE001 = "E001";
constexpr std::string_view kE002 = "E002";
constexpr std::string_view kE003 = "E003";
constexpr std::string_view kE004 = "E004";
constexpr std::string_view kE005 = "E005";
constexpr std::string_view kE006 = "E006";
constexpr std::string_view kE008 = "E008";
constexpr std::string_view kW001 = "W001";
constexpr std::string_view kW002 = "W002";
constexpr std::string_view kW003 = "W003";
constexpr std::string_view kW004 = "W004";

TemplateDiagnostic MakeDiagnostic(std::string_view code, int severity, LineColumn start,
                                  LineColumn end, std::string message) {
  TemplateDiagnostic d;
  d.StartLine = start.line;
  d.StartCharacter = start.character;
  d.EndLine = end.line;
  d.EndCharacter = end.character;
  d.Severity = severity;
  d.Source = kDiagnosticSource;
  d.Code = code;
  d.Message = std::move(message);
  return d;
}

// Sums the sizes first so that the appends need no further allocation.
std::string Concat(std::initializer_list<std::string_view> parts) {
  size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The next opener of a tag, print or comment at or after i: the offset of
// its "{" and the opener's second byte, or npos.
size_t NextOpener(std::string_view text, size_t i, char* kind) {
  const char* data = text.data();
  while (i + 1 < text.size()) {
    // The search leaves out the last byte, so text[at + 1] below is always in range; a "{" that
    // ends the text opens nothing.
    const void* hit = std::memchr(data + i, '{', text.size() - 1 - i);
    if (hit == nullptr) return std::string_view::npos;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    const char next = text[at + 1];
    if (next == '%' || next == '{' || next == '#') {
      *kind = next;
      return at;
    }
    // Steps past one byte only: in "{ {%" the brace at 0 fails and the search goes on at 1 to find
    // the tag at 2.
    i = at + 1;
  }
  return std::string_view::npos;
}

struct BlockStackEntry {
  std::string_view Name;  // lower case, a catalogue opener
  LineColumn At;          // of the "{%"
};

// Tag looks up its lowered word here, so a registered directive matches in whatever case either
// side is written.
NameSet LowerSet(const std::vector<std::string>& names) {
  NameSet set;
  std::string buf;
  for (const std::string& n : names) set.emplace(types::LowerView(n, buf));
  return set;
}

// Case is kept: a filter registered as "Money" does not cover a use written "money".
NameSet ExactSet(const std::vector<std::string>& names) {
  return NameSet(names.begin(), names.end());
}

// The tag-structure pass.
class TagChecker {
 public:
  TagChecker(std::string_view text, const NameSet& block_names)
      : text_(text), block_names_(block_names), cursor_(text) {}

  std::vector<TemplateDiagnostic> Run() {
    size_t i = 0;
    while (i < text_.size()) {
      char kind = 0;
      const size_t at = NextOpener(text_, i, &kind);
      // Runs before the break, so the text after the last tag, print or comment is checked as
      // well.
      Stray(i, at == std::string_view::npos ? text_.size() : at);
      if (at == std::string_view::npos) break;
      const std::string_view closer =
          kind == '%' ? kTagCloser : (kind == '{' ? kPrintCloser : kCommentCloser);
      const int64_t close = IndexFrom(text_, static_cast<int64_t>(at + 2), closer);
      // The rest of the text goes unread, but blocks already on the stack are still reported
      // below.
      if (close < 0) break;
      if (kind == '%') {
        Tag(at, static_cast<size_t>(close));
      } else if (kind == '{') {
        Print(at);
      }
      // Closers are two bytes long. A comment reaches this point without changing any state, so it
      // may stand before an extends tag.
      i = static_cast<size_t>(close) + 2;
    }
    for (const BlockStackEntry& e : stack_) {
      const std::string_view end_word = EndWordOf(e.Name);
      // The end is computed from the name, not located in the text: 4 stands for the "{%" and a
      // blank on each side of the name, so "if" at character 0 ends at 2 + 4 = 6.
      const LineColumn end{e.At.line, e.At.character + base::Utf16Length(e.Name) + 4};
      out_.push_back(MakeDiagnostic(
          kE004, 1, e.At, end,
          Concat({kUnclosedPrefix, e.Name, kUnclosedNeeds, end_word, kTagQuoteClose})));
    }
    return std::move(out_);
  }

 private:
  // Counts entries at any depth, so an "if" opened within a block still counts as inside it.
  bool InsideBlock() const { return block_entries_ > 0; }

  // Text between tags, [from, to): blanks pass; the first other byte is stray
  // text, and so is a "{" that opens nothing.
  void Stray(size_t from, size_t to) {
    for (size_t j = from; j < to; ++j) {
      const char c = text_[j];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      // Only a template that has already met its extends tag drops outside text. One report covers
      // further text until a print clears the flag.
      if (extends_seen_ && !InsideBlock() && !stray_reported_) {
        size_t len = 1;
        (void)base::DecodeRune(text_.substr(j), &len);
        const LineColumn start = cursor_.Locate(static_cast<int64_t>(j));
        const LineColumn end{start.line, start.character + base::Utf16Length(text_.substr(j, len))};
        out_.push_back(
            MakeDiagnostic(kW004, 2, start, end, std::string(kContentOutsideBlocksMessage)));
        stray_reported_ = true;
      }
      // Set even when nothing is reported, because text before an extends tag is what makes that
      // tag misplaced.
      content_seen_ = true;
      return;  // nothing further in this stretch can change the outcome
    }
  }

  // Each print outside a block is reported, unlike text, and only its opening marker is marked.
  // Clearing stray_reported_ lets text after the print be reported anew.
  void Print(size_t at) {
    if (extends_seen_ && !InsideBlock()) {
      const LineColumn start = cursor_.Locate(static_cast<int64_t>(at));
      const LineColumn end{start.line, start.character + static_cast<int32_t>(kPrintMarker.size())};
      out_.push_back(
          MakeDiagnostic(kW004, 2, start, end, std::string(kContentOutsideBlocksMessage)));
    }
    stray_reported_ = false;
    content_seen_ = true;
  }

  void Tag(size_t at, size_t close) {
    const std::string_view body = base::TrimSpace(text_.substr(at + 2, close - at - 2));
    const std::string_view word = FirstWord(body);
    // A tag with nothing in it changes no state, so an extends tag may still follow it.
    if (word.empty()) return;
    const std::string_view lw = types::LowerView(word, lower_buf_);
    // The pointer difference is an offset only because word is a view into text_; a copy of the
    // word would break it.
    const int64_t word_end = (word.data() - text_.data()) + static_cast<int64_t>(word.size());
    // The tag's range: from its "{%" to the end of its directive word.
    auto report = [&](std::string_view code, std::string message) {
      const LineColumn start = cursor_.Locate(static_cast<int64_t>(at));
      const LineColumn end = cursor_.Locate(word_end);
      out_.push_back(MakeDiagnostic(code, 1, start, end, std::move(message)));
    };
    // Words starting with "@" are not looked up as directives. Only the parent call is checked,
    // and being outside a block is reported ahead of the lack of an extends tag, so it gets one
    // report at most.
    if (word.front() == '@') {
      if (lw == kParentCallWord) {
        if (!InsideBlock()) {
          report(kE008, std::string(kParentOutsideBlockMessage));
        } else if (!extends_seen_) {
          report(kE008, std::string(kParentWithoutExtendsMessage));
        }
      }
      content_seen_ = true;
      return;
    }
    // A second extends is reported as a duplicate even when content also came before it. The flag
    // is set for a misplaced one too, so the rules for child templates apply from there on.
    if (lw == kExtendsWord) {
      if (extends_seen_) {
        report(kE005, std::string(kMultipleExtendsMessage));
      } else if (content_seen_) {
        report(kE006, std::string(kExtendsFirstMessage));
      }
      extends_seen_ = true;
    }
    // Must follow the extends test, or every extends tag would count itself as earlier content.
    // Other tags count as content, a "set" included.
    content_seen_ = true;
    if (IsEndWord(lw)) {
      if (stack_.empty()) {
        report(kE001, Concat({kUnexpectedPrefix, word, kTagQuoteClose}));
        return;
      }
      const BlockStackEntry top = stack_.back();
      // The top entry is popped even when the end word does not fit it. With "if" then "for" open,
      // the end word of "if" removes "for" and is reported as a mismatch, and "if" stays open.
      stack_.pop_back();
      if (top.Name == kBlockWord) --block_entries_;
      const std::string_view expected = EndWordOf(top.Name);
      if (lw != expected) {
        report(kE002, Concat({kMismatchedPrefix, word, kMismatchedCloses, top.Name,
                              kMismatchedExpected, expected, kTagQuoteClose}));
      }
      return;
    }
    if (!EndWordOf(lw).empty()) {
      // The catalogue's own spelling outlives the lowering buffer.
      const std::string_view name = CatalogueName(lw);
      stack_.push_back({name, cursor_.Locate(static_cast<int64_t>(at))});
      if (name == kBlockWord) ++block_entries_;
      return;
    }
    // Reached only by words that neither open nor close a catalogue block. A registered directive
    // is accepted here but pushes no entry, so no end word is expected for it.
    if (!IsDirectiveOpener(lw) && block_names_.find(lw) == block_names_.end()) {
      report(kE003, Concat({kUnknownDirectivePrefix, word, kTagQuoteClose}));
    }
  }

  static std::string_view CatalogueName(std::string_view lw) {
    for (const BlockRule& rule : BuiltinBlocks()) {
      if (rule.Keyword == lw) return rule.Keyword;
    }
    return {};
  }

  std::string_view text_;
  const NameSet& block_names_;
  LineCursor cursor_;
  std::vector<TemplateDiagnostic> out_;
  std::vector<BlockStackEntry> stack_;
  int block_entries_ = 0;  // entries named "block" on the stack
  bool extends_seen_ = false;
  bool content_seen_ = false;
  bool stray_reported_ = false;
  std::string lower_buf_;
};

struct Switches {
  bool variables = true;
  bool filters = true;
  bool functions = true;
};

// Settles the optional switches once, with an absent one on, so the scan tests plain booleans.
Switches SwitchesOf(const TemplateChecks& checks) {
  return {checks.variables.value_or(true), checks.filters.value_or(true),
          checks.functions.value_or(true)};
}

// Expects a lower-case word. Directives not listed may still open a scope or declare names, as
// "macro" does; only their arguments go unchecked.
bool IsCheckedDirective(std::string_view word) {
  static constexpr std::string_view kChecked[] = {"do",   "if",    "for",    "set",    "elif",
                                                  "with", "while", "elseif", "foreach"};
  for (std::string_view w : kChecked) {
    if (w == word) return true;
  }
  return false;
}

// The expression pass: a stack of scopes over the tags in order.
class ExpressionChecker {
 public:
  ExpressionChecker(std::string_view text, const KnownNames& names, Switches switches)
      : text_(text),
        filters_(ExactSet(names.filters)),
        functions_(ExactSet(names.functions)),
        switches_(switches),
        cursor_(text) {
    std::string buf;
    // Variable names are kept in lower case and every lookup lowers its side too, so variables
    // match in any case, unlike filters and functions.
    for (const std::string& v : names.variables) base_.emplace(types::LowerView(v, buf));
    base_.emplace(kContentVariable);
    // The bottom frame holds names declared outside all blocks and is never popped, so
    // frames_.back() is always valid.
    frames_.emplace_back();
  }

  std::vector<TemplateDiagnostic> Run() {
    size_t i = 0;
    while (i < text_.size()) {
      char kind = 0;
      const size_t at = NextOpener(text_, i, &kind);
      if (at == std::string_view::npos) break;
      const std::string_view closer =
          kind == '%' ? kTagCloser : (kind == '{' ? kPrintCloser : kCommentCloser);
      const int64_t close = IndexFrom(text_, static_cast<int64_t>(at + 2), closer);
      if (close < 0) break;
      const size_t inner_at = at + 2;
      const std::string_view inner = text_.substr(inner_at, static_cast<size_t>(close) - inner_at);
      if (kind == '%') {
        Tag(inner, inner_at);
      } else if (kind == '{') {
        CheckExpression(inner, inner_at);
      }
      i = static_cast<size_t>(close) + 2;
    }
    return std::move(out_);
  }

 private:
  struct Frame {
    std::string name;
    NameSet vars;
  };

  void Tag(std::string_view inner, size_t inner_at) {
    const std::string_view body = base::TrimSpace(inner);
    const std::string_view first = FirstWord(body);
    // Copied because CheckExpression and AddName reuse lower_buf_ before word is last read.
    const std::string word(types::LowerView(first, lower_buf_));
    const std::string_view args = base::TrimSpace(body.substr(first.size()));
    if (IsCheckedDirective(word)) {
      // The untrimmed inner text is used so that a token's start plus checked_at gives its offset
      // in the template.
      std::string_view checked = inner;
      size_t checked_at = inner_at;
      if (word == "set" || word == "with") {
        // The name being assigned is not a use, so only the right side is checked. In "{% set
        // total = price %}" at offset 0, inner_at is 2 and the sign is at 11 of inner, so checking
        // starts at 2 + 11 + 1 = 14.
        const int64_t sign = FindAssignmentSign(inner);
        if (sign >= 0) {
          checked = inner.substr(static_cast<size_t>(sign) + 1);
          checked_at = inner_at + static_cast<size_t>(sign) + 1;
        }
      } else if (word == "for" || word == "foreach") {
        // The names before the loop keyword are being declared, so checking starts after it;
        // without the keyword the whole text is checked.
        const int64_t kw = IndexWholeWord(inner, kLoopKeyword);
        if (kw >= 0) {
          const size_t skip = static_cast<size_t>(kw) + kLoopKeyword.size();
          checked = inner.substr(skip);
          checked_at = inner_at + skip;
        }
      }
      // Comes before this tag's names are added, so "set x = x + 1" reports x unless it was
      // visible earlier, and a loop's own variables are unknown in the value it runs over.
      CheckExpression(checked, checked_at);
    }
    if (!EndWordOf(word).empty()) {
      // The frame is pushed first so that the names the opener declares go into it and end with
      // the block. A tag without an end word adds to the current frame.
      frames_.push_back({word, {}});
      AddDefinedNames(word, args);
    } else if (IsEndWord(word)) {
      // Any end word closes the top frame, whichever block opened it, since mismatches belong to
      // the tag scan. Surplus end words leave the bottom frame alone.
      if (frames_.size() > 1) {
        // Undoes one count for each name of the frame. A name declared in two nested frames has
        // count 2, drops to 1 here and stays visible.
        for (const std::string& v : frames_.back().vars) {
          auto it = counts_.find(v);
          if (it != counts_.end() && --it->second == 0) counts_.erase(it);
        }
        frames_.pop_back();
      }
    } else {
      AddDefinedNames(word, args);
    }
  }

  void AddDefinedNames(std::string_view word, std::string_view args) {
    if (word == "set" || word == "with") {
      AddName(LeadingVariableName(args));
    } else if (word == "for" || word == "foreach") {
      for (std::string_view n : LoopVariableNames(args)) AddName(n);
      AddName(kLoopVariable);
    } else if (word == "macro") {
      for (std::string_view n : MacroParameterNames(args)) AddName(n);
    }
  }

  void AddName(std::string_view name) {
    if (name.empty()) return;
    std::string lower(types::LowerView(name, lower_buf_));
    // Counts a name once per frame: declaring it again in the same frame fails to insert and
    // leaves the count, which must match the single decrement when the frame is popped.
    if (frames_.back().vars.insert(lower).second) ++counts_[std::move(lower)];
  }

  bool Visible(std::string_view lower) const {
    return base_.find(lower) != base_.end() || counts_.find(lower) != counts_.end() ||
           lambda_.find(lower) != lambda_.end();
  }

  // Takes a byte offset in the whole template. The end is the start plus the name's UTF-16 length,
  // so the name must lie on one line.
  void Report(std::string_view code, int64_t start, std::string_view name, std::string message) {
    const LineColumn from = cursor_.Locate(start);
    const LineColumn to{from.line, from.character + base::Utf16Length(name)};
    out_.push_back(MakeDiagnostic(code, 2, from, to, std::move(message)));
  }

  // The bare parameters before the arrow at tokens_[arrow]: "u =>" or
  // "a, b =>"; a parenthesised list is not read.
  void ParametersBeforeArrow(size_t arrow, std::vector<std::string>* names) {
    // Walks backwards, expecting a name and a comma in turn. For "a, b =>" it takes b, the comma,
    // then a; a reserved word, a bracket or two names in a row end the walk.
    bool want_name = true;
    for (size_t k = arrow; k-- > 0;) {
      const TemplateToken& t = tokens_[k];
      if (t.Kind == TemplateTokenKind::kSpace) continue;
      if (want_name && t.Kind == TemplateTokenKind::kIdentifier && IsPlainIdentifier(t.Text)) {
        names->emplace_back(types::LowerView(t.Text, lower_buf_));
      } else if (!want_name && t.Kind == TemplateTokenKind::kPunctuation && t.Text == ",") {
      } else {
        break;
      }
      want_name = !want_name;
    }
  }

  // Works in two passes over the tokens: the first files parameters by bracket depth, the second
  // checks names. Parameters stand before their arrow, so they must be known before the names are
  // read.
  void CheckExpression(std::string_view expr, size_t expr_at) {
    ScanTemplateExpression(expr, &tokens_);
    // Inline-function parameters, filed under the bracket depth of their
    // arrow.
    lambda_.clear();
    filed_.clear();
    int depth = 0;
    for (size_t k = 0; k < tokens_.size(); ++k) {
      const TemplateToken& t = tokens_[k];
      if (t.Kind == TemplateTokenKind::kPunctuation) {
        if (t.Text == "(" || t.Text == "[") {
          ++depth;
        } else if ((t.Text == ")" || t.Text == "]") && depth > 0) {
          --depth;
        }
      } else if (t.Kind == TemplateTokenKind::kOperator && t.Text == kArrowOperator) {
        // In "items | map(u => u.name)" the bracket raises the depth to 1 and u is filed under 1;
        // the second pass then makes u visible from "(" to ")".
        ParametersBeforeArrow(k, &filed_[depth]);
      }
    }
    auto join = [&](int d) {
      auto it = filed_.find(d);
      if (it == filed_.end()) return;
      for (const std::string& n : it->second) lambda_.insert(n);
    };
    auto leave = [&](int d) {
      auto it = filed_.find(d);
      if (it == filed_.end()) return;
      for (const std::string& n : it->second) lambda_.erase(n);
    };
    // Parameters outside all brackets have no opening bracket to bring them in.
    join(0);
    depth = 0;
    bool piped = false;
    for (size_t k = 0; k < tokens_.size(); ++k) {
      const TemplateToken& t = tokens_[k];
      switch (t.Kind) {
        case TemplateTokenKind::kSpace:
          // Skips the reset at the end of the loop, so a filter name may be separated from its
          // pipe by blanks. Any other token after the pipe clears piped.
          continue;
        case TemplateTokenKind::kOperator:
          if (t.Text == kPipeOperator || t.Text == kBarOperator) {
            piped = true;
            continue;
          }
          break;
        case TemplateTokenKind::kIdentifier:
        case TemplateTokenKind::kReservedWord:
          CheckName(k, expr_at, piped);
          break;
        case TemplateTokenKind::kPath:
          if (switches_.variables) {
            // Only the part before the first "." or "->" names a variable: "order->total" is cut
            // at 5 and "order" is looked up. A "-" without ">" does not cut.
            size_t cut = t.Text.size();
            for (size_t j = 0; j < t.Text.size(); ++j) {
              if (t.Text[j] == '.' ||
                  (t.Text[j] == '-' && j + 1 < t.Text.size() && t.Text[j + 1] == '>')) {
                cut = j;
                break;
              }
            }
            const std::string_view base = t.Text.substr(0, cut);
            const std::string_view lower = types::LowerView(base, lower_buf_);
            if (!Visible(lower)) {
              Report(kW003, static_cast<int64_t>(expr_at) + t.Start, base,
                     Concat({kUndefinedVariablePrefix, base, kUndefinedVariableSuffix}));
            }
          }
          break;
        case TemplateTokenKind::kPunctuation:
          if (t.Text == "(" || t.Text == "[") {
            ++depth;
            join(depth);
          } else if (t.Text == ")" || t.Text == "]") {
            // Must come before the decrement, because the names were filed under the depth inside
            // the bracket.
            leave(depth);
            if (depth > 0) --depth;
          }
          break;
        default:
          break;
      }
      piped = false;
    }
  }

  void CheckName(size_t k, size_t expr_at, bool piped) {
    const TemplateToken& t = tokens_[k];
    // This view into lower_buf_ is read again at the end, so nothing in between may lower another
    // name into that buffer.
    const std::string_view lower = types::LowerView(t.Text, lower_buf_);
    if (IsReservedWord(lower)) return;
    const int64_t start = static_cast<int64_t>(expr_at) + t.Start;
    // A name after a pipe is settled here, so a filter with arguments is not also checked as a
    // function.
    if (piped && switches_.filters) {
      if (!IsBuiltinFilter(t.Text) && filters_.find(t.Text) == filters_.end()) {
        Report(kW001, start, t.Text, Concat({kUnknownFilterPrefix, t.Text, kUnknownFilterSuffix}));
      }
      return;
    }
    if (switches_.functions) {
      // Blanks between a name and its "(" do not stop it from being a call.
      size_t next = k + 1;
      while (next < tokens_.size() && tokens_[next].Kind == TemplateTokenKind::kSpace) ++next;
      if (next < tokens_.size() && tokens_[next].Kind == TemplateTokenKind::kPunctuation &&
          tokens_[next].Text == "(") {
        if (!IsBuiltinFunction(t.Text) && functions_.find(t.Text) == functions_.end()) {
          Report(kW002, start, t.Text,
                 Concat({kUnknownFunctionPrefix, t.Text, kUnknownFunctionSuffix}));
        }
        return;
      }
    }
    if (switches_.variables && !Visible(lower)) {
      Report(kW003, start, t.Text,
             Concat({kUndefinedVariablePrefix, t.Text, kUndefinedVariableSuffix}));
    }
  }

  std::string_view text_;
  NameSet base_;
  NameSet filters_;
  NameSet functions_;
  Switches switches_;
  LineCursor cursor_;
  std::vector<Frame> frames_;
  // How many frames hold each name, so a lookup does not walk the frames.
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> counts_;
  NameSet lambda_;
  std::unordered_map<int, std::vector<std::string>> filed_;
  std::vector<TemplateToken> tokens_;
  std::vector<TemplateDiagnostic> out_;
  std::string lower_buf_;
};

}  // namespace

std::vector<TemplateDiagnostic> CheckTemplateTags(std::string_view text,
                                                  const std::vector<std::string>& block_names) {
  // The checker keeps a reference to this set, so it must live until Run returns.
  const NameSet blocks = LowerSet(block_names);
  return TagChecker(text, blocks).Run();
}

std::vector<TemplateDiagnostic> CheckTemplateExpressions(std::string_view text,
                                                         const KnownNames& names,
                                                         const TemplateChecks& checks) {
  return ExpressionChecker(text, names, SwitchesOf(checks)).Run();
}

std::vector<TemplateDiagnostic> DiagnoseTemplate(std::string_view text, const KnownNames& names,
                                                 const TemplateChecks& checks) {
  // The two lists are joined, not sorted by position: an expression finding near the top comes
  // after every tag finding.
  std::vector<TemplateDiagnostic> out = CheckTemplateTags(text, names.blocks);
  std::vector<TemplateDiagnostic> more = CheckTemplateExpressions(text, names, checks);
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return out;
}

// For "ok = a == b" it returns 3, the first "=". Unmatched closing brackets do not take the depth
// below zero, so a later sign at the outer level is still found.
int64_t FindAssignmentSign(std::string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) --depth;
      continue;
    }
    if (c != '=' || depth != 0) continue;
    const bool next_eq = i + 1 < text.size() && text[i + 1] == '=';
    // An "=" after one of these bytes is part of an operator such as "<=" or "+=". strchr also
    // matches the terminating zero, hence the separate test for a zero byte. Skipping a following
    // "=" handles "!==".
    if (i > 0 && std::strchr("=<>!%*+-/", text[i - 1]) != nullptr && text[i - 1] != '\0') {
      if (next_eq) ++i;
      continue;
    }
    // Skips the second "=" of "=="; a third one, as in "===", is then caught by the test on the
    // previous byte.
    if (next_eq) {
      ++i;
      continue;
    }
    return static_cast<int64_t>(i);
  }
  return -1;
}

bool IsPlainIdentifier(std::string_view text) {
  if (text.empty() || !IsNameStart(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!IsNameChar(c)) return false;
  }
  std::string buf;
  return !IsReservedWord(types::LowerView(text, buf));
}

}  // namespace phpq::templates
