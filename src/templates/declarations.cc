/*
 * Collects which variables a template text declares, where it does so, and where variables are
 * used. Both declaration scans go through ScopedDeclarations, which keeps a stack of scopes over
 * WalkTags and drops a scope's records at an end word, so they return what is still in scope at
 * the end of the text. The scan for uses ignores scopes and reports the root name of a path.
 * MergeDeclaredTypes then lays the types from annotations over the collected variables. Offsets
 * and columns count bytes, not characters.
 */
#include "templates/declarations.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/text.h"
#include "base/utf8.h"
#include "templates/catalogue.h"
#include "templates/scanner.h"
#include "templates/tag_walk.h"
#include "templates/text_utils.h"
#include "types/intern.h"

namespace phpq::templates {

namespace {

struct TagWords {
  std::string_view word;
  std::string lower;
  std::string_view rest;
};

// Relies on FirstWord returning a prefix of the trimmed body, because its length cuts off the
// rest: "set x = 1" gives the word set and the rest "x = 1". The word keeps its case for exact
// comparison, lower is a copy.
TagWords WordsOf(std::string_view body) {
  const std::string_view trimmed = base::TrimSpace(body);
  TagWords w;
  w.word = FirstWord(trimmed);
  w.lower = types::LowerText(w.word);
  w.rest = base::TrimSpace(trimmed.substr(w.word.size()));
  return w;
}

struct Declared {
  std::string_view name;
  int8_t kind;
  bool loop = false;  // the loop variable a "for" adds after its names
};

// The names a tag declares; the directive word compares exactly ("FOR"
// declares nothing). `loop` marks the loop variable added after the names.
std::vector<Declared> DeclaredBy(const TagWords& w) {
  std::vector<Declared> out;
  if (w.word == "set" || w.word == "with") {
    const std::string_view name = LeadingVariableName(w.rest);
    if (!name.empty()) out.push_back({name, w.word == "set" ? kSetVariable : kWithVariable});
  } else if (w.word == "for" || w.word == "foreach") {
    for (std::string_view n : LoopVariableNames(w.rest)) out.push_back({n, kLoopVariableKind});
    // This name is not written in the tag, so the flag lets CollectDeclarations give it an empty
    // range at the tag start instead of searching for it.
    out.push_back({kLoopVariable, kLoopVariableKind, true});
  } else if (w.word == "macro") {
    for (std::string_view n : MacroParameterNames(w.rest)) out.push_back({n, kMacroParameter});
  }
  return out;
}

// The scope walk both declaration scans share: `make` turns one declared
// name of a tag into a record.
template <class Record, class Make>
std::vector<Record> ScopedDeclarations(std::string_view content, Make&& make) {
  // The outermost scope is there from the start and is never popped, so scopes.back() stays valid
  // even after a stray end word.
  std::vector<std::vector<Record>> scopes(1);
  WalkTags(content, [&](const TagVisit& v) {
    if (v.kind != '%') return;
    const TagWords w = WordsOf(v.body);
    std::vector<Record>* into = &scopes.back();
    // The opener's own names go into the new scope: "for item in items" puts item there and endfor
    // removes it. EndWordOf lowers the word, so FOR opens a scope too, although it declares
    // nothing.
    if (!EndWordOf(w.word).empty()) {
      scopes.emplace_back();
      into = &scopes.back();
    } else if (IsEndWord(w.lower)) {
      if (scopes.size() > 1) scopes.pop_back();
      return;
    }
    make(v, w, into);
  });
  std::vector<Record> out;
  // Scopes still open at the end are kept, outermost first, so a text that stops inside a for body
  // still yields its loop names.
  for (auto& scope : scopes) {
    for (Record& r : scope) out.push_back(std::move(r));
  }
  return out;
}

bool IsDigitOrWord(char c) { return IsNameChar(c); }

bool IsUseDirective(std::string_view lw) {
  static constexpr std::string_view kWords[] = {"do",   "if",    "for",    "elif",
                                                "with", "while", "elseif", "foreach"};
  return std::find(std::begin(kWords), std::end(kWords), lw) != std::end(kWords);
}

}  // namespace

std::string_view VariableOriginText(int kind) {
  switch (kind) {
    case kSetVariable:
      return "Set via {% set %}";
    case kWithVariable:
      return "Declared via {% with %}";
    case kLoopVariableKind:
      return "Loop variable from {% for %}";
    case kMacroParameter:
      return "Macro parameter";
    case kEngineWideVariable:
      return "Engine-wide variable";
    case kLayoutContentVariable:
      return "Layout content variable";
    default:
      return "Passed to render()";
  }
}

// Returns the half-open byte range of a whole-word match. For item in "items item" the hit at 0 is
// followed by s and rejected; the hit at 6 stands free and gives 6 and 10.
std::pair<int64_t, int64_t> FindWord(std::string_view content, int64_t from,
                                     std::string_view word) {
  if (word.empty()) return {-1, -1};
  size_t at = from < 0 ? 0 : static_cast<size_t>(from);
  while (at <= content.size()) {
    const size_t hit = content.find(word, at);
    if (hit == std::string_view::npos) break;
    const size_t end = hit + word.size();
    const bool free_before = hit == 0 || !IsDigitOrWord(content[hit - 1]);
    const bool free_after = end >= content.size() || !IsDigitOrWord(content[end]);
    if (free_before && free_after) return {static_cast<int64_t>(hit), static_cast<int64_t>(end)};
    // Going on behind the rejected hit loses nothing for a word made of name characters: a match
    // starting inside it would have a name character before it.
    at = end;
  }
  return {-1, -1};
}

int64_t ColumnAt(std::string_view content, int64_t offset) {
  if (offset < 0) return 1;
  const size_t n = std::min(static_cast<size_t>(offset), content.size());
  // The test for 0 keeps n - 1 from wrapping round, which would search the whole text. In "ab\ncd"
  // offset 4 finds the line feed at 2 and gives column 2.
  const size_t lf = n == 0 ? std::string_view::npos : content.rfind('\n', n - 1);
  return lf == std::string_view::npos ? static_cast<int64_t>(n) + 1 : static_cast<int64_t>(n - lf);
}

std::pair<int64_t, int64_t> LineAndColumnAt(std::string_view content, int64_t offset,
                                            int64_t line) {
  if (offset < 0) return {line, 1};
  const size_t n = std::min(static_cast<size_t>(offset), content.size());
  const int64_t column = ColumnAt(content, offset);
  if (column == 1 && n > 0) {
    return {1 + std::count(content.begin(), content.begin() + static_cast<ptrdiff_t>(n), '\n'), 1};
  }
  return {line, column};
}

std::vector<LocalDeclaration> CollectDeclarations(std::string_view content) {
  return ScopedDeclarations<LocalDeclaration>(
      content, [&](const TagVisit& v, const TagWords& w, std::vector<LocalDeclaration>* into) {
        const int64_t tag_start = static_cast<int64_t>(v.start);
        const int64_t tag_end = static_cast<int64_t>(v.end);
        // Steps over the two opening characters. With "{% for k, v in items %}" at offset 0, k is
        // found at 7 to 8, search moves to 8, and v is found at 10 to 11.
        int64_t search = tag_start + 2;
        const bool single = w.word == "set" || w.word == "with";
        for (const Declared& d : DeclaredBy(w)) {
          LocalDeclaration r;
          r.Name = d.name;
          r.Kind = d.kind;
          r.Line = v.line;
          r.TagStart = tag_start;
          r.TagEnd = tag_end;
          if (single) {
            std::tie(r.Start, r.End) = FindWord(content, search, d.name);
          } else if (d.loop) {
            r.Start = r.End = tag_start;
          } else {
            const auto [s, e] = FindWord(content, search, d.name);
            if (s >= 0) {
              r.Start = s;
              r.End = e;
              search = e;
            }
          }
          into->push_back(std::move(r));
        }
      });
}

std::vector<TemplateVariable> CollectTemplateVariables(std::string_view content) {
  return ScopedDeclarations<TemplateVariable>(
      content, [&](const TagVisit& v, const TagWords& w, std::vector<TemplateVariable>* into) {
        for (const Declared& d : DeclaredBy(w)) {
          into->push_back({std::string(d.name), d.kind, v.line,
                           std::string(VariableOriginText(d.kind)), std::string()});
        }
      });
}

std::vector<TemplateIndexEntry> CollectVariableUses(std::string_view content) {
  std::vector<TemplateIndexEntry> out;
  std::vector<TemplateToken> tokens;
  std::string lower_buf;
  WalkTags(content, [&](const TagVisit& v) {
    std::string_view expr;
    size_t base = v.body_at;
    if (v.kind == '%') {
      const std::string_view trimmed = base::TrimSpace(v.body);
      const std::string_view word = FirstWord(trimmed);
      if (!IsUseDirective(types::LowerView(word, lower_buf))) return;
      expr = base::TrimSpace(trimmed.substr(word.size()));
      const size_t at = v.body.find(expr);
      base = v.body_at + (at == std::string_view::npos ? 0 : at);
    } else if (v.kind == '{') {
      expr = v.body;
    } else {
      return;
    }
    ScanTemplateExpression(expr, &tokens);
    for (const TemplateToken& t : tokens) {
      std::string_view name;
      if (t.Kind == TemplateTokenKind::kIdentifier) {
        name = t.Text;
      } else if (t.Kind == TemplateTokenKind::kPath) {
        // Cuts a path down to its root variable: user.name and user->name both give cut 4 and the
        // name user. Without either sign the whole text stays.
        size_t cut = t.Text.size();
        for (size_t j = 0; j < t.Text.size(); ++j) {
          if (t.Text[j] == '.' || t.Text.substr(j, 2) == "->") {
            cut = j;
            break;
          }
        }
        name = t.Text.substr(0, cut);
      } else {
        continue;
      }
      if (IsReservedWord(types::LowerView(name, lower_buf))) continue;
      TemplateIndexEntry e;
      e.Name = name;
      e.Start = static_cast<int64_t>(base) + t.Start;
      e.End = e.Start + static_cast<int64_t>(name.size());
      e.Kind = EntryKind::kUsed;
      e.Origin = EntryOrigin::kTemplate;
      std::tie(e.Line, e.Column) = LineAndColumnAt(content, e.Start, v.line);
      out.push_back(std::move(e));
    }
  });
  return out;
}

// Names match regardless of case. The map holds indexes because push_back may move the elements.
// With the variable a and annotations a: int and b: string, a gets int and b is appended at index
// 1; a second annotation of b would replace its type.
std::vector<TemplateVariable> MergeDeclaredTypes(std::vector<TemplateVariable> variables,
                                                 const std::vector<TypeDeclaration>& declarations) {
  if (declarations.empty()) return variables;
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> at;
  for (size_t i = 0; i < variables.size(); ++i) {
    at.emplace(types::LowerText(variables[i].Name), i);  // the first occurrence stays
  }
  for (const TypeDeclaration& d : declarations) {
    std::string key = types::LowerText(d.Name);
    const auto it = at.find(key);
    if (it != at.end()) {
      variables[it->second].Type = d.Type;
      continue;
    }
    // Has to run before push_back, while size() is still the index the new variable will get.
    at.emplace(std::move(key), variables.size());
    variables.push_back({d.Name, kSetVariable, d.Line, d.Label, d.Type});
  }
  return variables;
}

// Annotations are read from the whole content without regard to scopes, so a name annotated inside
// a closed block is appended even when the tag scan has dropped it.
std::vector<TemplateVariable> TemplateVariables(std::string_view content) {
  return MergeDeclaredTypes(CollectTemplateVariables(content), ScanTypeDeclarations(content));
}

}  // namespace phpq::templates
