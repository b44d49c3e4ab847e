/*
 * Turns the raw text of a gap into comment lines at a new indentation, and gives up as soon as a
 * line turns out not to be a comment. ReformatComments walks the text once and writes line
 * comments and block openers straight to the result, while the lines below an unclosed opener wait
 * in a pending list. FlushBlock writes that list when the closer or the end of the text is
 * reached, because the alignment of each line depends on all of them.
 */
#include "format/php/comments.h"

#include <cstdint>

#include "base/text.h"
#include "format/php/php_texts.h"

namespace phpq::format::php {
namespace {

// A line below a block comment's opener, held until the block ends. Both views point into the
// caller's text. The raw one still has its leading blanks, which FlushBlock measures; the trimmed
// one is empty for a blank line.
struct PendingLine {
  std::string_view raw;
  std::string_view trimmed;
};

int64_t LeadCount(std::string_view line) {
  int64_t n = 0;
  while (static_cast<size_t>(n) < line.size() && base::IsBlank(line[static_cast<size_t>(n)])) ++n;
  return n;
}

// An output that is still empty also gets the blank line; only a blank line directly before
// suppresses it.
void AddBlank(std::vector<std::string>& out) {
  if (out.empty() || !out.back().empty()) out.emplace_back();
}

std::string Indented(std::string_view indent, std::string_view fill, std::string_view text) {
  std::string line;
  line.reserve(indent.size() + fill.size() + text.size());
  line += indent;
  line += fill;
  line += text;
  return line;
}

// For stars, an opener at column 4 with stars at column 5 gives column 4, so each star gets one
// space; stars at column 4 get none. Free text at columns 6 and 8 gives column 6, so its lines get
// fills of zero and two.
void FlushBlock(std::vector<PendingLine>& pending, int64_t opener_column, std::string_view indent,
                std::vector<std::string>& out) {
  if (pending.empty()) return;
  bool star_style = true;
  for (const PendingLine& l : pending) {
    if (!l.trimmed.empty() && l.trimmed != kBlockCommentCloser && l.trimmed[0] != '*') {
      star_style = false;
    }
  }
  // The smallest indentation among the lines with content. A closer alone on its line is left out,
  // since it often stands further left than free text and would push the text right.
  int64_t column = -1;
  bool all_end_in_space = true;
  for (const PendingLine& l : pending) {
    if (l.trimmed.empty() || l.trimmed == kBlockCommentCloser) continue;
    const int64_t lead = LeadCount(l.raw);
    if (column < 0 || lead < column) column = lead;
    if (lead == 0 || l.raw[static_cast<size_t>(lead) - 1] != ' ') all_end_in_space = false;
  }
  if (column < 0) column = opener_column;
  // Stars right of the opener's slash go one column right of it; stars
  // under the slash stay there, so that the output reads the same again.
  if (star_style && column > opener_column && all_end_in_space) --column;

  for (const PendingLine& l : pending) {
    if (l.trimmed.empty()) {
      AddBlank(out);
      continue;
    }
    if (!star_style && l.trimmed == kBlockCommentCloser) {
      out.push_back(Indented(indent, {}, kBlockCommentCloser));
      continue;
    }
    const int64_t lead = LeadCount(l.raw);
    std::string fill;
    if (star_style) {
      if (l.trimmed == kBlockCommentCloser) {
        fill = " ";
      } else if (lead > column) {
        fill.assign(static_cast<size_t>(lead - column), ' ');
      }
    } else if (column < lead) {
      // Copies the source's own bytes past the common column, so tabs used for inner indentation
      // stay tabs.
      fill = l.raw.substr(static_cast<size_t>(column), static_cast<size_t>(lead - column));
    }
    out.push_back(Indented(indent, fill, l.trimmed));
  }
  pending.clear();
}

}  // namespace

CommentLines ReformatComments(std::string_view text, std::string_view indent) {
  CommentLines result;
  if (base::TrimAsciiSpace(text).empty()) return result;

  std::vector<std::string_view> lines;
  for (std::string_view rest = text;;) {
    const size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  std::vector<std::string>& out = result.lines;
  std::vector<PendingLine> pending;
  int64_t opener_column = 0;
  bool in_block = false, saw_comment = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    const std::string_view trimmed = base::TrimAsciiSpace(raw);
    if (trimmed.empty()) {
      if (in_block) {
        pending.push_back({raw, {}});
      } else if (i != 0 && i + 1 != lines.size()) {
        // The first and last pieces only finish the line before the gap and begin the line after
        // it. Being empty there does not make a blank line.
        AddBlank(out);
      }
      continue;
    }
    if (in_block) {
      pending.push_back({raw, trimmed});
      if (trimmed.find(kBlockCommentCloser) != std::string_view::npos) {
        FlushBlock(pending, opener_column, indent, out);
        in_block = false;
      }
      saw_comment = true;
      continue;
    }
    if (trimmed.starts_with(kLineCommentOpener) || trimmed.starts_with(kHashCommentOpener)) {
      out.push_back(Indented(indent, {}, trimmed));
    } else if (trimmed.starts_with(kBlockCommentOpener)) {
      opener_column = LeadCount(raw);
      out.push_back(Indented(indent, {}, trimmed));
      // The closer is looked for after the opener: "/*/" leaves it open.
      if (trimmed.find(kBlockCommentCloser, kBlockCommentOpener.size()) == std::string_view::npos) {
        pending.clear();
        in_block = true;
      }
    } else if (trimmed[0] == '*') {
      out.push_back(Indented(indent, " ", trimmed));
    } else {
      // One line of anything else voids the whole gap, including the lines already collected.
      return CommentLines{};
    }
    saw_comment = true;
  }
  if (in_block) FlushBlock(pending, opener_column, indent, out);
  if (!saw_comment) return CommentLines{};
  while (out.size() >= 2 && out[out.size() - 1].empty() && out[out.size() - 2].empty()) {
    out.pop_back();
  }
  result.ok = true;
  return result;
}

}  // namespace phpq::format::php
