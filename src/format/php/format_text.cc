/*
 * Runs one string through ordered stages, with a FormatState carrying the host buffer, the code
 * buffer and their regions from printing to joining. Line breaks are normalised first and the
 * configured ending is applied last, because ApplyLineEndings splits at "\n" alone. The tree is
 * read only inside the parse callback, and what it yields leaves through the result and the
 * state's buffers. Syntax errors end the run before the buffers are joined, and a stop request is
 * noticed between stages. The range variant formats the whole document as well and narrows down
 * only when it computes the edits.
 */
#include "format/php/format_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ast/nodes.h"
#include "base/depth_guard.h"
#include "base/text.h"
#include "format/php/final_pass.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"
#include "format/php/statement_list.h"
#include "format/postpass/post_pass.h"
#include "format/postpass/postpass_texts.h"
#include "format/textbuf/pools.h"
#include "format/tplblocks/template_blocks.h"
#include "lexer/lexer.h"
#include "parsecache/parse_source.h"

namespace phpq::format::php {
namespace {

// Braced blocks nest no deeper than this in the code test; deeper counts as
// code.
constexpr int kMaxBlockNesting = 256;

// The elements whose content is kept as written when the HTML formatter is
// off (with it on, the re-emission records them).
constexpr std::array<std::string_view, 2> kLiteralElements = {"pre", "textarea"};

// A null token means the caller cannot cancel, so the answer is then false.
bool Stopped(const std::stop_token* stop) { return stop != nullptr && stop->stop_requested(); }

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A null statement counts as code, like nesting that is too deep. The counter is passed by
// reference so that nested calls share it, and a namespace takes up a level just as a braced block
// does.
bool HoldsCode(const ast::NodeList& statements, int& depth) {
  base::DepthGuard guard(depth, kMaxBlockNesting);
  if (guard.TooDeep()) return true;
  for (const ast::Node* s : statements) {
    if (s == nullptr) return true;
    if (ast::As<ast::StmtInlineHtml>(s) != nullptr || ast::As<ast::StmtNop>(s) != nullptr) {
      continue;
    }
    if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      if (HoldsCode(ns->Statements, depth)) return true;
      continue;
    }
    if (const auto* block = ast::As<ast::StmtStmtList>(s)) {
      if (HoldsCode(block->Statements, depth)) return true;
      continue;
    }
    return true;
  }
  return false;
}

// The content of each <pre> and <textarea> element of the joined text, as
// literal spans the post-pass leaves alone.
void AddLiteralElementSpans(std::string_view text, FormatRegionList* spans) {
  if (spans == nullptr || text.find('<') == std::string_view::npos) return;
  // Offsets found in the lowered copy are stored as offsets into the text itself, which relies on
  // lowering keeping the byte length.
  const std::string lowered = base::AsciiLowerText(text);
  for (std::string_view name : kLiteralElements) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name);
    size_t from = 0;
    while (true) {
      const size_t at = lowered.find(open, from);
      if (at == std::string::npos) break;
      const size_t after = at + open.size();
      // The name must end here: "<prefix>" also starts with "<pre", but its next byte is "f", so
      // the search goes on behind it.
      if (after < lowered.size() && lowered[after] != '>' && !base::IsAsciiSpace(lowered[after])) {
        from = after;
        continue;
      }
      const size_t gt = lowered.find('>', after);
      if (gt == std::string::npos) break;
      // An element that is never closed keeps everything up to the end of the text. For
      // "<pre>a</pre>" gt is 4 and end is 6, which gives the span 5 to 6.
      const size_t end = lowered.find(close, gt + 1);
      const size_t stop = end == std::string::npos ? lowered.size() : end;
      if (stop > gt + 1) {
        // Spans are added per element name, so those of textarea follow those of pre and the list
        // is not in text order.
        spans->regions.push_back(
            {std::string(kLiteralKind), static_cast<int64_t>(gt + 1), static_cast<int64_t>(stop)});
      }
      from = stop;
    }
  }
}

}  // namespace

bool HasCodeStatements(const ast::NodeList& statements) {
  int depth = 0;
  return HoldsCode(statements, depth);
}

// Copies the stretches between CRs and writes one "\n" for each break: "a\r\nb\rc" becomes
// "a\nb\nc", and "\r\r\n" becomes two breaks.
std::string NormalizeLineBreaks(std::string_view text) {
  size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (cr != std::string_view::npos) {
    out.append(text, from, cr - from);
    out += '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
    cr = text.find('\r', from);
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

std::string ExpandShortOpenTags(std::string_view text, int version) {
  if (text.find("<?") == std::string_view::npos) return std::string(text);
  // Only a "<?" the lexer takes as an open tag (from markup) is one; the
  // same bytes in a string, a comment or a heredoc are text.
  std::vector<int64_t> opens;
  {
    thread_local lexer::Lexer lx;
    // Lexer errors are dropped here; FormatText reports the errors of the later parse.
    lx.Reset(text, version, false, true, [](const lexer::ParseError&) {});
    for (;;) {
      const lexer::Token* t = lx.Lex();
      // Open tags arrive as free-floating tokens attached to the token after them. They are read
      // before the test for the end token, since a tag may hang on that one.
      for (const lexer::Token* f : t->FreeFloating) {
        if (f != nullptr && f->ID == lexer::T_OPEN_TAG) opens.push_back(f->Pos.StartPos);
      }
      if (t->ID == 0) break;
    }
    lx.Reset({}, version, false, false, {});  // no view of the text stays behind
  }
  std::string out;
  // A bare "<?" grows by at most four bytes: "php" and a blank.
  out.reserve(text.size() + 4 * opens.size());
  size_t copied = 0;
  const size_t n = text.size();
  for (const int64_t open : opens) {
    const size_t at = static_cast<size_t>(open);
    // A position that overlaps copied text or does not hold "<?" is passed over; its bytes go out
    // with the next copied stretch.
    if (at < copied || at + 2 > n || text.substr(at, 2) != "<?") continue;
    out.append(text, copied, at - copied);
    const size_t after = at + 2;
    const std::string_view word = kLongTagWord;
    if (after < n && text[after] == '=') {
      out += "<?";
    } else if (n - after >= word.size() &&
               base::EqualsAsciiFold(text.substr(after, word.size()), word) &&
               (after + word.size() == n || !IsWordByte(text[after + word.size()]))) {
      out += "<?";
    } else {
      // In "<?echo 1;" the bytes after the tag are neither "=" nor the long tag's word, so the
      // output is "<?php echo 1;". "<?phpx" also ends up here, because "x" is a word byte and
      // continues the name.
      out += kLongTag;
      if (after < n && text[after] != ' ' && text[after] != '\t' && text[after] != '\n' &&
          text[after] != '\r') {
        out += ' ';
      }
    }
    // Only "<?" counts as consumed, so a following "=" or "php" is copied from the source in its
    // own spelling.
    copied = after;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

// Each line is written with a separator, the last one too, so "a\nb" and "a\nb\n" both give
// "a\nb\n".
std::string ApplyLineEndings(std::string_view text, const FormatSettingsValues& settings) {
  if (text.empty()) return {};
  const std::string_view sep = settings.LineEnding == "\r\n" ? "\r\n" : "\n";
  auto lease = FormatterBufferPool().Take();
  TextBuffer& out = *lease;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (settings.TrimTrailingWhitespace) line = base::TrimRightBytes(line, kTrimSet);
    out.Write(line);
    out.Write(sep);
    start = end + 1;
  }
  std::string result = out.String();
  // The text is not empty here, so at least one separator was written and the subtraction cannot
  // go below zero. Only one is removed: "a\n\n" becomes "a\n".
  if (!settings.InsertFinalNewline) result.resize(result.size() - sep.size());
  return result;
}

FormatTextResult FormatText(std::string_view input, int version, const FormatSettings& settings,
                            const FormatOptions& layout_in, const std::stop_token* stop) {
  FormatTextResult result;
  std::string text = NormalizeLineBreaks(input);
  FormatOptions layout = layout_in;
  NormalizeFormatOptions(layout);
  // Must come before the parse, which then sees long tags in place of the short ones.
  if (settings.ShortOpenTags) text = ExpandShortOpenTags(text, version);
  if (Stopped(stop)) {
    result.cancelled = true;
    return result;
  }
  // A size of zero or less becomes one blank; cast to size_t, a negative size would ask for a huge
  // string.
  const std::string unit =
      settings.InsertSpaces
          ? std::string(static_cast<size_t>(std::max<int64_t>(1, settings.IndentSize)), ' ')
          : "\t";
  FormatState state = NewFormatState(text, unit, layout);
  state.Settings = &settings;
  bool printed = false;
  parsecache::WithParsed(
      text, version,
      [&](const ast::Node* root, const std::vector<parsecache::SyntaxError>& errors) {
        if (!errors.empty()) {
          result.errors = errors;
          return;
        }
        const auto* r = ast::As<ast::Root>(root);
        if (r == nullptr) return;
        // Set before the stop check, so a cancelled result can already carry it.
        result.holds_code = HasCodeStatements(r->Statements);
        if (Stopped(stop)) return;
        FormatRoot(state, text, root);
        printed = true;
      });
  // Tested before the stop, so a document with syntax errors is reported as such even when a stop
  // was requested meanwhile.
  if (!result.errors.empty()) {
    result.has_errors = true;
    result.text = std::move(text);
    return result;
  }
  if (Stopped(stop)) {
    result.cancelled = true;
    return result;
  }
  (void)printed;

  const tplblocks::ClassifierSet classifier = tplblocks::SelectBlockClassifier(settings);
  if (!classifier.empty() &&
      tplblocks::NextTemplateTagStart(state.HostBuffer->Bytes(), classifier) >= 0) {
    std::string host = state.HostBuffer->String();
    std::string code = state.CodeBuffer->String();
    // The region count tells whether the template pass cut anything. Only then are the buffers
    // rewritten from the changed copies, while TemplateIndent is set in both cases.
    const size_t regions_before = state.Regions.size();
    state.TemplateIndent = tplblocks::ReindentTemplateBlocks(classifier, host, code, state.Regions);
    if (state.Regions.size() != regions_before) {
      state.HostBuffer->Reset();
      state.HostBuffer->Write(host);
      state.CodeBuffer->Reset();
      state.CodeBuffer->Write(code);
    }
  }

  std::string joined = FinalPass(state);
  // The spans are offsets into the joined text, so they can be taken only after FinalPass and must
  // be taken before the post-pass reads them.
  if (!settings.HtmlEnabled) AddLiteralElementSpans(joined, state.LanguageSpans);
  if (Stopped(stop)) {
    result.cancelled = true;
    return result;
  }
  static const FormatRegionList kNoSpans;
  const std::string post = ApplyPostPass(
      joined, settings, layout, state.LanguageSpans != nullptr ? *state.LanguageSpans : kNoSpans);
  result.text = ApplyLineEndings(post, settings);
  return result;
}

// The edits are computed against the caller's text, not the normalised one. No stop is passed on,
// so a long document is formatted to its end even for a range of one line.
std::vector<FormatEdit> FormatToEditsInRange(std::string_view text, int64_t first, int64_t last,
                                             int version, const FormatSettings& settings,
                                             const FormatOptions& layout) {
  const FormatTextResult formatted = FormatText(text, version, settings, layout);
  // A half-typed document answers nothing rather than its pre-pass edits.
  if (formatted.has_errors || formatted.cancelled) return {};
  return DiffToEdits(text, formatted.text, first, last);
}

}  // namespace phpq::format::php
