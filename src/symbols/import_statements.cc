/*
 * Reads the use statements and namespaces of a parsed PHP file and works out where and how to add
 * new imports. The readers walk the top-level statements of the root and turn them into sections
 * and import records. For an insertion, ImportInsertionLine picks a line, UseBlock renders the
 * statements, and InsertBlockEdit turns line and block into a text edit. Line arguments and
 * results count from zero while node positions count from one, so a node's line number used as an
 * index means the line after it.
 */
#include "symbols/import_statements.h"

#include <algorithm>
#include <limits>

#include "ast/nodes.h"
#include "base/text.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

// All lower case, so a word must be lowered before it is looked up here.
constexpr std::string_view kBuiltinTypeWords[] = {
    "int",   "bool",  "null",   "self",   "true",   "void",   "mixed",    "never",   "array",
    "false", "float", "static", "string", "object", "parent", "callable", "iterable"};

std::string_view LastSegment(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Anything that isn't an identifier, a null node included, counts as a class import.
ImportKind UseKindOf(const ast::Node* node) {
  const auto* id = ast::As<ast::Identifier>(node);
  if (id == nullptr) return ImportKind::kClass;
  const std::string lower = types::LowerText(id->Value);
  if (lower == kFunctionImportWord) return ImportKind::kFunction;
  if (lower == kConstImportWord) return ImportKind::kConst;
  return ImportKind::kClass;
}

std::string NameOf(const ast::Node* name) {
  // Name parts only: a use item naming "string" still imports it.
  if (const auto* id = ast::As<ast::Identifier>(name)) return std::string(id->Value);
  return TypeNameText(name);
}

// Returns false when no usable name or alias remains, and the caller must then drop *out, which
// may already be partly filled. Without an explicit alias the last segment serves, so
// "App\Models\User" gets the alias "User".
bool MakeUseImport(ImportKind kind, std::string name, const ast::Node* alias_node,
                   int32_t start_line, int32_t end_line, UseImport* out) {
  std::string_view trimmed = base::TrimAsciiSpace(name);
  if (trimmed.starts_with('\\')) trimmed.remove_prefix(1);
  if (trimmed.empty()) return false;
  std::string explicit_alias;
  if (const auto* id = ast::As<ast::Identifier>(alias_node))
    explicit_alias = std::string(id->Value);
  out->kind = kind;
  out->fqcn = std::string(trimmed);
  out->explicit_alias = !explicit_alias.empty();
  out->alias = out->explicit_alias ? explicit_alias : std::string(LastSegment(out->fqcn));
  out->start_line = start_line;
  out->end_line = end_line;
  return !out->alias.empty();
}

void LinesOf(const ast::Node* stmt, int32_t* start, int32_t* end) {
  const base::Position* p = stmt->GetPosition();
  *start = p != nullptr ? p->StartLine - 1 : 0;
  *end = p != nullptr ? p->EndLine - 1 : 0;
}

// Handles the plain and the grouped form. True means that the node is a use statement, even if
// none of its items gave an import.
bool ReadUseStatement(const ast::Node* stmt, UseStatement* out) {
  int32_t start = 0, end = 0;
  if (const auto* use = ast::As<ast::StmtUse>(stmt)) {
    LinesOf(stmt, &start, &end);
    const ImportKind statement_kind = UseKindOf(use->Type);
    for (const ast::Node* n : use->Uses) {
      const auto* item = ast::As<ast::StmtUseDeclaration>(n);
      if (item == nullptr) continue;
      ImportKind kind = UseKindOf(item->Type);
      // A kind written on the item wins, otherwise that of the whole statement applies. In "use
      // A\{function f, B}" this makes f a function and B a class.
      if (kind == ImportKind::kClass) kind = statement_kind;
      UseImport imp;
      if (MakeUseImport(kind, NameOf(item->UsedName), item->Alias, start, end, &imp)) {
        out->imports.push_back(std::move(imp));
      }
    }
    out->node = stmt;
    return true;
  }
  if (const auto* group = ast::As<ast::StmtGroupUse>(stmt)) {
    LinesOf(stmt, &start, &end);
    const ImportKind statement_kind = UseKindOf(group->Type);
    const std::string prefix = TypeNameText(group->Prefix);
    for (const ast::Node* n : group->Uses) {
      const auto* item = ast::As<ast::StmtUseDeclaration>(n);
      if (item == nullptr) continue;
      ImportKind kind = UseKindOf(item->Type);
      if (kind == ImportKind::kClass) kind = statement_kind;
      const std::string name = NameOf(item->UsedName);
      // Prefix "App\Models" and item "User" give "App\Models\User". An empty prefix leaves the
      // name empty, and MakeUseImport then rejects the item.
      std::string full = !prefix.empty() && !name.empty() ? prefix + "\\" + name : prefix;
      UseImport imp;
      if (MakeUseImport(kind, std::move(full), item->Alias, start, end, &imp)) {
        out->imports.push_back(std::move(imp));
      }
    }
    out->node = stmt;
    return true;
  }
  return false;
}

const ast::Root* AsRoot(const ast::Node* root) { return ast::As<ast::Root>(root); }

}  // namespace

std::string_view String(ImportKind kind) {
  switch (kind) {
    case ImportKind::kFunction:
      return kFunctionImportWord;
    case ImportKind::kConst:
      return kConstImportWord;
    default:
      return "class";
  }
}

// Splits the top-level statements by namespace. A file without namespaces gives one unnamed
// section holding everything, and a root of another node type gives none.
std::vector<NamespaceSection> NamespaceSections(const ast::Node* root) {
  std::vector<NamespaceSection> sections;
  const ast::Root* r = AsRoot(root);
  if (r == nullptr) return sections;
  bool any_namespace = false;
  for (const ast::Node* s : r->Statements) {
    if (ast::As<ast::StmtNamespace>(s) != nullptr) any_namespace = true;
  }
  if (!any_namespace) {
    NamespaceSection all;
    all.statements.assign(r->Statements.begin(), r->Statements.end());
    all.end = std::numeric_limits<int64_t>::max();
    sections.push_back(std::move(all));
    return sections;
  }
  // Points into the vector, whose elements move when it grows. It is therefore written to before
  // each push_back and set anew right after.
  NamespaceSection* open = nullptr;  // the unbraced section taking statements
  for (const ast::Node* s : r->Statements) {
    if (s == nullptr) continue;
    const auto* ns = ast::As<ast::StmtNamespace>(s);
    if (ns == nullptr) {
      // Statements ahead of the first namespace, such as a leading declare, or after a braced one
      // belong to no section.
      if (open != nullptr) open->statements.push_back(s);
      continue;
    }
    const base::Position* p = s->GetPosition();
    const int64_t start = p != nullptr ? p->StartPos : 0;
    // An unbraced namespace runs until the next one starts. Its end was set to the maximum when it
    // was opened, which stays in place for the last one.
    if (open != nullptr) open->end = start;
    NamespaceSection section;
    section.namespace_node = s;
    section.name = TypeNameText(ns->Name);
    section.braced = ns->OpenBraceToken != nullptr;
    section.start = start;
    if (section.braced) {
      section.statements.assign(ns->Statements.begin(), ns->Statements.end());
      section.end = p != nullptr ? p->EndPos : 0;
      sections.push_back(std::move(section));
      open = nullptr;
    } else {
      section.end = std::numeric_limits<int64_t>::max();
      sections.push_back(std::move(section));
      open = &sections.back();
    }
  }
  return sections;
}

// The end is exclusive, so an offset where one section ends and the next begins belongs to the
// later one. The result points into the caller's span and is null when no section covers the
// offset.
const NamespaceSection* SectionAt(std::span<const NamespaceSection> sections, int64_t offset) {
  for (const NamespaceSection& s : sections) {
    if (offset >= s.start && offset < s.end) return &s;
  }
  return nullptr;
}

std::vector<UseStatement> ReadUseStatements(std::span<const ast::Node* const> statements) {
  std::vector<UseStatement> out;
  for (const ast::Node* s : statements) {
    UseStatement use;
    if (ReadUseStatement(s, &use)) out.push_back(std::move(use));
  }
  return out;
}

namespace {

void AppendImports(std::span<const ast::Node* const> statements, std::vector<UseImport>& out) {
  for (UseStatement& s : ReadUseStatements(statements)) {
    for (UseImport& imp : s.imports) out.push_back(std::move(imp));
  }
}

// Looks at braced namespaces only. For unbraced ones it returns null, and each caller has its own
// fallback.
const ast::StmtNamespace* BracedNamespaceAt(const ast::Node* root, int64_t offset) {
  const ast::Root* r = AsRoot(root);
  if (r == nullptr || offset < 0) return nullptr;
  for (const ast::Node* s : r->Statements) {
    const auto* ns = ast::As<ast::StmtNamespace>(s);
    if (ns == nullptr || ns->OpenBraceToken == nullptr) continue;
    const base::Position* p = s->GetPosition();
    if (p != nullptr && p->StartPos <= offset && offset < p->EndPos) return ns;
  }
  return nullptr;
}

}  // namespace

// Gathers the imports of all namespaces in source order, without removing duplicates.
std::vector<UseImport> CollectUseImports(const ast::Node* root) {
  std::vector<UseImport> out;
  const ast::Root* r = AsRoot(root);
  if (r == nullptr) return out;
  for (const ast::Node* s : r->Statements) {
    if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
      std::vector<const ast::Node*> body(ns->Statements.begin(), ns->Statements.end());
      AppendImports(body, out);
    } else {
      const ast::Node* one[] = {s};
      AppendImports(one, out);
    }
  }
  return out;
}

// Inside a braced namespace only that body's imports count. Elsewhere the imports of the whole
// file are returned.
std::vector<UseImport> ImportsAt(const ast::Node* root, int64_t offset) {
  if (const ast::StmtNamespace* ns = BracedNamespaceAt(root, offset)) {
    std::vector<UseImport> out;
    std::vector<const ast::Node*> body(ns->Statements.begin(), ns->Statements.end());
    AppendImports(body, out);
    return out;
  }
  return CollectUseImports(root);
}

std::string NamespaceAt(const ast::Node* root, int64_t offset) {
  if (const ast::StmtNamespace* ns = BracedNamespaceAt(root, offset)) {
    return TypeNameText(ns->Name);
  }
  // Outside a braced namespace the first one in the file gives the answer, whatever the offset is.
  if (const ast::Root* r = AsRoot(root)) {
    for (const ast::Node* s : r->Statements) {
      if (const auto* ns = ast::As<ast::StmtNamespace>(s)) return TypeNameText(ns->Name);
    }
  }
  return {};
}

// Accepts one leading backslash, then non-empty segments that don't start with a digit.
// "\App\User2" passes, while "App\2User", "App\" and the empty string fail. Bytes from 0x80 up
// count as letters, as they do in PHP.
bool IsQualifiedName(std::string_view name) {
  if (name.starts_with('\\')) name.remove_prefix(1);
  if (name.empty()) return false;
  bool segment_start = true;
  for (unsigned char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    const bool digit = c >= '0' && c <= '9';
    if (c == '\\') {
      if (segment_start) return false;
      segment_start = true;
    } else if (letter || (digit && !segment_start)) {
      segment_start = false;
    } else {
      return false;
    }
  }
  return !segment_start;
}

std::span<const std::string_view> BuiltinTypeWords() { return kBuiltinTypeWords; }

// Expects a word already in lower case, so "String" isn't found.
bool IsBuiltinTypeWord(std::string_view lower) {
  return std::find(std::begin(kBuiltinTypeWords), std::end(kBuiltinTypeWords), lower) !=
         std::end(kBuiltinTypeWords);
}

// Gives an empty string for builtin type words and for nodes that hold no name, so callers can
// take empty as "no class here". A nullable type yields the name inside it.
std::string TypeNameText(const ast::Node* node) {
  if (const auto* id = ast::As<ast::Identifier>(node)) {
    if (IsBuiltinTypeWord(types::LowerText(id->Value))) return {};
    return std::string(id->Value);
  }
  if (const auto* n = ast::As<ast::Nullable>(node)) return TypeNameText(n->Expr);
  const ast::NodeList* parts = nullptr;
  if (const auto* n = ast::As<ast::NameName>(node)) parts = &n->Parts;
  if (const auto* n = ast::As<ast::NameFullyQualified>(node)) parts = &n->Parts;
  if (const auto* n = ast::As<ast::NameRelative>(node)) parts = &n->Parts;
  if (parts == nullptr) return {};
  // `String` written as a name is still the scalar type.
  if (ast::As<ast::NameName>(node) != nullptr && parts->size() == 1) {
    // Only a single-part plain name is tested. A fully qualified name or one with several parts
    // keeps its text, even if a part reads like a builtin word.
    const auto* p = ast::As<ast::NameNamePart>((*parts)[0]);
    if (p != nullptr && IsBuiltinTypeWord(types::LowerText(p->Value))) return {};
  }
  std::string out;
  for (const ast::Node* part : *parts) {
    const auto* p = ast::As<ast::NameNamePart>(part);
    if (p == nullptr) continue;
    if (!out.empty()) out += '\\';
    out += p->Value;
  }
  return out;
}

// Lengthens the alias to the left until it is free. For "App\Models\User" with "user" taken it
// tries "User", then "ModelsUser", then "AppModelsUser". If all are taken it falls back to "User".
// The entries of taken must be in lower case, since the candidate is lowered before the lookup.
std::string ChooseAlias(std::string_view fqcn, const std::unordered_set<std::string>& taken) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = fqcn.find('\\', start);
    parts.push_back(fqcn.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string candidate;
  for (size_t i = parts.size(); i > 0; --i) {
    candidate = std::string(parts[i - 1]) + candidate;
    if (!candidate.empty() && taken.count(types::LowerText(candidate)) == 0) return candidate;
  }
  return std::string(parts.back());
}

std::string UseLine(std::string_view fqcn, std::string_view alias, std::string_view indent) {
  std::string out(indent);
  out += kUseOpener;
  out += fqcn;
  // An alias that matches the last segment, ignoring case, is redundant and left out.
  if (!alias.empty() && types::LowerText(alias) != types::LowerText(LastSegment(fqcn))) {
    out += kAliasSeparator;
    out += alias;
  }
  out += ';';
  return out;
}

// Puts line feeds between the statements but none after the last, since PadInsertedBlock adds the
// ending.
std::string UseBlock(std::span<const UseImport> imports, std::string_view indent) {
  std::string out;
  for (const UseImport& imp : imports) {
    if (!out.empty()) out += '\n';
    out += UseLine(imp.fqcn, imp.alias, indent);
  }
  return out;
}

// The text after the last line feed counts as a line even if empty, so "" has 1 line and "a\n" has
// 2.
int32_t LineCount(std::string_view text) {
  return static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

int64_t LineStart(std::string_view text, int32_t line) {
  if (line <= 0) return 0;
  size_t at = 0;
  for (int32_t k = 0; k < line; ++k) {
    const size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return static_cast<int64_t>(text.size());
    at = lf + 1;
  }
  return static_cast<int64_t>(at);
}

// Only the line feed is cut off, so a line of a CRLF file still ends with its carriage return.
std::string_view LineAt(std::string_view text, int32_t line) {
  if (line < 0 || line >= LineCount(text)) return {};
  const size_t start = static_cast<size_t>(LineStart(text, line));
  const size_t lf = text.find('\n', start);
  return text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
}

std::string LinesText(std::string_view text, int32_t first, int32_t last) {
  const int32_t count = LineCount(text);
  if (first < 0 || first >= count) return {};
  // A last line beyond the text is clamped, and one smaller than first gives an empty result.
  last = std::min(last, count - 1);
  std::string out;
  for (int32_t k = first; k <= last; ++k) {
    if (k > first) out += '\n';
    out += LineAt(text, k);
  }
  return out;
}

int32_t LineLength(std::string_view text, int32_t line) {
  return static_cast<int32_t>(LineAt(text, line).size());
}

int32_t LineOfOffset(std::string_view text, int64_t offset) {
  if (offset <= 0) return 0;
  const size_t end = std::min(static_cast<size_t>(offset), text.size());
  return static_cast<int32_t>(std::count(text.begin(), text.begin() + end, '\n'));
}

std::string NamespaceBodyIndent(const ast::Node* namespace_node, std::string_view text) {
  const auto* ns = ast::As<ast::StmtNamespace>(namespace_node);
  int32_t line = 1;
  if (ns != nullptr && ns->OpenBraceToken != nullptr && ns->OpenBraceToken->GetPosition()) {
    // The brace's one-based line is the zero-based index of the next line, so the search starts
    // just below the brace.
    line = ns->OpenBraceToken->GetPosition()->StartLine;
  }
  const int32_t count = LineCount(text);
  for (; line < count; ++line) {
    const std::string_view l = LineAt(text, line);
    const std::string_view trimmed = base::TrimAsciiSpace(l);
    // Blank lines and comments say little about the indent of code. The test for '*' catches the
    // inner lines of block comments.
    if (trimmed.empty() || trimmed.starts_with(kLineCommentOpener) ||
        trimmed.starts_with(kBlockCommentOpener) || trimmed.starts_with('*')) {
      continue;
    }
    const size_t n = l.find_first_not_of(kIndentChars);
    return std::string(l.substr(0, n));
  }
  return std::string(kDefaultIndent);
}

std::string IndentAt(const ast::Node* root, std::string_view text, int64_t offset) {
  if (const ast::StmtNamespace* ns = BracedNamespaceAt(root, offset)) {
    return NamespaceBodyIndent(ns, text);
  }
  return {};
}

namespace {

// Where the open tag's own text ends, or none without one.
std::optional<int64_t> OpenTagEnd(std::string_view text) {
  // Searches only the first 1 << 20 bytes, which bounds the cost of the lowered copy.
  const std::string lower =
      types::LowerText(text.substr(0, std::min<size_t>(text.size(), 1 << 20)));
  const size_t php = lower.find("<?php");
  const size_t echo = lower.find("<?=");
  if (php == std::string::npos && echo == std::string::npos) return std::nullopt;
  // Whichever tag comes first wins, and the result is the offset just behind its 3 or 5
  // characters.
  if (echo != std::string::npos && (php == std::string::npos || echo < php)) {
    return static_cast<int64_t>(echo + 3);
  }
  return static_cast<int64_t>(php + 5);
}

// Whether a gap of PHP text between statements holds only white space and
// closed comments, staying in PHP mode.
bool GapIsPhpWhiteSpace(std::string_view gap) {
  size_t i = 0;
  while (i < gap.size()) {
    const char c = gap[i];
    if (base::IsAsciiSpace(c)) {
      ++i;
    } else if (gap.substr(i).starts_with("/*")) {
      const size_t close = gap.find("*/", i + 2);
      // An unclosed comment would swallow whatever is inserted after it.
      if (close == std::string_view::npos) return false;
      i = close + 2;
    } else if (gap.substr(i).starts_with("//") || (c == '#' && !gap.substr(i).starts_with("#["))) {
      const size_t lf = gap.find('\n', i);
      const std::string_view comment = gap.substr(i, lf == std::string_view::npos ? lf : lf - i);
      // In PHP a closing tag ends PHP mode even inside a line comment.
      if (comment.find("?>") != std::string_view::npos) return false;
      // The comment runs up to the end of the gap, which the caller places at a line break or at
      // the end of the text.
      if (lf == std::string_view::npos) return true;
      i = lf + 1;
    } else {
      return false;
    }
  }
  return true;
}

// Whether a block inserted at the line break before `line` lands between
// statements of a file without namespaces, after its open tag and leading
// declares, outside comments and inline HTML.
bool BreakIsSafe(const ast::Root* root, std::string_view text, int32_t line, int64_t open_end,
                 int64_t declare_end) {
  if (line < 1 || line > LineCount(text)) return false;
  // The offset of the line feed that ends the previous line, or the end of the text if no such
  // line exists.
  const int64_t at =
      line < LineCount(text) ? LineStart(text, line) - 1 : static_cast<int64_t>(text.size());
  if (at < open_end || at < declare_end) return false;
  int64_t gap_start = open_end;
  for (const ast::Node* s : root->Statements) {
    const base::Position* p = s != nullptr ? s->GetPosition() : nullptr;
    if (p == nullptr) continue;
    // A statement that spans the break would be split by the insertion.
    if (p->StartPos < at && at < p->EndPos) return false;
    // Moves the gap's start to the end of the last statement before the break. It never passes the
    // break, so the length computed below can't go negative.
    if (p->EndPos <= at) gap_start = std::max<int64_t>(gap_start, p->EndPos);
  }
  return GapIsPhpWhiteSpace(text.substr(gap_start, at - gap_start));
}

}  // namespace

// Returns the zero-based line before which imports go, or nothing if no suitable break is found. A
// negative offset selects the first section.
std::optional<int32_t> ImportInsertionLine(const ast::Node* root, std::string_view text,
                                           int64_t offset) {
  const ast::Root* r = AsRoot(root);
  if (r == nullptr) return 1;
  const std::vector<NamespaceSection> sections = NamespaceSections(root);
  const NamespaceSection* section =
      offset >= 0 ? SectionAt(sections, offset) : (sections.empty() ? nullptr : &sections[0]);
  if (section == nullptr) return std::nullopt;
  if (const auto* ns = ast::As<ast::StmtNamespace>(section->namespace_node)) {
    std::optional<int32_t> line;
    if (ns->OpenBraceToken != nullptr) {
      const base::Position* b = ns->OpenBraceToken->GetPosition();
      const base::Position* p = ns->GetPosition();
      if (b != nullptr) {
        line = b->StartLine;
      } else if (p != nullptr && p->StartLine > 0) {
        line = p->StartLine;
      }
    } else if (const base::Position* p = ns->GetPosition()) {
      line = p->EndLine;
    }
    // A statement that goes on past the line break would be cut in two.
    if (line && *line < LineCount(text)) {
      const int64_t at = LineStart(text, *line) - 1;
      for (const ast::Node* s : section->statements) {
        const base::Position* p = s != nullptr ? s->GetPosition() : nullptr;
        if (p != nullptr && p->StartPos < at && at < p->EndPos) return std::nullopt;
      }
    }
    return line;
  }
  // A file without namespaces.
  const std::optional<int64_t> open_end = OpenTagEnd(text);
  if (!open_end) return std::nullopt;
  int64_t declare_end = 0;
  for (const ast::Node* s : r->Statements) {
    // Only the unbroken run of declares at the top counts, because PHP wants strict_types ahead of
    // other statements.
    if (ast::As<ast::StmtDeclare>(s) == nullptr) break;
    if (const base::Position* p = s->GetPosition()) declare_end = p->EndPos;
  }
  std::vector<int32_t> candidates = {1};
  if (declare_end > 0) candidates.push_back(LineOfOffset(text, declare_end) + 1);
  candidates.push_back(LineOfOffset(text, *open_end) + 1);
  for (int32_t line : candidates) {
    if (BreakIsSafe(r, text, line, *open_end, declare_end)) return line;
  }
  return std::nullopt;
}

// The leading separator detaches the block from the text before it. A target line with text gets a
// separator after the block too, while a blank or missing one needs just a line feed.
std::string PadInsertedBlock(std::string_view text, int32_t line, std::string_view block) {
  std::string out(kGroupSeparator);
  out += block;
  const bool has_text =
      line >= 0 && line < LineCount(text) && !base::TrimAsciiSpace(LineAt(text, line)).empty();
  if (has_text) {
    out += kGroupSeparator;
  } else {
    out += '\n';
  }
  return out;
}

// The first line break decides for the whole text, and a text without one counts as LF.
bool UsesCrlf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

// The input must use bare line feeds, since an existing CRLF would gain a second carriage return.
std::string WithLineEnding(std::string_view lf_text, bool crlf) {
  if (!crlf) return std::string(lf_text);
  std::string out;
  for (char c : lf_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Needs a line of at least 1, because the edit starts at the end of the line before it. Characters
// are counted in bytes.
LineEdit InsertBlockEdit(std::string_view text, int32_t line, std::string_view block) {
  LineEdit edit;
  edit.start_line = line - 1;
  edit.start_character = LineLength(text, line - 1);
  // In a CRLF file the edit takes the whole line break and writes CRLF.
  const bool crlf = UsesCrlf(text) && LineAt(text, line - 1).ends_with('\r');
  // "<?php\r" has length 6, so stepping back to 5 puts the carriage return inside the replaced
  // range.
  if (crlf) --edit.start_character;
  if (line < LineCount(text)) {
    edit.end_line = line;
    edit.end_character = 0;
  } else {
    edit.end_line = edit.start_line;
    edit.end_character = edit.start_character;
  }
  edit.new_text = WithLineEnding(PadInsertedBlock(text, line, block), UsesCrlf(text));
  return edit;
}

}  // namespace phpq::symbols
