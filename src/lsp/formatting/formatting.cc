/*
 * Turns one run of the PHP formatter over a document into protocol edits, a warning or a cancelled
 * mark. The five Format functions share that pattern: run, check cancellation first, then syntax
 * errors, and only then compare the formatted text with the old one. The two range functions first
 * map the selection to lines and hand over to their whole-document counterpart when it covers the
 * text. Nothing is kept between calls. The remaining functions build messages, convert positions
 * and look for PHP blocks in the raw text.
 */
#include "lsp/formatting/formatting.h"

#include <algorithm>

#include "base/line_table.h"
#include "base/paths.h"
#include "base/text.h"
#include "format/formatconfig/format_blocks.h"
#include "format/php/format_text.h"
#include "format/textbuf/pools.h"
#include "lsp/formatting/formatting_texts.h"

namespace phpq::lsp::formatting {
namespace {

namespace php = format::php;

// `settings` and `layout` are dereferenced here, so both must be set before any Format function is
// called; `stop` is passed on as a pointer.
php::FormatTextResult Run(const Document& doc) {
  return php::FormatText(doc.text, doc.version, *doc.settings, *doc.layout, doc.stop);
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Answer Warn(std::string message) {
  Answer a;
  a.warning = std::move(message);
  return a;
}

Answer Cancelled() {
  Answer a;
  a.cancelled = true;
  return a;
}

// The range's lines, and whether it covers the whole text. An end at the
// start of a line below the start line ends the range on the line before.
struct RangeLines {
  int64_t first = 0;
  // Inclusive, unlike the exclusive end place of the protocol range.
  int64_t last = 0;
  bool whole = false;
};
RangeLines ResolveRange(std::string_view text, Place start, Place end) {
  RangeLines r;
  r.first = start.line;
  r.last = end.line;
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t end_offset = OffsetOf(text, end);
  if (end.character == 0 && end_offset < length && r.first < r.last) {
    --r.last;
    end_offset = base::LineStartOfIndex(text, r.last);
  }
  r.whole = OffsetOf(text, start) == 0 && end_offset == length;
  return r;
}

}  // namespace

// Out-of-range input is clamped: a negative line gives 0, a negative character the start of its
// line.
int64_t OffsetOf(std::string_view text, Place place) {
  if (place.line < 0) return 0;
  const int64_t start = base::LineStartOfIndex(text, place.line);
  if (start >= static_cast<int64_t>(text.size())) return static_cast<int64_t>(text.size());
  return base::AdvanceUtf16(text, start, std::max<int64_t>(0, place.character));
}

std::vector<Edit> WholeDocumentEdit(std::string_view old_text, std::string_view new_text) {
  if (new_text == old_text) return {};
  // An empty result for a text with the long opening tag would wipe the user's code, so it yields
  // no edit. The tag is matched in any letter case; "<?=" alone does not trigger this.
  if (new_text.empty() && base::AsciiLowerText(old_text).find(kLongOpenTag) != std::string::npos) {
    return {};
  }
  const int64_t length = static_cast<int64_t>(old_text.size());
  Edit e;
  // `start` keeps its default 0:0; the end is the place just after the last byte, its column in
  // UTF-16 units as the protocol counts.
  e.end.line = base::LineIndexAt(old_text, length);
  e.end.character = base::Utf16ColumnAt(old_text, length);
  e.new_text = std::string(new_text);
  return {std::move(e)};
}

std::vector<Edit> ToEdits(const std::vector<php::FormatEdit>& edits, std::string_view old_text) {
  std::vector<Edit> out;
  out.reserve(edits.size());
  for (const php::FormatEdit& fe : edits) {
    // A negative `ToLine` marks a replacement of the whole text rather than a line range; it may
    // add no edit at all.
    if (fe.ToLine < 0) {
      for (Edit& e : WholeDocumentEdit(old_text, fe.NewText)) out.push_back(std::move(e));
      continue;
    }
    out.push_back({{fe.FromLine, 0}, {fe.ToLine, 0}, fe.NewText});
  }
  return out;
}

std::string FormatErrorsMessage(std::string_view path,
                                const std::vector<parsecache::SyntaxError>& errors) {
  if (errors.empty()) return {};
  // The first error with a usable line is reported, since it tells the user where to look; when no
  // error has one, the first is used and the line label is left out.
  const parsecache::SyntaxError* chosen = &errors.front();
  for (const parsecache::SyntaxError& e : errors) {
    if (e.Position && e.Position->StartLine > 0) {
      chosen = &e;
      break;
    }
  }
  auto lease = format::DefaultBufferPool().Take();
  format::TextBuffer& b = *lease;
  b.Write(kErrorsLeadIn);
  b.Write(BaseName(path));
  b.Write(kErrorsText);
  if (chosen->Position && chosen->Position->StartLine > 0) {
    b.Write(kLineLabel);
    b.Write(std::to_string(chosen->Position->StartLine));
  }
  b.Write(kSeparator);
  b.Write(chosen->Message);
  // Counts the errors not shown: three errors give " (+2 more)".
  if (errors.size() > 1) {
    b.Write(kMoreErrorsText);
    b.Write(std::to_string(errors.size() - 1));
    b.Write(kMoreErrorsClose);
  }
  return b.String();
}

std::string NotFormattedMessage(std::string_view path, std::string_view reason) {
  std::string out(kNotFormattedLeadIn);
  out += BaseName(path);
  out += kSeparator;
  out += reason;
  out += kNotFormattedEnd;
  return out;
}

std::vector<std::pair<size_t, size_t>> FindPhpBlocks(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> blocks;
  // Lower-casing ASCII keeps byte offsets, so positions found here are valid in `text` too.
  const std::string lowered = base::AsciiLowerText(text);
  const bool has_long = lowered.find(kLongOpenTag) != std::string::npos;
  if (!has_long && lowered.find(kEchoOpenTag) == std::string::npos) return blocks;
  size_t from = 0;
  while (from < lowered.size()) {
    const size_t long_at = lowered.find(kLongOpenTag, from);
    const size_t echo_at = lowered.find(kEchoOpenTag, from);
    if (long_at == std::string::npos && echo_at == std::string::npos) break;
    size_t body;
    // A missing echo tag is `npos`, the largest value, so this comparison also picks the long tag
    // when it is the only one left.
    if (long_at != std::string::npos && long_at <= echo_at) {
      body = long_at + kLongOpenTag.size();
      // "<?phpx" is no opening tag, so the search resumes right after it. A tag ending the text
      // opens no block either.
      if (body >= lowered.size() || kAfterLongTag.find(lowered[body]) == std::string_view::npos) {
        from = body;
        continue;
      }
    } else {
      body = echo_at + kEchoOpenTag.size();
    }
    const size_t close = lowered.find(kCloseTag, body);
    const size_t end = close == std::string::npos ? lowered.size() : close;
    // "<?php echo 1; ?>" gives [5, 14) and the search goes on at 16. An unclosed block runs to the
    // end of the text.
    blocks.emplace_back(body, end);
    from = close == std::string::npos ? lowered.size() : close + kCloseTag.size();
  }
  // The long tag occurs but opened no block, and no echo block was found: the whole text is taken
  // as one block so that its content is still examined.
  if (blocks.empty() && has_long) blocks.emplace_back(0, text.size());
  return blocks;
}

bool BlocksLookLikePhp(std::string_view text,
                       const std::vector<std::pair<size_t, size_t>>& blocks) {
  for (const auto& [start, end] : blocks) {
    const std::string block = base::AsciiLowerText(text.substr(start, end - start));
    if (block.find(kVariableMark) != std::string::npos) return true;
    // Words match as plain substrings, so "subclass" counts as "class"; this is a hint that code
    // is present, not a parse.
    for (std::string_view word : kPhpWords) {
      if (block.find(word) != std::string::npos) return true;
    }
  }
  return false;
}

bool PhpCodeNotParsed(std::string_view text, bool holds_code) {
  const auto blocks = FindPhpBlocks(text);
  if (blocks.empty() || !BlocksLookLikePhp(text, blocks)) return false;
  return !holds_code;
}

Answer FormatDocument(const Document& doc) {
  const php::FormatTextResult r = Run(doc);
  if (r.cancelled) return Cancelled();
  if (r.has_errors) return Warn(FormatErrorsMessage(doc.path, r.errors));
  // Checked before any edit is built, so that text whose PHP the parse missed is left as it is and
  // the user learns why.
  if (PhpCodeNotParsed(doc.text, r.holds_code)) {
    return Warn(NotFormattedMessage(doc.path, kNotParsedReason));
  }
  Answer a;
  a.edits = WholeDocumentEdit(doc.text, r.text);
  return a;
}

Answer FormatRange(const Document& doc, Place start, Place end) {
  const RangeLines range = ResolveRange(doc.text, start, end);
  if (range.whole) return FormatDocument(doc);
  const php::FormatTextResult r = Run(doc);
  if (r.cancelled) return Cancelled();
  if (r.has_errors) return Warn(FormatErrorsMessage(doc.path, r.errors));
  const std::vector<php::FormatEdit> edits =
      php::ComputeEdits(doc.text, r.text, range.first, range.last);
  Answer a;
  // A single edit with `ToLine` -1 would replace the whole text, reaching beyond the selection, so
  // it is dropped.
  if (edits.empty() || (edits.size() == 1 && edits[0].ToLine == -1)) return a;
  a.edits = ToEdits(edits, doc.text);
  return a;
}

Answer FormatOnType(const Document& doc) {
  const php::FormatTextResult r = Run(doc);
  Answer a;
  if (r.cancelled) return Cancelled();
  // A half-typed line must not warn at every keystroke.
  if (r.has_errors) return a;
  const std::vector<php::FormatEdit> edits = php::ChangedLineEdits(doc.text, r.text);
  if (edits.empty()) return a;
  a.edits = ToEdits(edits, doc.text);
  return a;
}

Answer FormatHtml(const Document& doc) {
  const php::FormatTextResult r = Run(doc);
  if (r.cancelled) return Cancelled();
  if (r.has_errors) return Warn(FormatErrorsMessage(doc.path, r.errors));
  Answer a;
  a.edits = WholeDocumentEdit(doc.text, r.text);
  return a;
}

// Syntax errors give an empty answer here, but a range over the whole text takes the path of
// FormatHtml, which warns.
Answer FormatHtmlRange(const Document& doc, Place start, Place end) {
  const RangeLines range = ResolveRange(doc.text, start, end);
  if (range.whole) return FormatHtml(doc);
  const php::FormatTextResult r = Run(doc);
  Answer a;
  if (r.cancelled) return Cancelled();
  if (r.has_errors) return a;
  a.edits = ToEdits(php::DiffToEdits(doc.text, r.text, range.first, range.last), doc.text);
  return a;
}

bool ApplyHtmlRequest(format::FormatSettings& settings, const HtmlRequestBlocks& blocks) {
  // Tested before anything is applied, so a refused request leaves `settings` untouched. An absent
  // `enable` counts as enabled.
  if (blocks.html && blocks.html->enable.has_value() && !*blocks.html->enable) return false;
  if (blocks.html) format::ApplyHtmlFormatOptions(settings, *blocks.html);
  if (blocks.js) format::ApplyJsFormatOptions(settings, *blocks.js);
  if (blocks.css) format::ApplyCssFormatOptions(settings, *blocks.css);
  // For other languages `TemplateKind` keeps the value it came with.
  if (blocks.language_id == kTessaryLanguageId) settings.TemplateKind = 1;
  return true;
}

}  // namespace phpq::lsp::formatting
