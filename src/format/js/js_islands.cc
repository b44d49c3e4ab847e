/*
 * Script text is walked island by island: the host text between islands is copied to the script,
 * and each island becomes a region whose offset is the script's length at that moment. The
 * region's text goes through the dedenting helper, while its indentation change comes from
 * counting braces in the code as it stood. Regions and offsets are pushed together, so they stay
 * parallel and in source order.
 */
#include "format/js/js_islands.h"

#include "format/php/literal_lines.h"
#include "format/php/source_text.h"

namespace phpq::format::js {
namespace {

// The island with the blanks its later lines share taken off (lines that
// begin inside a PHP string aside): the formatter puts the script's
// indentation there, so a second run gives the first one's text back.
std::string Dedent(std::string_view island) {
  if (island.find('\n') == std::string_view::npos) return std::string(island);
  const std::vector<bool> literal = php::LinesInsideLiterals(island);
  std::string_view common;
  bool any = false;
  size_t start = island.find('\n') + 1;
  for (size_t index = 1;; ++index) {
    const size_t e = std::min(island.find('\n', start), island.size());
    const std::string_view line = island.substr(start, e - start);
    // The first line is never measured, since it starts at the island's opening tag. Blank lines
    // and lines inside a literal are passed over too, or a short one would shrink the shared
    // indentation.
    const size_t j = std::min(line.find_first_not_of(" \t"), line.size());
    const bool white = line.find_first_not_of(" \t\r") == std::string_view::npos;
    if (!white && !(index < literal.size() && literal[index])) {
      const std::string_view lead = line.substr(0, j);
      if (!any) {
        common = lead;
        any = true;
      } else {
        // Blanks are compared byte by byte, so a tab never matches spaces. With later lines
        // "\t\tf();" and "\t}", common goes from two tabs to one, and they come out as "\tf();"
        // and "}".
        size_t k = 0;
        while (k < common.size() && k < lead.size() && common[k] == lead[k]) ++k;
        common = common.substr(0, k);
      }
    }
    if (e >= island.size()) break;
    start = e + 1;
  }
  if (common.empty()) return std::string(island);
  std::string out;
  out.reserve(island.size());
  start = 0;
  for (size_t index = 0;; ++index) {
    const size_t e = std::min(island.find('\n', start), island.size());
    std::string_view line = island.substr(start, e - start);
    if (index > 0) {
      out += '\n';
      // A blank line may be shorter than the shared indentation; it then stays as it is.
      if (!(index < literal.size() && literal[index]) && line.starts_with(common)) {
        line.remove_prefix(common.size());
      }
    }
    out += line;
    if (e >= island.size()) break;
    start = e + 1;
  }
  return out;
}

}  // namespace

int64_t PhpBraceBalance(std::string_view code) {
  int64_t balance = 0;
  const size_t n = code.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = code[i];
    if (c == '\'' || c == '"' || c == '`') {
      for (++i; i < n && code[i] != c; ++i) {
        if (code[i] == '\\') ++i;
      }
    } else if (c == '#' || (c == '/' && i + 1 < n && code[i + 1] == '/')) {
      while (i < n && code[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
      const size_t e = code.find("*/", i + 2);
      // Stops on the closing "/", which the loop's own increment then steps over; an unclosed
      // comment ends the scan.
      i = e == std::string_view::npos ? n : e + 1;
    } else if (c == '{') {
      ++balance;
    } else if (c == '}') {
      --balance;
    }
  }
  return balance;
}

CutScript CutPhpIslands(std::string_view text) {
  constexpr size_t kCloseLen = 2;  // "?>"
  CutScript out;
  out.script.reserve(text.size());
  size_t cursor = 0;
  for (const php::PhpIsland& island : php::WalkPhpIslands(text)) {
    const size_t open = static_cast<size_t>(island.open);
    // A negative close marks an island without "?>", which runs to the end of the text.
    const size_t end = island.close < 0
                           ? text.size()
                           : std::min(text.size(), static_cast<size_t>(island.close) + kCloseLen);
    out.script.append(text.substr(cursor, open - cursor));
    php::CodeRegion r;
    r.CodeStart = island.open;
    r.CodeEnd = static_cast<int64_t>(end);
    // Taken after the host text is appended, so removed islands don't count: in
    // "a=<?=$x?>;b=<?=$y?>" the offsets are 2 and 5. Adjacent islands share one offset.
    r.HostOffset = static_cast<int64_t>(out.script.size());
    r.Text = Dedent(text.substr(open, end - open));
    const size_t code_end = island.close < 0 ? text.size() : static_cast<size_t>(island.close);
    r.NetDelta = PhpBraceBalance(text.substr(open, code_end - open));
    // "}" alone gives -1 before and after, but "} else {" balances to 0 and moves nothing.
    r.PreDelta = r.NetDelta < 0 ? r.NetDelta : 0;
    r.BaseLevel = 0;
    out.offsets.push_back(r.HostOffset);
    out.regions.push_back(std::move(r));
    cursor = end;
  }
  out.script.append(text.substr(cursor));
  return out;
}

}  // namespace phpq::format::js
