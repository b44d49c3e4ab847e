/*
 * Cuts the text of nodes out of the source bytes, compares names and constants in the tree, and
 * re-indents text that is moved. The rules use the comparisons to decide whether a pattern
 * matches, then build their replacement from the slices. The functions share no state. Slices are
 * views into the source passed in and variable names are views of the tree's own text, so both
 * must outlive the results; Reindent returns a new string.
 */
#include "infer/codestyle/style_source.h"

#include <algorithm>
#include <vector>

#include "ast/nodes.h"
#include "base/utf8.h"
#include "infer/codestyle/style_texts.h"

namespace phpq::infer::codestyle {

std::string_view Slice(std::string_view source, int64_t start, int64_t end) {
  // Clamping comes before the casts to size_t, where a negative offset would turn into a huge one.
  // With 10 bytes of source, [-2, 15) gives all 10 and [8, 5) gives nothing.
  start = std::max<int64_t>(start, 0);
  end = std::min<int64_t>(end, static_cast<int64_t>(source.size()));
  if (start >= end) return {};
  return source.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string_view SourceText(std::string_view source, const ast::Node* node) {
  if (node == nullptr) return {};
  const ast::Position* p = node->GetPosition();
  if (p == nullptr) return {};
  return Slice(source, p->StartPos, p->EndPos);
}

bool NameEquals(const ast::Node* node, std::string_view text) {
  if (const auto* id = ast::As<ast::Identifier>(node)) return base::EqualFold(id->Value, text);
  if (const auto* part = ast::As<ast::NameNamePart>(node)) {
    return base::EqualFold(part->Value, text);
  }
  if (const auto* name = ast::As<ast::NameName>(node)) {
    // A qualified name such as `Foo\null` has two parts and does not match; the recursion goes
    // down to the single part.
    return name->Parts.size() == 1 && NameEquals(name->Parts[0], text);
  }
  return false;
}

namespace {

// The name comparison folds case, so `NULL` and `Null` count as the constant too.
bool IsConst(const ast::Node* node, std::string_view name) {
  const auto* fetch = ast::As<ast::ExprConstFetch>(node);
  return fetch != nullptr && NameEquals(fetch->Const, name);
}

}  // namespace

bool IsNullConst(const ast::Node* node) { return IsConst(node, "null"); }
bool IsTrueConst(const ast::Node* node) { return IsConst(node, "true"); }
bool IsFalseConst(const ast::Node* node) { return IsConst(node, "false"); }

std::string_view PlainVariableName(const ast::Node* node) {
  const auto* var = ast::As<ast::ExprVariable>(node);
  if (var == nullptr) return {};
  // In a variable variable such as `$$x` the name is not an Identifier, so the result is empty.
  const auto* id = ast::As<ast::Identifier>(var->Name);
  return id != nullptr ? id->Value : std::string_view();
}

bool SameVariable(const ast::Node* a, const ast::Node* b) {
  const std::string_view x = PlainVariableName(a), y = PlainVariableName(b);
  // An empty name means "not a plain variable", so two such nodes must not compare equal just
  // because both names are empty.
  return !x.empty() && x == y;
}

namespace {

bool IsIndentByte(char c) { return c == ' ' || c == '\t'; }

bool HasContent(std::string_view line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return kTrimSet.find(c) == std::string_view::npos; });
}

}  // namespace

std::string Reindent(std::string_view text, std::string_view indent) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // The first line with content sets the indentation to strip; blank lines before it say nothing
  // about the block.
  std::string_view own;
  bool found = false;
  for (std::string_view line : lines) {
    if (!HasContent(line)) continue;
    size_t n = 0;
    while (n < line.size() && IsIndentByte(line[n])) ++n;
    own = line.substr(0, n);
    found = true;
    break;
  }
  // With no indentation to strip, the indent is put once before the first content and the later
  // lines stay as they are.
  if (!found || own.empty()) {
    const size_t first = text.find_first_not_of(kTrimSet);
    std::string out(indent);
    if (first != std::string_view::npos) out += text.substr(first);
    return out;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    std::string_view line = lines[i];
    // Deeper lines keep their extra indentation: with 8 spaces of its own and a 4-space `indent`,
    // a line at 12 ends up at 8. Blank lines and lines indented differently are copied unchanged.
    if (HasContent(line) && line.substr(0, own.size()) == own) {
      out += indent;
      out += line.substr(own.size());
    } else {
      out += line;
    }
  }
  return out;
}

}  // namespace phpq::infer::codestyle
