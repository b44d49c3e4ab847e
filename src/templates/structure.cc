/*
 * Collects a template's links, blocks, macro definitions and macro calls in one walk over its
 * tags. Directive tags are told apart by their lower-cased first word, and one that matches
 * nothing here is ignored; print tags are scanned for "@" names. Offsets are byte positions in the
 * whole content, so those found in a print's body have the body's position added.
 */
#include "templates/structure.h"

#include "base/utf8.h"
#include "templates/declarations.h"
#include "templates/scanner.h"
#include "templates/tag_walk.h"
#include "templates/text_utils.h"
#include "templates/texts.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

void MacroCallsOfPrint(const TagVisit& v, std::string_view content, TemplateStructure* out) {
  for (const TemplateToken& t : ScanTemplateExpression(v.body)) {
    if (t.Kind != TemplateTokenKind::kAtName || t.Text.size() < 2) continue;
    MacroCall c;
    c.Name = t.Text.substr(1);
    // Start is the position of the "@", although the name is stored without it; a macro
    // definition's Start lies behind its "@".
    c.Start = static_cast<int64_t>(v.body_at) + t.Start;
    c.End = static_cast<int64_t>(v.body_at) + t.End;
    // A print can span several lines, so the line is looked up for the call itself and not taken
    // from the tag.
    c.Line = LineAndColumnAt(content, c.Start, v.line).first;
    c.TagStart = static_cast<int64_t>(v.start);
    c.TagEnd = static_cast<int64_t>(v.end);
    out->calls.push_back(std::move(c));
  }
}

void Tag(const TagVisit& v, std::string_view content, TemplateStructure* out) {
  const std::string_view body = base::TrimSpace(v.body);
  const std::string_view word = FirstWord(body);
  const std::string lw = types::LowerText(word);
  const std::string_view rest = base::TrimSpace(body.substr(word.size()));
  const int64_t tag_start = static_cast<int64_t>(v.start);
  const int64_t tag_end = static_cast<int64_t>(v.end);
  if (lw == "extends" || lw == "include" || lw == "embed" || lw == "use") {
    TemplateLink link;
    link.Kind = lw;
    link.Name = QuotedTemplateName(rest);
    link.Start = tag_start;
    link.Line = v.line;
    out->links.push_back(std::move(link));
  } else if (lw == "import" || lw == "from") {
    const std::string_view target = QuotedTemplateName(rest);
    // An import needs a quoted target; the links above are recorded even when the name is empty.
    if (target.empty()) return;
    TemplateLink link;
    link.Kind = lw;
    link.Name = target;
    link.Start = tag_start;
    link.Line = v.line;
    const std::string_view keyword = lw == "import" ? kImportAliasKeyword : kFromImportKeyword;
    const int64_t at = IndexWholeWord(rest, keyword);
    if (at >= 0) {
      const std::string_view after =
          base::TrimSpace(rest.substr(static_cast<size_t>(at) + keyword.size()));
      if (lw == "import") {
        link.Alias = after;
      } else {
        size_t from = 0;
        // "@a, b" gives "a" and "b", and empty pieces are dropped. For the last piece comma is set
        // to the size, which moves from beyond it and ends the loop.
        while (from <= after.size()) {
          size_t comma = after.find(',', from);
          if (comma == std::string_view::npos) comma = after.size();
          std::string_view part = base::TrimSpace(after.substr(from, comma - from));
          if (!part.empty() && part.front() == '@') part.remove_prefix(1);
          if (!part.empty()) link.Names.emplace_back(part);
          from = comma + 1;
        }
      }
    }
    out->links.push_back(std::move(link));
  } else if (lw == "block") {
    const std::string_view name = FirstWord(rest);
    if (name.empty()) return;
    BlockDefinition b;
    b.Name = name;
    const auto [s, e] = FindWord(content, tag_start + 2, name);
    // A name that is not found leaves both offsets at 0.
    b.Start = s < 0 ? 0 : s;
    b.End = s < 0 ? 0 : e;
    b.Line = v.line;
    b.TagStart = tag_start;
    b.TagEnd = tag_end;
    out->blocks.push_back(std::move(b));
  } else if (lw == "macro") {
    if (rest.size() < 2 || rest.front() != '@' || !IsNameChar(rest[1])) return;
    size_t n = 1;
    while (n < rest.size() && IsNameChar(rest[n])) ++n;
    MacroDefinition m;
    m.Name = rest.substr(1, n - 1);
    const std::string needle = "@" + m.Name;
    const size_t limit = std::min(static_cast<size_t>(tag_end), content.size());
    const size_t from = static_cast<size_t>(tag_start) + 2;
    // The search stops at the tag's end. For "{% macro @card(title) %}" at 10, from is 12 and
    // "@card" lies 7 bytes on, so Start is 12 + 7 + 1 = 20 and End is 24. Without a match both are
    // -1.
    const std::string_view range = content.substr(from, limit > from ? limit - from : 0);
    const size_t p = range.find(needle);
    if (p == std::string_view::npos) {
      m.Start = m.End = -1;
    } else {
      m.Start = static_cast<int64_t>(from + p + 1);
      m.End = m.Start + static_cast<int64_t>(m.Name.size());
    }
    m.Line = v.line;
    m.TagStart = tag_start;
    m.TagEnd = tag_end;
    for (std::string_view p : MacroParameterNames(rest)) m.Params.emplace_back(p);
    out->macros.push_back(std::move(m));
  }
}

}  // namespace

std::string_view QuotedTemplateName(std::string_view text) {
  text = base::TrimSpace(text);
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return {};
  // The next quote of the same kind closes the name, with no escapes: "'a.html' with x" gives
  // "a.html".
  const size_t close = text.find(text.front(), 1);
  if (close == std::string_view::npos) return {};
  return text.substr(1, close - 1);
}

TemplateStructure CollectTemplateStructure(std::string_view content) {
  TemplateStructure out;
  WalkTags(content, [&](const TagVisit& v) {
    if (v.kind == '%') {
      Tag(v, content, &out);
    } else if (v.kind == '{') {
      MacroCallsOfPrint(v, content, &out);
    }
  });
  return out;
}

}  // namespace phpq::templates
