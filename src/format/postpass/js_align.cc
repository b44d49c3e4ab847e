// Alignment inside JavaScript content: object property values, several on
// one line or one per line, and the "=" of consecutive assignments.
#include <array>

#include "base/bracket_depth.h"
#include "format/postpass/line_frame.h"
#include "format/postpass/postpass_steps.h"
#include "format/postpass/postpass_texts.h"

namespace phpq::format {

// Defined in comment_css_align.cc. The signature here must match that definition, or the program
// no longer links.
std::optional<AlignItem> JsPropertyItem(const Line& line, const RegionIndex& regions);

namespace {

// "var", "let" and "const" must stay the first three, because BeginsWithKeyword skips them by
// index. The array size must equal the number of words: a spare entry would be an empty word,
// which matches an empty line.
constexpr std::array<std::string_view, 38> kJsKeywords = {
    "var",    "let",      "const",    "if",         "else",    "for",     "while",  "do",
    "switch", "case",     "default",  "try",        "catch",   "finally", "throw",  "return",
    "break",  "continue", "function", "class",      "extends", "new",     "delete", "typeof",
    "void",   "in",       "of",       "instanceof", "import",  "export",  "from",   "as",
    "yield",  "await",    "async",    "static",     "get",     "set"};

// The walk of the JavaScript colon scanners: quotes, template literals with
// their embedded expressions skipped, block comments, "//" ending the walk;
// `at(i, top)` sees every other byte with whether all depths are 0. It
// returns false to stop.
template <class At>
void WalkJsLine(std::string_view line, At at) {
  // Depth starts at 0 on each line, so properties of an object opened on an earlier line count as
  // top level.
  base::BracketDepth brackets;
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '\'' || c == '"') {
      // Ends on the closing quote, which the outer increment passes. A backslash skips the byte
      // after it, so an escaped quote does not end the string; an unclosed string uses up the
      // line.
      for (++i; i < n && line[i] != c; ++i) {
        if (line[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '`') {
      for (++i; i < n && line[i] != '`'; ++i) {
        if (line[i] == '\\') {
          ++i;
        } else if (line[i] == '$' && i + 1 < n && line[i + 1] == '{') {
          // Counts the braces of the embedded expression so that an object literal inside it does
          // not end it early. Strings are skipped separately, as a "}" within one must not count.
          int depth = 1;
          for (i += 2; i < n && depth > 0; ++i) {
            const char e = line[i];
            if (e == '\'' || e == '"') {
              for (++i; i < n && line[i] != e; ++i) {
                if (line[i] == '\\') ++i;
              }
            } else if (e == '{') {
              ++depth;
            } else if (e == '}') {
              --depth;
            }
          }
          --i;  // the loop steps past the closing brace
        }
      }
      continue;
    }
    if (c == '/' && i + 1 < n && line[i + 1] == '*') {
      const size_t close = line.find(kBlockCommentCloser, i + 2);
      // An unclosed comment covers the rest of the line, so the callback sees nothing more.
      if (close == std::string_view::npos) return;
      i = close + 1;
      continue;
    }
    if (c == '/' && i + 1 < n && line[i + 1] == '/') return;
    // Brackets are used up here and never reach the callback.
    if (brackets.Step(c)) continue;
    if (!at(i, brackets.AtTop())) return;
  }
}

}  // namespace

bool BeginsWithKeyword(std::string_view line, bool statement_keywords_only) {
  const std::string_view t = TrimLeftSet(line);
  // Starting at 3 leaves out the declaration words, so "let a = 1" is no keyword line for the
  // assignment step but is one for the property steps.
  for (size_t k = statement_keywords_only ? 3 : 0; k < kJsKeywords.size(); ++k) {
    const std::string_view word = kJsKeywords[k];
    if (t.substr(0, word.size()) != word) continue;
    // The word must end at a blank or at the end of the line, so "constant = 1" does not match
    // "const".
    if (t.size() == word.size() || t[word.size()] == ' ' || t[word.size()] == '\t') return true;
  }
  return false;
}

// Collects every top-level comma and single colon; both colons of "::" are left out. The callback
// always returns true, so the walk covers the whole line.
JsColons ScanJsLineColons(std::string_view line) {
  JsColons out;
  WalkJsLine(line, [&](size_t i, bool top) {
    if (!top) return true;
    if (line[i] == ',') out.commas.push_back(static_cast<int64_t>(i));
    if (line[i] == ':' && i > 0 && line[i - 1] != ':' &&
        !(i + 1 < line.size() && line[i + 1] == ':')) {
      out.colons.push_back(static_cast<int64_t>(i));
    }
    return true;
  });
  return out;
}

int64_t FindJsColon(std::string_view line) {
  int64_t found = -1;
  WalkJsLine(line, [&](size_t i, bool top) {
    // A colon at index 0 has no key before it and is passed over. Returning false stops the walk
    // at the first hit.
    if (top && line[i] == ':' && i > 0 && line[i - 1] != ':') {
      found = static_cast<int64_t>(i);
      return false;
    }
    return true;
  });
  return found;
}

std::string AlignJsPropertiesInLine(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  return RewriteLines(text, regions, [&](const Line& l) -> std::optional<std::string> {
    const JsColons scan = ScanJsLineColons(l.text);
    if (scan.colons.size() < 2) return std::nullopt;
    // The first colon stands for the whole line; the size check above ensures it exists.
    if (regions.KindAt(l.offset + scan.colons.front()) != kScriptKind) return std::nullopt;
    if (BeginsWithKeyword(l.text, false)) return std::nullopt;
    // The mark is one byte long and is written back as `before_pad`. "a: 1, bcd: 2" has key widths
    // 1 and 3, so 3 blanks and 1 follow the colons: "a:   1, bcd: 2".
    return AlignKeyedItems(l.text, scan.colons, scan.commas, 1, ":", "", false);
  });
}

std::string AlignJsProperties(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  auto split = [&](const Line& line) { return JsPropertyItem(line, regions); };
  auto starts = [](const AlignItem& item) { return item.kind == kScriptKind; };
  auto joins = [](const AlignItem& first, const AlignItem& item) {
    return item.kind == first.kind;
  };
  return AlignGroups(text, regions, split, starts, joins);
}

// Returns 0 for no assignment, 1 for a declaration and 2 for a plain assignment. `split` may be
// null and is written only when the result is not 0.
int ClassifyJsAssignment(std::string_view line, OperatorSplit* split) {
  // The target check is off because JavaScript targets such as "x.y" begin with neither "$" nor
  // the constant keyword.
  const OperatorSplit s = SplitAtFirstOperator(line, 1, false);
  if (s.kind == 0) return 0;
  // Drops statements such as "return x = 1", while the three declaration words pass and are told
  // apart below.
  if (BeginsWithKeyword(line, true)) return 0;
  if (split != nullptr) *split = s;
  const std::string_view left = Trimmed(s.left);
  for (std::string_view word : {"var", "let", "const"}) {
    if (left.substr(0, word.size()) != word) continue;
    // The byte after the word decides: "let a" is a declaration, "letter" a plain target.
    if (left.size() == word.size() || left[word.size()] == ' ' || left[word.size()] == '\t') {
      return 1;
    }
  }
  return 2;
}

std::string AlignJsVariableAssignments(std::string_view text, const FormatRegionList& list) {
  const RegionIndex regions(list);
  auto split = [&](const Line& line) -> std::optional<AlignItem> {
    OperatorSplit s;
    const int cls = ClassifyJsAssignment(line.text, &s);
    if (cls == 0) return std::nullopt;
    AlignItem item;
    item.indent = s.indent;
    item.left = s.left;
    item.after = std::string(s.op) + std::string(s.rest);
    // Looked up at the operator, not the line start, since a line can begin in one region and hold
    // its "=" in another.
    item.kind = regions.KindAt(line.offset + s.pos);
    item.marker = cls == 1 ? "1" : "2";
    return item;
  };
  // The class travels in the marker: declarations and plain assignments
  // never share a group.
  auto starts = [](const AlignItem& item) { return item.kind == kScriptKind; };
  auto joins = [&](const AlignItem& first, const AlignItem& item) {
    return item.marker == first.marker && item.kind == first.kind;
  };
  return AlignGroups(text, regions, split, starts, joins);
}

}  // namespace phpq::format
