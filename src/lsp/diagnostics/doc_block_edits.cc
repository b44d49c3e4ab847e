/*
 * Computes text edits that bring a PHPDoc comment in line with the declaration below it. A
 * diagnostic's line leads to a declaration, whose comment token and signature are gathered into
 * one record; the comment is split into content lines, the signature's order decides where a new
 * tag goes, and the result is either a one-line insertion or the whole comment rendered again.
 * Token lines count from 1 and edit lines from 0, so much of the arithmetic converts between the
 * two. Columns are UTF-16 units, while scanning works on bytes.
 */
#include "lsp/diagnostics/doc_block_edits.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/line_table.h"
#include "base/text.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/diagnostics/phpdoc_checks.h"
#include "symbols/type_hint_text.h"

namespace phpq::lsp::diagnostics {
namespace {

constexpr std::string_view kOpener = "/**";
constexpr std::string_view kCloser = "*/";
constexpr std::string_view kMiddlePrefix = " *";
constexpr std::string_view kClosingText = " */";
// Written after the closer line's indentation, which stands before its "*".
constexpr std::string_view kInsertPrefix = "* ";
constexpr std::string_view kParamPrefix = "@param ";
constexpr std::string_view kNameSeparator = " $";
constexpr std::string_view kParamTag = "@param";
constexpr std::string_view kReturnTag = "@return";
constexpr std::string_view kFallbackType = "mixed";
constexpr std::string_view kIndentChars = " \t";
constexpr std::string_view kCrLf = "\r\n";

std::string_view Trim(std::string_view s) { return base::TrimAsciiSpace(s); }

// A single CRLF anywhere in the text makes the inserted breaks CRLF.
std::string LineBreakOf(std::string_view text) {
  return std::string(text.find(kCrLf) != std::string_view::npos ? kCrLf : "\n");
}

// A line of nothing but blanks is all indentation and comes back whole.
std::string IndentOf(std::string_view line) {
  const size_t end = line.find_first_not_of(kIndentChars);
  return std::string(line.substr(0, end == std::string_view::npos ? line.size() : end));
}

int64_t PositionToOffset(std::string_view text, const DocumentPosition& p) {
  const int64_t start = LineStartOffset(text, p.line);
  return base::AdvanceUtf16(text, start, p.character);
}

struct Documented {
  const ast::Node* declaration = nullptr;
  const lexer::Token* doc = nullptr;  // with a position
  std::vector<assist::DocBlockParam> params;
  std::string return_type;
};

std::optional<Documented> DocumentedOf(const ast::Node* declaration) {
  const lexer::Token* doc = DeclarationDocToken(declaration);
  // Without a start line of at least 1 the comment can't be located, and the edits below subtract
  // 1 from it.
  if (doc == nullptr || doc->Value.empty() || doc->Pos.StartLine <= 0) return std::nullopt;
  Documented d;
  d.declaration = declaration;
  d.doc = doc;
  // Only functions and methods have a signature to read. For other declarations the parameters and
  // return type stay empty, so a type lookup falls back to "mixed" and the return type fix gives
  // nothing.
  if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    d.params = assist::ParameterDocEntries(f->Parameters);
    if (f->ReturnType != nullptr) d.return_type = symbols::TypeHintSourceText(f->ReturnType);
  } else if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    d.params = assist::ParameterDocEntries(m->Parameters);
    if (m->ReturnType != nullptr) d.return_type = symbols::TypeHintSourceText(m->ReturnType);
  }
  return d;
}

std::optional<Documented> DocumentedAtLine(const ast::Node* root, std::string_view text,
                                           int64_t line) {
  if (root == nullptr) return std::nullopt;
  const ast::Node* declaration = assist::DeclarationAfter(root, LineStartOffset(text, line));
  // The line comes from a diagnostic and counts from 0, while declarations are matched by token
  // lines from 1, hence the added 1.
  if (declaration == nullptr) declaration = DeclarationStartingAtLine(root, line + 1);
  return DocumentedOf(declaration);
}

std::string_view NameOf(std::string_view written) {
  if (written.starts_with('$')) written.remove_prefix(1);
  return written;
}

// Parameter name to its index; a later equal name wins.
std::map<std::string, int64_t, std::less<>> OrderMap(const std::vector<assist::DocBlockParam>& ps) {
  std::map<std::string, int64_t, std::less<>> order;
  for (size_t i = 0; i < ps.size(); ++i) {
    order[std::string(NameOf(ps[i].name))] = static_cast<int64_t>(i);
  }
  return order;
}

std::string TypeOf(const std::vector<assist::DocBlockParam>& ps, std::string_view name) {
  // An entry of the same name but without a type is passed over, so an untyped parameter ends up
  // as "mixed".
  for (const assist::DocBlockParam& p : ps) {
    if (NameOf(p.name) == name && !p.type_text.empty()) return p.type_text;
  }
  return std::string(kFallbackType);
}

// Picks the content index for a new tag: before the first @param of a later parameter, else after
// the last @param, else before the first other tag, else at the end. With the signature (a, b, c)
// and the lines "Sum.", "@param int $a", "@param int $c", "@return int", b has order 1 and c has
// 2, so b goes to index 2.
int64_t ParamInsertIndex(const std::vector<std::string>& lines,
                         const std::map<std::string, int64_t, std::less<>>& order,
                         std::string_view name) {
  const auto own_it = order.find(name);
  // A name the signature lacks ranks above every real index, so no documented parameter counts as
  // later and the tag goes after the existing ones.
  const int64_t own =
      own_it != order.end() ? own_it->second : static_cast<int64_t>(order.size()) + 1;
  int64_t last_param = -1, first_tag = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line.empty()) continue;
    const std::string n = ParamNameOfTagLine(line);
    if (!n.empty()) {
      const auto it = order.find(n);
      if (it != order.end() && it->second > own) return static_cast<int64_t>(i);
      // Tags naming unknown parameters count here too, so a new tag lands below them rather than
      // among them.
      last_param = static_cast<int64_t>(i);
    } else if (line.starts_with('@') && first_tag < 0) {
      first_tag = static_cast<int64_t>(i);
    }
  }
  if (last_param >= 0) return last_param + 1;
  if (first_tag >= 0) return first_tag;
  return static_cast<int64_t>(lines.size());
}

// The comment's lines rewritten as a block; code sharing its first or last
// line keeps a line of its own.
DocEdit RewriteComment(std::string_view text, const lexer::Token& doc,
                       const std::vector<std::string>& lines) {
  // Lines s to e count from 1, so from is the start of the first line and to the start of the line
  // after the last. The edit therefore replaces whole lines, including what stands around the
  // comment.
  const int64_t s = doc.Pos.StartLine, e = doc.Pos.EndLine;
  const std::string line_break = LineBreakOf(text);
  const int64_t from = LineStartOffset(text, s - 1);
  const int64_t to = LineStartOffset(text, e);
  // The clamps keep the token's offsets inside these lines and its end at or after its start, so
  // the lengths below can't turn negative.
  const int64_t token_start = std::clamp<int64_t>(doc.Pos.StartPos, from, to);
  const int64_t token_end = std::clamp<int64_t>(doc.Pos.EndPos, token_start, to);
  const std::string_view before =
      text.substr(static_cast<size_t>(from), static_cast<size_t>(token_start - from));
  const std::string_view after =
      text.substr(static_cast<size_t>(token_end), static_cast<size_t>(to - token_end));
  const std::string indent = IndentOf(DocumentLine(text, s - 1));
  std::string out;
  if (!Trim(before).empty()) {
    std::string_view kept = before;
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
    out.append(kept).append(line_break);
  }
  out += RenderDocBlock(indent, lines, line_break);
  if (!Trim(after).empty()) {
    // The rest still carries its own line break, so none is added. When only blanks follow the
    // comment they are dropped, as the rendered block already ends with a break.
    out.append(indent).append(after.substr(after.find_first_not_of(kIndentChars)));
  }
  return {{s - 1, 0}, {e, 0}, std::move(out)};
}

struct PendingTag {
  std::string name;
  std::string type;
  int64_t order = 0;
};

std::optional<DocEdit> InsertParamTags(std::string_view text, const Documented& d,
                                       std::vector<PendingTag> pending) {
  if (pending.empty()) return std::nullopt;
  std::vector<std::string> lines = DocContentLines(d.doc->Value);
  const auto order = OrderMap(d.params);
  // The order is looked up again from the signature; a name not found there keeps the order the
  // caller gave it.
  for (PendingTag& p : pending) {
    if (auto it = order.find(p.name); it != order.end()) p.order = it->second;
  }
  // Tags go in by signature order, and equal orders keep the order in which they were reported.
  std::ranges::stable_sort(pending, {}, &PendingTag::order);
  for (const PendingTag& p : pending) {
    // The index is computed anew for each tag because earlier insertions shift the lines. With (a,
    // b) undocumented above a @return, a goes before @return, and b then finds a as the last
    // @param and goes after it.
    const int64_t at = std::clamp<int64_t>(ParamInsertIndex(lines, order, p.name), 0,
                                           static_cast<int64_t>(lines.size()));
    lines.insert(lines.begin() + at,
                 std::string(kParamPrefix) + p.type + std::string(kNameSeparator) + p.name);
  }
  return RewriteComment(text, *d.doc, lines);
}

std::optional<DocEdit> InsertParamTag(std::string_view text, const Documented& d,
                                      std::string_view name) {
  const std::string_view doc = d.doc->Value;
  const std::string type = TypeOf(d.params, name);
  const std::string entry =
      std::string(kParamPrefix) + type + std::string(kNameSeparator) + std::string(name);
  std::vector<std::string> lines = DocContentLines(doc);
  const int64_t index = std::clamp<int64_t>(ParamInsertIndex(lines, OrderMap(d.params), name), 0,
                                            static_cast<int64_t>(lines.size()));
  // A one-line comment has no line to insert between, so it is opened up into a block. A longer
  // one gets a pure insertion that leaves its other lines untouched.
  if (doc.find('\n') == std::string_view::npos) {
    lines.insert(lines.begin() + index, entry);
    return RewriteComment(text, *d.doc, lines);
  }
  const int64_t s = d.doc->Pos.StartLine, e = d.doc->Pos.EndLine;
  const int64_t at = std::min(e - 1, s + index);
  const std::string indent = IndentOf(DocumentLine(text, e - 1));
  return DocEdit{{at, 0}, {at, 0}, indent + std::string(kInsertPrefix) + entry + LineBreakOf(text)};
}

}  // namespace

int64_t LineStartOffset(std::string_view text, int64_t line) {
  size_t at = 0;
  for (int64_t i = 0; i < line; ++i) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return static_cast<int64_t>(text.size());
    at = nl + 1;
  }
  return static_cast<int64_t>(at);
}

int64_t FindDocCloserLine(std::string_view text, int64_t line) {
  const int64_t count = std::ranges::count(text, '\n') + 1;
  line = std::max<int64_t>(line, 0);
  for (int64_t i = line; i < count; ++i) {
    if (DocumentLine(text, i).find(kCloser) != std::string_view::npos) return i;
  }
  // A line past the end skips the forward search, so this one has to start no further than the
  // last line.
  for (int64_t i = std::min(line, count - 1); i >= 0; --i) {
    if (DocumentLine(text, i).find(kCloser) != std::string_view::npos) return i;
  }
  return -1;
}

namespace {

const ast::Node* StartingAt(const ast::NodeList& statements, int64_t line, int depth) {
  // Root statements are at depth 0, those of a namespace at 1 and the members of its classes at 2,
  // so the limit leaves room for ordinary nesting while bounding the recursion.
  if (depth > 3) return nullptr;
  for (const ast::Node* s : statements) {
    const ast::Position* p = s != nullptr ? s->GetPosition() : nullptr;
    if (p == nullptr) continue;
    const ast::NodeList* members = nullptr;
    if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      if (const ast::Node* found = StartingAt(ns->Statements, line, depth + 1)) return found;
      continue;
    }
    if (ast::As<ast::StmtFunction>(s) || ast::As<ast::StmtClassMethod>(s) ||
        ast::As<ast::StmtPropertyList>(s)) {
      if (p->StartLine == line) return s;
      // Function and method bodies are not entered, so declarations nested in them are not found.
      continue;
    }
    if (const auto* c = ast::As<ast::StmtClass>(s)) members = &c->Statements;
    if (const auto* i = ast::As<ast::StmtInterface>(s)) members = &i->Statements;
    if (const auto* t = ast::As<ast::StmtTrait>(s)) members = &t->Statements;
    if (const auto* e = ast::As<ast::StmtEnum>(s)) members = &e->Statements;
    if (members == nullptr) continue;
    // The class-like declaration is tested before its members and wins when both start on the same
    // line.
    if (p->StartLine == line) return s;
    if (const ast::Node* found = StartingAt(*members, line, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

const ast::Node* DeclarationStartingAtLine(const ast::Node* root, int64_t line) {
  const auto* r = ast::As<ast::Root>(root);
  return r != nullptr ? StartingAt(r->Statements, line, 0) : nullptr;
}

std::vector<std::string> DocContentLines(std::string_view doc) {
  // CRLF pairs become a single newline first, so the splitting below has one kind of break to
  // handle.
  std::string normal;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (doc.substr(i).starts_with(kCrLf)) {
      normal += '\n';
      ++i;
    } else {
      normal += doc[i];
    }
  }
  std::string_view t = Trim(normal);
  std::vector<std::string> lines;
  if (t.empty()) return lines;
  if (t.find('\n') == std::string_view::npos) {
    if (t.starts_with(kOpener)) t.remove_prefix(kOpener.size());
    if (t.ends_with(kCloser)) t.remove_suffix(kCloser.size());
    if (!Trim(t).empty()) lines.emplace_back(Trim(t));
    return lines;
  }
  size_t start = t.find('\n') + 1;
  const size_t last = t.rfind('\n');
  while (start <= last) {
    const size_t nl = t.find('\n', start);
    std::string_view line = Trim(t.substr(start, nl - start));
    if (line.starts_with('*')) line = Trim(line.substr(1));
    // Blank lines are kept as empty strings. Insertion relies on this, since it turns a content
    // index straight into a line of the document.
    lines.emplace_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string RenderDocBlock(std::string_view indent, const std::vector<std::string>& lines,
                           std::string_view line_break) {
  std::string out;
  out.append(indent).append(kOpener).append(line_break);
  for (const std::string& line : lines) {
    out.append(indent).append(kMiddlePrefix);
    // A blank content line is written as " *" without a trailing space.
    if (!Trim(line).empty()) out.append(" ").append(line);
    out.append(line_break);
  }
  out.append(indent).append(kClosingText).append(line_break);
  return out;
}

std::string ParamNameOfTagLine(std::string_view line) {
  line = Trim(line);
  if (!line.starts_with(kParamTag)) return {};
  const size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return {};
  size_t end = dollar + 1;
  // The name ends at the first byte that is not a letter, digit or underscore: "@param int
  // ...$rest Others" gives "rest". The cast is needed because isalnum is undefined for negative
  // char values.
  while (end < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
    ++end;
  }
  return std::string(line.substr(dollar + 1, end - dollar - 1));
}

std::optional<DocEdit> AddMissingParamEdit(std::string_view text, int64_t line,
                                           std::string_view name, const ast::Node* root) {
  // The documented declaration is tried first, as it allows placing the tag by signature order.
  // The search for a closer below is the fallback and works without a tree.
  if (const auto d = DocumentedAtLine(root, text, line)) {
    if (auto edit = InsertParamTag(text, *d, name)) return edit;
  }
  const int64_t c = FindDocCloserLine(text, line);
  if (c < 0) return std::nullopt;
  std::string type(kFallbackType);
  if (root != nullptr) {
    if (const auto d = DocumentedOf(assist::DeclarationAfter(root, LineStartOffset(text, c)))) {
      type = TypeOf(d->params, name);
    } else if (const ast::Node* decl = assist::DeclarationAfter(root, LineStartOffset(text, c))) {
      if (const auto* f = ast::As<ast::StmtFunction>(decl)) {
        type = TypeOf(assist::ParameterDocEntries(f->Parameters), name);
      } else if (const auto* m = ast::As<ast::StmtClassMethod>(decl)) {
        type = TypeOf(assist::ParameterDocEntries(m->Parameters), name);
      }
    }
  }
  return DocEdit{{c, 0},
                 {c, 0},
                 IndentOf(DocumentLine(text, c)) + std::string(kInsertPrefix) +
                     std::string(kParamPrefix) + type + std::string(kNameSeparator) +
                     std::string(name) + "\n"};
}

std::optional<DocEdit> AddAllMissingParamsEdit(std::string_view text, const ast::Node* root,
                                               const std::vector<DocumentDiagnostic>& diagnostics) {
  if (root == nullptr || diagnostics.empty()) return std::nullopt;
  struct Group {
    Documented documented;
    std::vector<PendingTag> pending;
  };
  // Keyed by the comment's first line, so all diagnostics of one comment share a group and yield a
  // single rewrite. Separate rewrites would cover the same lines, which merging does not allow.
  std::map<int64_t, Group> groups;
  for (const DocumentDiagnostic& diagnostic : diagnostics) {
    if (!diagnostic.message.starts_with(kMissingParamPrefix)) continue;
    const std::string name = diagnostic.message.substr(kMissingParamPrefix.size());
    if (name.empty()) continue;
    const auto d = DocumentedAtLine(root, text, diagnostic.start.line);
    if (!d) continue;
    Group& g = groups.try_emplace(d->doc->Pos.StartLine, Group{*d, {}}).first->second;
    const auto order = OrderMap(d->params);
    const auto it = order.find(name);
    g.pending.push_back(
        {name, TypeOf(d->params, name),
         it != order.end() ? it->second : static_cast<int64_t>(d->params.size()) + 1});
  }
  std::vector<DocEdit> edits;
  for (auto& [line, g] : groups) {
    if (auto edit = InsertParamTags(text, g.documented, std::move(g.pending))) {
      edits.push_back(std::move(*edit));
    }
  }
  return MergeEdits(text, std::move(edits));
}

std::optional<DocEdit> ReplaceReturnTypeEdit(std::string_view text, int64_t line,
                                             const ast::Node* root) {
  const auto d = DocumentedAtLine(root, text, line);
  if (!d || d->return_type.empty()) return std::nullopt;
  const std::string_view l = DocumentLine(text, line);
  const size_t tag = l.find(kReturnTag);
  if (tag == std::string_view::npos) return std::nullopt;
  size_t start = tag + kReturnTag.size();
  while (start < l.size() && (l[start] == ' ' || l[start] == '\t')) ++start;
  size_t end = start;
  int depth = 0;
  // Blanks inside brackets belong to the type: in "@return array<int, string> Names" the space
  // after the comma is at depth 1 and is passed, and the one after ">" is at depth 0 and ends the
  // type. A closer directly after the type ends it as well.
  for (; end < l.size(); ++end) {
    const char c = l[end];
    if (c == '<' || c == '(' || c == '{' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == '}' || c == ']') --depth;
    if (depth <= 0 && (c == ' ' || c == '\t' || c == '\r')) break;
    if (depth <= 0 && l.substr(end).starts_with(kCloser)) break;
  }
  // A tag without a type, or one that already matches the declaration, needs no edit.
  if (end == start || l.substr(start, end - start) == d->return_type) return std::nullopt;
  // Byte indexes in the line become UTF-16 columns, which differ once non-ASCII text stands before
  // the type.
  const auto column = [&](size_t byte) {
    return base::Utf16ColumnAt(text, LineStartOffset(text, line) + static_cast<int64_t>(byte));
  };
  return DocEdit{{line, column(start)}, {line, column(end)}, d->return_type};
}

std::optional<DocEdit> MergeEdits(std::string_view text, std::vector<DocEdit> edits) {
  if (edits.empty()) return std::nullopt;
  if (edits.size() == 1) return std::move(edits.front());
  std::ranges::stable_sort(edits, [](const DocEdit& a, const DocEdit& b) {
    return a.start.line != b.start.line ? a.start.line < b.start.line
                                        : a.start.character < b.start.character;
  });
  int64_t from = PositionToOffset(text, edits.front().start);
  std::string out;
  DocumentPosition last_end = edits.front().end;
  for (const DocEdit& e : edits) {
    const int64_t start = PositionToOffset(text, e.start);
    const int64_t end = PositionToOffset(text, e.end);
    if (start > from)
      out.append(text.substr(static_cast<size_t>(from), static_cast<size_t>(start - from)));
    out += e.new_text;
    // The copied position only moves forward, and the end of the merged range moves with it.
    if (end >= from) {
      from = end;
      last_end = e.end;
    }
  }
  return DocEdit{edits.front().start, last_end, std::move(out)};
}

}  // namespace phpq::lsp::diagnostics
