// The two steps that always run: the "//" spacing rule and the blank-line
// limit.
#include <cctype>
#include <charconv>

#include "format/postpass/line_frame.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"
#include "format/textbuf/pools.h"

namespace phpq::format {

// Rewrites only comments that begin their line. Set to always, `//x` becomes `// x`; set to never,
// `//  x` becomes `//x`; a comment after code on the same line is left alone.
std::string ApplySpaceAfterDoubleSlash(std::string_view text, const FormatRegionList& list,
                                       std::string_view value) {
  if (value.empty() || value == kSpacePreserve) return std::string(text);
  // An unknown setting changes nothing, just like the preserving one.
  if (value != kSpaceNever && value != kSpaceAlways) return std::string(text);
  const RegionIndex regions(list);
  return RewriteLines(text, regions, [&](const Line& line) -> std::optional<std::string> {
    const std::string_view indent = Indentation(line.text);
    std::string_view body = line.text.substr(indent.size());
    if (body.substr(0, kLineCommentMarker.size()) != kLineCommentMarker) return std::nullopt;
    // Asks at the marker and not at the line's start, since the indentation before it may belong
    // to another region.
    const std::string_view kind = regions.KindAt(line.offset + static_cast<int64_t>(indent.size()));
    if (kind == kScriptKind || kind == kStyleKind || kind == kKeepKind) return std::nullopt;
    std::string_view after = body.substr(kLineCommentMarker.size());
    std::string out(indent);
    out += kLineCommentMarker;
    if (value == kSpaceNever) {
      out += TrimLeftSet(after);
    } else {
      // An empty comment gets no trailing blank, and a row of slashes such as `////` is not split.
      if (after.empty() || after.front() == ' ' || after.front() == '/') return std::nullopt;
      out += ' ';
      out += after;
    }
    return out;
  });
}

// No value means that there is no limit: "2" and "+2" give 2 and "-0" gives 0, while "-1", "2x"
// and a lone sign give none.
std::optional<int64_t> ParseBlankLineLimit(std::string_view value) {
  if (value.empty() || value == kKeepBlankLines) return std::nullopt;
  std::string_view digits = value;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // Digits are checked by hand because from_chars accepts a minus sign itself, so "+-3" would get
  // past the sign handling above.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number too large for int64_t ends here and counts as no limit.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) n = -n;
  if (n < 0) return std::nullopt;
  return n;
}

// Gives the label that closes a heredoc opened on this line: EOT for `<<<EOT`, SQL for `<<<'SQL'`.
// An empty result tells LimitBlankLines that none was opened.
std::string HeredocLabel(std::string_view line) {
  const std::string_view t = Trimmed(line);
  const size_t at = t.find(kHeredocOperator);
  if (at == std::string_view::npos) return {};
  const std::string_view a = t.substr(at + kHeredocOperator.size());
  if (a.size() > 2 && (a.front() == '\'' || a.front() == '"')) {
    const size_t close = a.find(a.front(), 1);
    if (close == std::string_view::npos) return {};
    return std::string(a.substr(1, close - 1));
  }
  // An unquoted label runs up to the first character that is no letter, digit or underscore. The
  // cast matters, as isalnum is undefined for negative char values.
  size_t n = 0;
  while (n < a.size() && (std::isalnum(static_cast<unsigned char>(a[n])) || a[n] == '_')) ++n;
  return std::string(a.substr(0, n));
}

bool OpensMultilineComment(std::string_view line) {
  const std::string_view t = Trimmed(line);
  const size_t block = t.find(kBlockCommentOpener);
  if (block != std::string_view::npos) {
    if (t.find(kBlockCommentCloser, block + kBlockCommentOpener.size()) == std::string_view::npos) {
      return true;
    }
  }
  const size_t markup = t.find(kMarkupCommentOpener);
  if (markup != std::string_view::npos) {
    if (t.find(kMarkupCommentCloser, markup + kMarkupCommentOpener.size()) ==
        std::string_view::npos) {
      return true;
    }
  }
  return false;
}

namespace {

// Whether the text after `line` is inline HTML: its last closing tag comes
// after its last opening tag; `html` stays as it was when it has neither.
// A tag inside a string or comment may keep a blank line, never drop one.
void TrackInlineHtml(std::string_view line, bool* html) {
  constexpr size_t kNone = std::string_view::npos;
  const size_t close = line.rfind("?>");
  size_t open = line.rfind("<?php");
  // The later of the two kinds of opening tag counts: in `<?php f(); ?> <?= $x` it is the second,
  // and the line ends in PHP.
  if (const size_t echo = line.rfind("<?="); echo != kNone && (open == kNone || echo > open)) {
    open = echo;
  }
  if (close != kNone && (open == kNone || close > open)) {
    *html = true;
  } else if (open != kNone) {
    *html = false;
  }
}

}  // namespace

std::string LimitBlankLines(std::string_view text, const FormatRegionList& list,
                            std::string_view value) {
  const std::optional<int64_t> limit = ParseBlankLineLimit(value);
  if (!limit) return std::string(text);
  const RegionIndex regions(list);
  BufferPool::Lease buffer = FormatterBufferPool().Take();
  std::string heredoc;  // the label of the open heredoc
  bool comment = false;
  // After a closing tag: a blank line is inline HTML that PHP prints, and
  // the line end right after the tag is the tag's own.
  bool html = false;
  int64_t run = 0;
  // Byte offset of the current line in `text`, used to look up regions. It must advance for
  // dropped lines as well, or later lookups would hit the wrong place.
  int64_t p = 0;
  auto write = [&](std::string_view l) {
    buffer->WriteString(l);
    buffer->WriteByte('\n');
  };
  for (const Line& line : SplitLines(text)) {
    const std::string_view l = line.text;
    // Heredocs and then comments come before the blank test, so blank lines inside them are copied
    // and not counted.
    if (!heredoc.empty()) {
      write(l);
      const std::string_view t = Trimmed(l);
      if (t == heredoc || (t.size() == heredoc.size() + 1 && t.back() == ';' &&
                           t.substr(0, heredoc.size()) == heredoc)) {
        heredoc.clear();
        run = 0;
      }
    } else if (comment) {
      write(l);
      if (l.find(kBlockCommentCloser) != std::string_view::npos ||
          l.find(kMarkupCommentCloser) != std::string_view::npos) {
        comment = false;
        run = 0;
      }
    } else if (!IsBlankText(l)) {
      // The state set here first affects the next line; this one is written in any case.
      heredoc = HeredocLabel(l);
      if (OpensMultilineComment(l)) comment = true;
      TrackInlineHtml(l, &html);
      run = 0;
      write(l);
    } else {
      ++run;
      // With a limit of 1 and three blank lines in a row, the first is written and the other two
      // are dropped, unless one of the exceptions applies.
      if (run <= *limit || html ||
          regions.TouchesLiteral(p, p + static_cast<int64_t>(l.size()) + 1)) {
        write(l);
      } else if (!list.empty()) {
        // Compares the regions on both sides of an extra blank line; it stays where they differ,
        // so regions of different kinds are not drawn together.
        const std::string_view k1 = regions.KindAt(p - 1);
        const std::string_view k2 = regions.KindAt(p + 1);
        if (k1 != k2 || (k1 == kKeepKind && k2 == kKeepKind) || k1 == kLiteralKind ||
            k2 == kLiteralKind) {
          write(l);
        }
      }
    }
    p += static_cast<int64_t>(l.size()) + 1;
  }
  std::string out(buffer->Bytes());
  // Each line was written with a line feed, the last one too, which is one more than the joined
  // lines need.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace phpq::format
