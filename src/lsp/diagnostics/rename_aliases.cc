/*
 * Finds the alias of a class import under an offset and builds the text edits that rename it in
 * the same document. FindImportAliasAt returns the alias with its byte span, and ImportAliasEdits
 * takes that record, so both calls need the same text and tree. For usages, a walk over the tree
 * hands each node to AliasUsageInNode, which picks the child that can name a class, and AliasPart
 * decides from the spelling which bytes to replace.
 */
#include "lsp/diagnostics/rename_aliases.h"

#include <algorithm>
#include <set>
#include <utility>

#include "ast/node.h"
#include "base/utf8.h"
#include "lsp/diagnostics/rename_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {
namespace {

// A position whose start, end and line are all zero counts as unset. A node at the start of the
// text still has a span: StartPos 0 with EndPos 5 passes.
bool HasSpan(const ast::Node* n) {
  const ast::Position* p = n == nullptr ? nullptr : n->GetPosition();
  return p != nullptr && !(p->StartPos == 0 && p->EndPos == 0 && p->StartLine == 0);
}

// Function and constant imports name no class, so the search for class usages would not fit their
// aliases. PHP keywords ignore case, hence the comparison without case.
bool IsExcludedUseKind(const ast::Node* kind) {
  const auto* id = ast::As<ast::Identifier>(kind);
  return id != nullptr && (base::EqualFold(id->Value, kFunctionUseKind) ||
                           base::EqualFold(id->Value, kConstUseKind));
}

// The alias of one clause when the offset is on it; the statement's kind
// counts for a clause without its own.
std::optional<ImportAlias> AliasOfClause(const ast::Node* clause, const ast::Node* statement_kind,
                                         int64_t offset) {
  const auto* c = ast::As<ast::StmtUseDeclaration>(clause);
  // An import without `as` has no alias of its own to rename.
  if (c == nullptr || c->AsToken == nullptr) return std::nullopt;
  const auto* alias = ast::As<ast::Identifier>(c->Alias);
  if (alias == nullptr || !HasSpan(c->Alias)) return std::nullopt;
  const ast::Position* p = c->Alias->GetPosition();
  // The end is exclusive: for an alias at 20 to 23, offset 22 is a hit and 23 is not.
  if (offset < p->StartPos || offset >= p->EndPos) return std::nullopt;
  // The clause's own kind wins. In `use A\{function f as g, B as C}` the alias g is refused, while
  // C falls back to the statement's kind.
  if (IsExcludedUseKind(c->Type != nullptr ? c->Type : statement_kind)) return std::nullopt;
  return ImportAlias{std::string(alias->Value), p->StartPos, p->EndPos};
}

// Sets `kind` only when it returns a list, and `kind` may then be null for a plain class import.
// Both pointers refer into the tree and live as long as it does.
const ast::NodeList* ClausesOf(const ast::Node* n, const ast::Node** kind) {
  if (const auto* u = ast::As<ast::StmtUse>(n)) {
    *kind = u->Type;
    return &u->Uses;
  }
  if (const auto* g = ast::As<ast::StmtGroupUse>(n)) {
    *kind = g->Type;
    return &g->Uses;
  }
  return nullptr;
}

struct Span {
  int64_t start = 0;
  int64_t end = 0;
};

// The part of a name that stands for the alias: a plain name's first
// segment, or a one-segment namespace-relative name. Fully qualified names
// never do.
std::optional<Span> AliasPart(const ast::Node* name, std::string_view alias) {
  // Stays null for other nodes, such as fully qualified names, variables and composite types,
  // which therefore give no match.
  const ast::NodeList* parts = nullptr;
  if (const auto* n = ast::As<ast::NameName>(name)) {
    parts = &n->Parts;
  } else if (const auto* r = ast::As<ast::NameRelative>(name)) {
    // `namespace\M` with further segments names something below the current namespace, so its
    // first segment is not treated as the alias.
    if (r->Parts.size() != 1) return std::nullopt;
    parts = &r->Parts;
  }
  if (parts == nullptr || parts->empty()) return std::nullopt;
  // PHP class names ignore case, so `m\User` matches the alias M. If that name starts at 40, the
  // span is 40 to 41 and `\User` stays; a lone `M` gives the span of the whole name.
  const auto* first = ast::As<ast::NameNamePart>((*parts)[0]);
  if (first == nullptr || !HasSpan((*parts)[0]) || !base::EqualFold(first->Value, alias))
    return std::nullopt;
  // A one-segment name is replaced whole; a qualified one keeps the rest.
  const ast::Node* whole = parts->size() == 1 ? name : (*parts)[0];
  // Tested again because for a one-segment name this is the name node, not the part tested above.
  if (!HasSpan(whole)) return std::nullopt;
  return Span{whole->GetPosition()->StartPos, whole->GetPosition()->EndPos};
}

std::optional<Span> FirstOf(const ast::NodeList& list, std::string_view alias) {
  for (const ast::Node* n : list)
    if (auto s = AliasPart(n, alias)) return s;
  return std::nullopt;
}

// The child of a node that may name the alias as a class.
std::optional<Span> AliasUsageInNode(const ast::Node* n, std::string_view alias) {
  // Looks at direct children only. For a parameter typed `?M` the type is a Nullable, which
  // AliasPart rejects; the match comes when the walk reaches the Nullable itself. Likewise
  // `$x::FOO` gives nothing, since its class is an expression and not a name.
  if (const auto* e = ast::As<ast::ExprNew>(n)) return AliasPart(e->Class, alias);
  if (const auto* e = ast::As<ast::ExprClassConstFetch>(n)) return AliasPart(e->Class, alias);
  if (const auto* e = ast::As<ast::ExprStaticCall>(n)) return AliasPart(e->Class, alias);
  if (const auto* e = ast::As<ast::ExprStaticPropertyFetch>(n)) return AliasPart(e->Class, alias);
  if (const auto* e = ast::As<ast::ExprInstanceOf>(n)) return AliasPart(e->Class, alias);
  if (const auto* e = ast::As<ast::Attribute>(n)) return AliasPart(e->Name, alias);
  if (const auto* e = ast::As<ast::Parameter>(n)) return AliasPart(e->Type, alias);
  if (const auto* e = ast::As<ast::StmtPropertyList>(n)) return AliasPart(e->Type, alias);
  if (const auto* e = ast::As<ast::StmtFunction>(n)) return AliasPart(e->ReturnType, alias);
  if (const auto* e = ast::As<ast::StmtClassMethod>(n)) return AliasPart(e->ReturnType, alias);
  if (const auto* e = ast::As<ast::ExprClosure>(n)) return AliasPart(e->ReturnType, alias);
  if (const auto* e = ast::As<ast::ExprArrowFunction>(n)) return AliasPart(e->ReturnType, alias);
  if (const auto* e = ast::As<ast::Nullable>(n)) return AliasPart(e->Expr, alias);
  if (const auto* e = ast::As<ast::UnionType>(n)) return FirstOf(e->Types, alias);
  if (const auto* e = ast::As<ast::IntersectionType>(n)) return FirstOf(e->Types, alias);
  if (const auto* e = ast::As<ast::StmtCatch>(n)) return FirstOf(e->Types, alias);
  if (const auto* e = ast::As<ast::StmtClass>(n)) {
    if (auto s = AliasPart(e->Extends, alias)) return s;
    return FirstOf(e->Implements, alias);
  }
  if (const auto* e = ast::As<ast::StmtInterface>(n)) return FirstOf(e->Extends, alias);
  if (const auto* e = ast::As<ast::StmtEnum>(n)) return AliasPart(e->BackingType, alias);
  if (const auto* e = ast::As<ast::StmtTraitUse>(n)) return FirstOf(e->Traits, alias);
  return std::nullopt;
}

// Turns byte offsets into a line and UTF-16 columns, the unit editors use by default in the
// language server protocol. The edit has one line for both ends, so the span must not cross a line
// break.
RenameTextEdit EditOf(std::string_view text, int64_t start, int64_t end,
                      std::string_view new_text) {
  return {LineOf(text, start), Utf16Column(text, start), Utf16Column(text, end),
          std::string(new_text)};
}

}  // namespace

std::optional<ImportAlias> FindImportAliasAt(const lookups::Document& doc, int64_t offset) {
  const ast::Node* root = doc.root();
  if (root == nullptr || doc.text().empty()) return std::nullopt;
  std::optional<ImportAlias> found;
  lookups::WalkNodesAround(root, offset, offset, [&](const ast::Node* n) {
    const ast::Node* kind = nullptr;
    const ast::NodeList* clauses = ClausesOf(n, &kind);
    // Other nodes around the offset are passed over so that the walk can go on to the use
    // statement.
    if (clauses == nullptr) return true;
    for (const ast::Node* c : *clauses) {
      // Assigned on each attempt: a miss leaves `found` empty, and a hit leaves the loop at once,
      // before a later clause can overwrite it.
      if ((found = AliasOfClause(c, kind, offset))) return false;
    }
    return true;
  });
  return found;
}

std::vector<RenameTextEdit> ImportAliasEdits(const lookups::Document& doc, const ImportAlias& alias,
                                             std::string_view new_name) {
  const std::string_view text = doc.text();
  std::vector<RenameTextEdit> edits;
  // The import's own edit comes first and is made even when there is no tree to search for usages.
  edits.push_back(EditOf(text, alias.start_pos, alias.end_pos, new_name));
  const ast::Node* root = doc.root();
  if (root == nullptr || alias.alias.empty()) return edits;
  // Begins as the alias alone and is widened to the use statement around it; if that statement has
  // no span, the alias's span remains.
  Span import{alias.start_pos, alias.end_pos};
  lookups::WalkNodesAround(root, alias.start_pos, alias.start_pos, [&](const ast::Node* n) {
    const ast::Node* kind = nullptr;
    if (ClausesOf(n, &kind) != nullptr && HasSpan(n))
      import = {n->GetPosition()->StartPos, n->GetPosition()->EndPos};
    return true;
  });
  std::set<std::pair<int64_t, int64_t>> seen;
  std::vector<RenameTextEdit> usages;
  lookups::WalkAllNodes(root, [&](const ast::Node* n) {
    const auto s = AliasUsageInNode(n, alias.alias);
    // Leaves out names inside the import statement, where the alias already has its edit.
    if (!s || (s->start >= import.start && s->end <= import.end)) return;
    // Two nodes can lead to the same name. A second edit on the same span would overlap the first,
    // which editors may reject.
    if (!seen.emplace(s->start, s->end).second) return;
    usages.push_back(EditOf(text, s->start, s->end, new_name));
  });
  std::stable_sort(usages.begin(), usages.end(), [](const auto& a, const auto& b) {
    return std::pair(a.line, a.start_character) < std::pair(b.line, b.start_character);
  });
  edits.insert(edits.end(), usages.begin(), usages.end());
  return edits;
}

}  // namespace phpq::lsp::diagnostics
