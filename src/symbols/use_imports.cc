/*
 * Indexes imports by normalized keys, merges new ones in and computes the line edit that rewrites
 * a section's use statements. An edit starts from the merged list, prints it as a sorted block,
 * then scans the source lines that the old statements span to make sure that nothing but
 * statements, comments and white space would be replaced. Wherever that cannot be shown, the
 * result is no edit rather than a partial one. Lookups, merging and printing share the same key
 * functions, so they agree on when two names are equal.
 */
#include "symbols/use_imports.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

#include "base/text.h"
#include "types/intern.h"
#include "types/text_builder.h"

namespace phpq::symbols {
namespace {

// Serves both as the index into the per-kind maps and as the order of the groups in the printed
// block, so changing a number here moves a group too.
size_t KindIndex(ImportKind kind) {
  switch (kind) {
    case ImportKind::kFunction:
      return 1;
    case ImportKind::kConst:
      return 2;
    default:
      return 0;
  }
}

std::string_view LastSegment(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A line can carry both flags, which makes ReplaceUseBlockEdit give up. A line with neither is
// blank and is not carried over into the new text.
struct LineMarks {
  bool use = false;
  bool comment = false;
};

// Marks what stands on each line of [first, last] besides white space; false
// when anything but use statements and comments does.
bool MarkSpan(std::string_view text, std::span<const UseStatement> statements, int32_t first,
              int32_t last, std::vector<LineMarks>& marks) {
  marks.assign(static_cast<size_t>(last - first + 1), {});
  const size_t begin = static_cast<size_t>(LineStart(text, first));
  const size_t end = static_cast<size_t>(LineStart(text, last)) + LineLength(text, last);
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const UseStatement& s : statements) {
    const base::Position* p = s.node->GetPosition();
    if (p == nullptr) return false;
    ranges.emplace_back(static_cast<size_t>(p->StartPos), static_cast<size_t>(p->EndPos));
  }
  // The scan below moves forward only and tests one pending range at a time, which works only with
  // the ranges in source order.
  std::sort(ranges.begin(), ranges.end());
  int32_t line = first;
  size_t next_range = 0;
  size_t i = begin;
  while (i < end) {
    // Statement ranges are tested before anything else, so the text inside a use statement is
    // never judged as foreign code. Each line feed inside one advances the line, which marks all
    // lines of a statement written over several.
    if (next_range < ranges.size() && i >= ranges[next_range].first) {
      const size_t stop = std::min(ranges[next_range].second, end);
      for (size_t k = i; k < stop; ++k) {
        marks[line - first].use = true;
        if (text[k] == '\n') ++line;
      }
      marks[line - first].use = true;
      i = std::max(stop, i + 1);
      ++next_range;
      continue;
    }
    const char c = text[i];
    // The view stops at the end of the last line, so a block comment that begins there but closes
    // further down finds no end and the scan fails.
    const std::string_view at = text.substr(i, end - i);
    if (c == '\n') {
      ++line;
      ++i;
    } else if (base::IsAsciiSpace(c)) {
      ++i;
    } else if (at.starts_with("/*")) {
      const size_t close = at.find("*/", 2);
      if (close == std::string_view::npos) return false;
      for (size_t k = 0; k < close + 2; ++k) {
        marks[line - first].comment = true;
        if (at[k] == '\n') ++line;
      }
      i += close + 2;
    } else if (at.starts_with("//") || (c == '#' && !at.starts_with("#["))) {
      const size_t lf = at.find('\n');
      const std::string_view comment = at.substr(0, lf);
      // A closing tag ends PHP code even inside a line comment, so what follows it on the line is
      // not comment text.
      if (comment.find("?>") != std::string_view::npos) return false;
      marks[line - first].comment = true;
      i += comment.size();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// For a constant, App\Sub\MAX gives the key app\sub\MAX: the namespace part is folded and the
// constant's own name is not. A constant without a namespace is its own key.
std::string ImportNameKey(ImportKind kind, std::string_view name) {
  if (kind != ImportKind::kConst) return types::LowerText(name);
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) return std::string(name);
  return types::LowerText(name.substr(0, slash + 1)) + std::string(name.substr(slash + 1));
}

std::string ImportAliasKey(ImportKind kind, std::string_view alias) {
  return kind == ImportKind::kConst ? std::string(alias) : types::LowerText(alias);
}

// The maps hold positions, not pointers, so they stay right when the set is copied or moved. The
// returned pointer refers into imports and is valid only while that vector is left unchanged.
const UseImport* ImportSet::ByFqcn(ImportKind kind, std::string_view name) const {
  const auto& map = by_fqcn[KindIndex(kind)];
  auto it = map.find(ImportNameKey(kind, name));
  return it == map.end() ? nullptr : &imports[it->second];
}

const UseImport* ImportSet::ByAlias(ImportKind kind, std::string_view alias) const {
  const auto& map = by_alias[KindIndex(kind)];
  auto it = map.find(ImportAliasKey(kind, alias));
  return it == map.end() ? nullptr : &imports[it->second];
}

std::optional<std::pair<const UseImport*, std::string>> ImportSet::LongestClassImport(
    std::string_view name) const {
  const std::string lower = types::LowerText(name);
  const UseImport* best = nullptr;
  std::string tail;
  for (const UseImport& imp : imports) {
    if (imp.kind != ImportKind::kClass) continue;
    const std::string fqcn = types::LowerText(imp.fqcn);
    std::string rest;
    if (fqcn == lower) {
      rest.clear();
    } else if (lower.size() > fqcn.size() + 1 && lower.starts_with(fqcn) &&
               lower[fqcn.size()] == '\\') {
      rest = std::string(name.substr(imp.fqcn.size() + 1));
    } else {
      continue;
    }
    // With App and App\Model both imported, App\Model\User goes to the longer one. Of two equally
    // long matches the first stays.
    if (best == nullptr || imp.fqcn.size() > best->fqcn.size()) {
      best = &imp;
      tail = std::move(rest);
    }
  }
  if (best == nullptr) return std::nullopt;
  return std::make_pair(best, tail);
}

ImportSet BuildImportSet(std::vector<UseImport> imports) {
  ImportSet set;
  set.imports = std::move(imports);
  for (size_t i = 0; i < set.imports.size(); ++i) {
    const UseImport& imp = set.imports[i];
    // emplace leaves a key that is already present alone, which is how the first import of a name
    // or alias wins.
    set.by_fqcn[KindIndex(imp.kind)].emplace(ImportNameKey(imp.kind, imp.fqcn), i);
    set.by_alias[KindIndex(imp.kind)].emplace(ImportAliasKey(imp.kind, imp.alias), i);
  }
  return set;
}

// The alias is part of the key, so one class imported under two aliases counts as two imports and
// a merge keeps both.
std::string ImportKey(const UseImport& imp) {
  return std::string(String(imp.kind)) + "|" + ImportNameKey(imp.kind, imp.fqcn) + "|" +
         ImportAliasKey(imp.kind, imp.alias);
}

std::vector<UseImport> MergeImports(std::span<const UseImport> existing,
                                    std::span<const UseImport> added) {
  std::vector<UseImport> out(existing.begin(), existing.end());
  std::set<std::string> keys;
  for (const UseImport& imp : existing) keys.insert(ImportKey(imp));
  for (const UseImport& imp : added) {
    if (keys.insert(ImportKey(imp)).second) out.push_back(imp);
  }
  return out;
}

std::string RenderUseBlock(std::span<const UseImport> imports, std::string_view indent) {
  if (imports.empty()) return {};
  std::vector<UseImport> sorted(imports.begin(), imports.end());
  std::sort(sorted.begin(), sorted.end(), [](const UseImport& a, const UseImport& b) {
    if (KindIndex(a.kind) != KindIndex(b.kind)) return KindIndex(a.kind) < KindIndex(b.kind);
    const std::string fa = types::LowerText(a.fqcn), fb = types::LowerText(b.fqcn);
    if (fa == fb) return types::LowerText(a.alias) < types::LowerText(b.alias);
    return fa < fb;
  });
  types::BuilderPool& pool = types::TextBuilderPool();
  std::unique_ptr<types::TextBuilder> builder = pool.Get();
  std::string& out = builder->Str();
  for (size_t i = 0; i < sorted.size(); ++i) {
    const UseImport& imp = sorted[i];
    if (i > 0) out += imp.kind == sorted[i - 1].kind ? "\n" : kGroupSeparator;
    out += indent;
    out += kUseOpener;
    if (imp.kind == ImportKind::kFunction) (out += kFunctionImportWord) += ' ';
    if (imp.kind == ImportKind::kConst) (out += kConstImportWord) += ' ';
    out += imp.fqcn;
    // An alias that only repeats the last segment is left out unless it was written explicitly.
    // The comparison follows the kind: for a class A\Foo the alias foo is redundant, for a
    // constant A\FOO it is not and gets printed.
    if (!imp.alias.empty() &&
        (imp.explicit_alias ||
         ImportAliasKey(imp.kind, imp.alias) != ImportAliasKey(imp.kind, LastSegment(imp.fqcn)))) {
      out += kAliasSeparator;
      out += imp.alias;
    }
    out += ';';
  }
  // out refers to the builder's own string, so the text must be copied before the builder goes
  // back to the pool.
  std::string text = out;
  pool.Put(std::move(builder));  // the pool drops builders above its limit
  return text;
}

std::optional<LineEdit> ReplaceUseBlockEdit(std::string_view source, const ast::Node* root,
                                            const NamespaceSection& section,
                                            std::span<const UseImport> imports) {
  const std::vector<UseStatement> statements = ReadUseStatements(section.statements);
  const std::string indent =
      section.braced ? NamespaceBodyIndent(section.namespace_node, source) : std::string();
  const std::string block = RenderUseBlock(imports, indent);
  if (statements.empty()) {
    if (imports.empty()) return std::nullopt;
    const std::optional<int32_t> line =
        ImportInsertionLine(root, source, section.namespace_node != nullptr ? section.start : -1);
    if (!line) return std::nullopt;
    return InsertBlockEdit(source, *line, block);
  }
  int32_t first = std::numeric_limits<int32_t>::max(), last = -1;
  for (const UseStatement& s : statements) {
    const base::Position* p = s.node->GetPosition();
    if (p == nullptr) return std::nullopt;
    // Node positions count lines from 1, while the edit and the line helpers count from 0.
    first = std::min(first, p->StartLine - 1);
    last = std::max(last, p->EndLine - 1);
  }
  std::vector<LineMarks> marks;
  if (!MarkSpan(source, statements, first, last, marks)) return std::nullopt;
  std::string new_text;
  // Comment lines move above the block in their old order. A use of B, a comment line and a use of
  // A become the comment, then A, then B.
  for (int32_t k = first; k <= last; ++k) {
    const LineMarks& m = marks[k - first];
    if (m.use && m.comment) return std::nullopt;  // the comment would be lost
    if (m.comment) {
      new_text += LineAt(source, k);
      new_text += '\n';
    }
  }
  const bool crlf = UsesCrlf(source);
  if (block.empty() && !new_text.empty()) {
    new_text.pop_back();
    if (crlf && new_text.ends_with('\r')) new_text.pop_back();
  }
  new_text += WithLineEnding(block, crlf);
  if (crlf && !block.empty() && LineAt(source, last).ends_with('\r')) new_text += '\r';
  // A block that is already sorted and complete produces the same text and therefore no edit.
  if (new_text == LinesText(source, first, last)) return std::nullopt;
  LineEdit edit;
  edit.start_line = first;
  edit.end_line = last;
  edit.end_character = LineLength(source, last);
  edit.new_text = std::move(new_text);
  return edit;
}

std::optional<LineEdit> UseBlockEdit(std::string_view source, const ast::Node* root,
                                     std::span<const UseImport> existing,
                                     std::span<const UseImport> added) {
  const std::vector<NamespaceSection> sections = NamespaceSections(root);
  if (sections.size() != 1) return std::nullopt;
  const std::vector<UseImport> merged = MergeImports(existing, added);
  // Existing imports alone are enough to go on: with nothing added, the result may still be an
  // edit that only sorts them.
  if (existing.empty() && merged.empty()) return std::nullopt;
  return ReplaceUseBlockEdit(source, root, sections[0], merged);
}

}  // namespace phpq::symbols
