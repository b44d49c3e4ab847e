// PHP islands and template tags between markup: written at the element depth
// plus the block depth that earlier islands opened (alternative syntax, or a
// brace left open by one island and closed by a later one).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "format/php/literal_lines.h"
#include "format/php/php_texts.h"
#include "format/php/reemit.h"
#include "format/php/source_text.h"
#include "format/postpass/postpass_steps.h"

namespace phpq::format::php {

namespace {

using html::HtmlSegment;

constexpr bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

using base::StartsWithAny;

// The piece after its lead blanks, one open tag of `forms` and the blanks
// after that.
template <size_t N>
std::string_view PieceCode(std::string_view text, const std::string_view (&forms)[N]) {
  // Only one form is removed, the first that matches, so in the array a form has to stand before
  // any shorter form that is its prefix.
  std::string_view code = base::TrimLeftBytes(text, kBlankSet);
  for (std::string_view form : forms) {
    if (code.starts_with(form)) {
      code.remove_prefix(form.size());
      break;
    }
  }
  return base::TrimLeftBytes(code, kBlankSet);
}

// Whether a one-line piece that opens a block ends with an opening brace.
bool EndsWithOpenBrace(std::string_view text) {
  static constexpr std::string_view kLongForms[] = {kPieceOpenTags[0], kPieceOpenTags[1]};
  // In `<?php if ($a) { ?>` the open tag goes first, then the close tag, and what is left ends
  // with the brace. A piece with no close tag is tested as it stands.
  std::string_view code = base::TrimAsciiSpace(PieceCode(text, kLongForms));
  if (code.ends_with(kCloseTag)) {
    code = base::TrimAsciiSpace(code.substr(0, code.size() - kCloseTag.size()));
  }
  return code.ends_with('{');
}

// A cheap test that spares most pieces the scan for literal lines; without a quote, a backtick or
// a heredoc marker no line can lie inside a string.
bool MayHoldLiteral(std::string_view text) {
  return text.find_first_of("'\"`") != std::string_view::npos ||
         text.find(kHeredocMarker) != std::string_view::npos;
}

}  // namespace

// One-line and multi-line pieces are written by separate branches. Both use the block depth as it
// was before the piece, and only the shared end applies the piece's net change for what follows.
size_t ReemitState::HandleEmbedded(std::span<const HtmlSegment> segments, size_t i) {
  const HtmlSegment& s = segments[i];
  const std::string_view text = s.Raw;
  const bool template_tag = s.Language != kPhpLanguage;
  const int64_t dedent = s.PreDelta;
  const int64_t delta = s.NetDelta;
  const int64_t depth = std::max<int64_t>(Depth, 0);
  const int64_t unit = static_cast<int64_t>(IndentUnit.size());
  // The first line's indentation, in units.
  const int64_t first = std::max<int64_t>(0, depth + BaseIndent + ExtraIndent);
  const std::string_view code = PieceCode(text, kPieceOpenTags);
  if (FormatterDebug()) {
    std::fprintf(
        stderr, "DEBUG handleEmbedded[%zu] depth=%lld extra=%lld dedent=%lld delta=%lld tag=%d\n",
        i, static_cast<long long>(Depth), static_cast<long long>(ExtraIndent),
        static_cast<long long>(dedent), static_cast<long long>(delta), template_tag ? 1 : 0);
  }

  size_t lf = text.find('\n');
  if (lf == std::string_view::npos) {
    // The level of this line alone. A piece that closes before it opens, such as an else with a
    // PreDelta of -1 and a NetDelta of 0, stands one step out, while ExtraIndent stays the same
    // for the lines after it.
    int64_t extra = ExtraIndent;
    bool closing_brace = false;
    if (dedent < 0) {
      if (template_tag) {
        extra = delta < 0 ? std::max<int64_t>(ExtraIndent + delta, 0)
                          : std::max<int64_t>(ExtraIndent - 1, 0);
      } else if (StartsWithAny(code, kBlockEndWords)) {
        // An end word moves out by the whole net change, so a piece that closes two blocks lands
        // at the level of the outer one.
        extra = std::max<int64_t>(ExtraIndent + delta, 0);
      } else if (StartsWithAny(code, kBlockContinueWords)) {
        extra = std::max<int64_t>(ExtraIndent - 1, 0);
      } else if (code.starts_with('}')) {
        extra = std::max<int64_t>(ExtraIndent - 1, 0);
        closing_brace = true;
      }
    }
    int64_t level = depth + BaseIndent + extra;
    if (closing_brace && !IslandStack->empty()) {
      // The brace closes where the island that opened it stood.
      level = IslandStack->back();
      // The entry is dropped only when the block really ends. A `} else {` has a net change of 0
      // and leaves it for the brace that closes the else part.
      if (delta < 0) IslandStack->pop_back();
    }
    // A template tag may continue a line of inline text, whereas a PHP island starts a new one.
    // The flag set below lets text follow a template tag on the same line.
    if (LastInline && template_tag) {
      Output->Write(text);
    } else {
      StartLine();
      WriteUnits(level);
      Output->Write(text);
    }
    AtStart = false;
    LastInline = template_tag;
    // The stack holds complete levels, with element and base depth included, so the closing brace
    // finds its place even if elements were opened or closed in between.
    if (delta > 0 && EndsWithOpenBrace(text)) IslandStack->push_back(std::max<int64_t>(level, 0));
  } else {
    const std::string_view first_line = text.substr(0, lf);
    const std::string_view first_code = PieceCode(first_line, kPieceOpenTags);
    std::string label = HeredocLabel(first_line);
    int64_t first_units = first;
    // PreDelta shows no closing here although the code begins with a continuing or ending word, so
    // the first line is moved one block step out by its word.
    if (dedent >= 0 && delta == 0 &&
        (StartsWithAny(first_code, kBlockEndWords) ||
         StartsWithAny(first_code, kBlockContinueWords))) {
      first_units =
          std::max<int64_t>(0, std::max<int64_t>(ExtraIndent - 1, 0) + BaseIndent + depth);
    }
    StartLine();
    WriteUnits(first_units);
    Output->Write(first_line);

    // Lines inside a string keep every byte: re-indenting them would change
    // the string's value.
    std::vector<bool> in_literal;
    if (MayHoldLiteral(text)) in_literal = LinesInsideLiterals(text);
    const int64_t own = std::max<int64_t>(0, s.BaseLevel * unit);
    for (size_t line_no = 1; lf != std::string_view::npos; ++line_no) {
      const size_t start = lf + 1;
      lf = text.find('\n', start);
      std::string_view line =
          text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
      Output->WriteByte('\n');
      // Inside a heredoc each line is copied as it is until one that, trimmed, is the label alone
      // or the label and a statement end.
      if (!label.empty()) {
        Output->Write(line);
        const std::string_view t = base::TrimAsciiSpace(line);
        if (t == label || (t.size() == label.size() + 1 && t.starts_with(label) &&
                           t.back() == kStatementEnd[0])) {
          label.clear();
        }
        continue;
      }
      if ((line_no < in_literal.size() && in_literal[line_no]) ||
          base::TrimAsciiSpace(line).empty()) {
        Output->Write(line);
        continue;
      }
      int64_t lead = 0;
      while (lead < static_cast<int64_t>(line.size()) && IsBlankByte(line[lead])) ++lead;
      int64_t out = 0;  // units the line was short of its own level
      // Takes off the line's own level, own bytes, and puts the new one in its place. With a unit
      // of 4 and own at 8, a lead of 10 keeps 2 blanks; a lead of 3 loses all 3 and counts as (8 -
      // 3 + 3) / 4 = 2 units short, so the line is written two units further out. The test also
      // keeps an empty unit from reaching the divisions.
      if (own >= 1) {
        if (lead >= own) {
          line.remove_prefix(own);
        } else if (lead > 0) {
          line.remove_prefix(lead);
          out = (own - lead + unit - 1) / unit;
        } else {
          out = own / unit;
        }
      }
      WriteUnits(first - out);
      Output->Write(line);
      // The label is looked for after the line is written, so copying starts with the next line.
      std::string opened = HeredocLabel(line);
      if (!opened.empty()) label = std::move(opened);
    }
    AtStart = false;
    LastInline = false;
    if (delta > 0 && base::TrimLeftBytes(first_line, kBlankSet).starts_with(kPieceOpenTags[1])) {
      // The brace count limits the entries, so blocks opened without a brace add none. With first
      // at 1 and two open braces, 1 and 2 are pushed, and the brace closed first takes 2.
      const int64_t k = std::min(delta, std::max<int64_t>(0, BraceBalance(text)));
      for (int64_t j = 0; j < k; ++j) IslandStack->push_back(first + j);
    }
  }

  ExtraIndent = std::max<int64_t>(0, ExtraIndent + delta);
  // Example: an element opened at block depth 1 has 1 noted; when the block ends, ExtraIndent is
  // 0, which is less, so the element is popped and Depth falls by one. Without this, later lines
  // would stay too deep when the end tag is missing from the block.
  if (delta < 0) {
    // An element opened inside the block ends with it.
    while (!OpenIndents->empty() && ExtraIndent < OpenIndents->back()) {
      OpenIndents->pop_back();
      if (!OpenElements->empty()) OpenElements->pop_back();
      if (Depth > 0) --Depth;
    }
  }
  return i;
}

}  // namespace phpq::format::php
