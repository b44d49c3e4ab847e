/*
 * Turns the rename of one local variable into sorted text edits for a single document. It starts
 * from the occurrences the project reports at the cursor, widens them over closures and arrow
 * functions that share the variable, then adds mentions in doc comments. Names are handled without
 * their "$" and the edits cover only the bytes behind it, so the sign itself stays in the text. A
 * cursor inside a declaration's doc comment is first moved to the parameter of that name, because
 * the occurrence lookup and the search for the owning function both start from that offset.
 */
#include "lsp/diagnostics/rename_locals.h"

#include <algorithm>
#include <set>
#include <string>

#include "ast/node.h"
#include "lexer/token.h"
#include "lsp/diagnostics/rename_texts.h"
#include "lsp/lookups/tree_walks.h"
#include "lsp/text_positions.h"

namespace phpq::lsp::diagnostics {
namespace {

// Bytes from 0x80 up count as name bytes, so a multi-byte UTF-8 character is never split and a
// name holding one is compared to its real end.
bool IsNameByte(unsigned char c) {
  return c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

// Clamping comes before the cast, so an offset beyond INT32_MAX becomes INT32_MAX instead of
// wrapping to a negative one.
int32_t Offset32(int64_t offset) {
  return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
}

// A position whose start, end and start line are all zero counts as unset. A node at the very
// start of the text still passes through its end or its line.
bool HasSpan(const ast::Node* n) {
  const ast::Position* p = n == nullptr ? nullptr : n->GetPosition();
  return p != nullptr && !(p->StartPos == 0 && p->EndPos == 0 && p->StartLine == 0);
}

// Both ends are inclusive: for a node spanning 10 to 20, offset 20 still counts, so a cursor right
// behind the last byte belongs to the node.
bool Contains(const ast::Node* n, int64_t offset) {
  if (!HasSpan(n)) return false;
  const ast::Position* p = n->GetPosition();
  return p->StartPos <= offset && offset <= p->EndPos;
}

// A function-like declaration with its parameters and the token its doc
// comment stands before.
struct FunctionLike {
  // Both pointers reach into the syntax tree, so a FunctionLike must not outlive the tree it was
  // read from.
  const ast::NodeList* parameters = nullptr;
  const lexer::Token* doc_comment = nullptr;
};

// Several comments can stand before one token; the last doc comment in the list wins.
const lexer::Token* LastDocToken(const lexer::Token* token) {
  if (token == nullptr) return nullptr;
  const lexer::Token* last = nullptr;
  for (const lexer::Token* t : token->FreeFloating)
    if (t != nullptr && t->ID == lexer::T_DOC_COMMENT) last = t;
  return last;
}

// The comment hangs on whichever token follows it, so the candidates are tried in source order:
// the first attribute group, the first modifier, then the keyword. One without a doc comment falls
// through, so a comment between an attribute and "public" is found on the modifier.
const lexer::Token* FirstTokenDoc(const ast::NodeList& groups, const ast::NodeList* modifiers,
                                  const lexer::Token* keyword) {
  if (!groups.empty()) {
    if (const auto* g = ast::As<ast::AttributeGroup>(groups[0]))
      if (const lexer::Token* doc = LastDocToken(g->OpenAttributeToken)) return doc;
  }
  if (modifiers != nullptr && !modifiers->empty()) {
    if (const auto* id = ast::As<ast::Identifier>((*modifiers)[0]))
      if (const lexer::Token* doc = LastDocToken(id->IdentifierToken)) return doc;
  }
  return LastDocToken(keyword);
}

// Functions, methods, closures and arrow functions; `closures` false keeps
// the named declarations only.
std::optional<FunctionLike> AsFunctionLike(const ast::Node* n, bool closures) {
  if (const auto* f = ast::As<ast::StmtFunction>(n))
    return FunctionLike{&f->Parameters,
                        FirstTokenDoc(f->AttributeGroups, nullptr, f->FunctionToken)};
  if (const auto* m = ast::As<ast::StmtClassMethod>(n))
    return FunctionLike{&m->Parameters,
                        FirstTokenDoc(m->AttributeGroups, &m->Modifiers, m->FunctionToken)};
  if (!closures) return std::nullopt;
  if (const auto* c = ast::As<ast::ExprClosure>(n)) {
    // With "static function" the comment stands before "static", so that token is asked in place
    // of the keyword.
    const lexer::Token* first = c->StaticToken != nullptr ? c->StaticToken : c->FunctionToken;
    return FunctionLike{&c->Parameters, FirstTokenDoc(c->AttributeGroups, nullptr, first)};
  }
  if (const auto* a = ast::As<ast::ExprArrowFunction>(n)) {
    const lexer::Token* first = a->StaticToken != nullptr ? a->StaticToken : a->FnToken;
    return FunctionLike{&a->Parameters, FirstTokenDoc(a->AttributeGroups, nullptr, first)};
  }
  return std::nullopt;
}

// Empty when the name is not a plain identifier, as in "$$x". An empty result matches no variable,
// since LocalVariableEdits turns away an empty name.
std::string_view VariableName(const ast::Node* var) {
  const auto* v = ast::As<ast::ExprVariable>(var);
  const auto* id = v == nullptr ? nullptr : ast::As<ast::Identifier>(v->Name);
  return id == nullptr ? std::string_view() : std::string_view(id->Value);
}

// Only `written` may carry a "$"; `name` must come without one. "$id" and "id" both match the name
// "id", while "$id" passed as `name` would not match "$id".
bool NamesVariable(std::string_view written, std::string_view name) {
  if (written.starts_with('$')) written.remove_prefix(1);
  return written == name;
}

// Byte offset of the parameter's variable, or -1 when none of that name has a position. Offset 0
// is a valid result, so callers compare with zero instead of testing for truth.
int64_t ParameterOffset(const ast::NodeList& parameters, std::string_view name) {
  for (const ast::Node* p : parameters) {
    const auto* param = ast::As<ast::Parameter>(p);
    if (param == nullptr || !NamesVariable(VariableName(param->Var), name)) continue;
    if (HasSpan(param->Var)) return param->Var->GetPosition()->StartPos;
  }
  return -1;
}

struct Owner {
  const ast::Node* declaration = nullptr;
  // Can be null while `declaration` is set: then only the inline comments in the body are
  // searched.
  const lexer::Token* doc = nullptr;
};

// Unlike Contains, the end is exclusive: a cursor right behind the closing mark is outside the
// comment.
bool DocContains(const lexer::Token* doc, int64_t offset) {
  return doc != nullptr && doc->Pos.StartPos <= offset &&
         offset < doc->Pos.StartPos + static_cast<int64_t>(doc->Value.size());
}

Owner DocCommentOwnerAt(const ast::Node* root, int64_t offset) {
  Owner found;
  lookups::WalkAllNodes(root, [&](const ast::Node* n) {
    // Closures are left out, so a cursor in the doc comment of a closure does not move to its
    // parameter.
    const auto f = AsFunctionLike(n, false);
    if (f && DocContains(f->doc_comment, offset)) found = {n, f->doc_comment};
  });
  return found;
}

// The innermost function-like holding the offset that has the parameter and
// a doc comment; else the innermost function-like holding the offset.
Owner ParameterOwnerAt(const ast::Node* root, std::string_view name, int64_t offset) {
  Owner with_param;
  const ast::Node* innermost = nullptr;
  int64_t smallest = 0;
  lookups::WalkAllNodes(root, [&](const ast::Node* n) {
    const auto f = AsFunctionLike(n, true);
    if (!f || !Contains(n, offset)) return;
    const ast::Position* p = n->GetPosition();
    const int64_t size = int64_t{p->EndPos} - p->StartPos;
    if (innermost == nullptr || size < smallest) {
      innermost = n;
      smallest = size;
    }
    // Each later match replaces the earlier one, so the innermost declaration wins only as long as
    // the walk reaches an outer node before the nodes inside it.
    if (f->doc_comment != nullptr && ParameterOffset(*f->parameters, name) >= 0)
      with_param = {n, f->doc_comment};
  });
  if (with_param.declaration != nullptr) return with_param;
  return {innermost, nullptr};
}

// `at` is the first byte of the name, behind the "$". Its length is that of the old name in bytes,
// and both ends are converted to UTF-16 separately, so non-ASCII names get the right width.
RenameTextEdit EditAfterDollar(std::string_view text, int64_t at, std::string_view name,
                               std::string_view replacement) {
  RenameTextEdit e;
  e.line = LineOf(text, at);
  e.start_character = Utf16Column(text, at);
  e.end_character = Utf16Column(text, at + static_cast<int64_t>(name.size()));
  e.new_text = std::string(replacement);
  return e;
}

// Mentions inside the body's inline doc comments, on lines tagged as a
// variable's type.
void InlineDocCommentEdits(std::string_view text, const ast::Node* declaration,
                           std::string_view name, std::string_view replacement,
                           std::vector<RenameTextEdit>& out) {
  const ast::Position* p = declaration->GetPosition();
  // The span is cut to the text before it is used, since substr throws when its start lies past
  // the end.
  const size_t begin = std::min<size_t>(static_cast<size_t>(std::max(0, p->StartPos)), text.size());
  const size_t end = std::min<size_t>(static_cast<size_t>(std::max(0, p->EndPos)), text.size());
  if (begin >= end) return;
  const std::string_view span = text.substr(begin, end - begin);
  size_t at = 0;
  while (true) {
    const size_t open = span.find(kDocOpen, at);
    if (open == std::string_view::npos) break;
    const size_t close = span.find(kDocClose, open + kDocOpen.size());
    // A comment that is never closed ends the scan; nothing behind it can be told apart from
    // comment text.
    if (close == std::string_view::npos) break;
    const size_t stop = close + kDocClose.size();
    const std::string_view comment = span.substr(open, stop - open);
    at = stop;
    if (comment.find(kVarTag) == std::string_view::npos) continue;
    // `open` counts from the start of the declaration, so `begin` is added to get the offset in
    // the document that the columns are computed from.
    for (RenameTextEdit& e : DocCommentVariableEdits(text, static_cast<int64_t>(begin + open),
                                                     comment, name, replacement, /*any_tag=*/false))
      out.push_back(std::move(e));
  }
}

}  // namespace

std::vector<RenameTextEdit> DocCommentVariableEdits(std::string_view text, int64_t doc_start,
                                                    std::string_view doc, std::string_view name,
                                                    std::string_view replacement, bool any_tag) {
  std::vector<RenameTextEdit> out;
  // An empty name would make the pattern a bare "$", which matches the start of every variable in
  // the comment.
  if (name.empty()) return out;
  const std::string pattern = "$" + std::string(name);
  size_t from = 0;
  while (true) {
    const size_t m = doc.find(pattern, from);
    if (m == std::string_view::npos) break;
    from = m + pattern.size();
    // Takes the part of the line before the mention, so a tag behind it does not count. With the
    // newline at 10 and the mention at 25, that is the 14 bytes from 11 to 24.
    const size_t nl = doc.rfind('\n', m);
    const std::string_view line = doc.substr(nl == std::string_view::npos ? 0 : nl + 1,
                                             nl == std::string_view::npos ? m : m - nl - 1);
    const bool tagged = line.find(kVarTag) != std::string_view::npos ||
                        (any_tag && line.find(kParamTag) != std::string_view::npos);
    const size_t after = m + pattern.size();
    // The next byte decides whether the name ends here: for "id", "$id," is a mention, but "$idx"
    // is a longer name and is skipped.
    if (!tagged || (after < doc.size() && IsNameByte(static_cast<unsigned char>(doc[after]))))
      continue;
    out.push_back(
        EditAfterDollar(text, doc_start + static_cast<int64_t>(m) + 1, name, replacement));
  }
  return out;
}

std::optional<std::vector<RenameTextEdit>> LocalVariableEdits(const lookups::Document& doc,
                                                              int64_t offset, std::string_view name,
                                                              std::string_view replacement) {
  lookups::Project* project = doc.project().get();
  if (project == nullptr || name.empty()) return std::nullopt;
  const std::string_view text = doc.text();
  const ast::Node* root = doc.root();
  // From a parameter's mention in a doc comment, the parameter itself.
  if (root != nullptr) {
    // Moves the offset onto the parameter itself, one byte past its "$": a parameter at 40 gives
    // 41. Without such a parameter the offset stays where it was.
    const Owner owner = DocCommentOwnerAt(root, offset);
    if (owner.declaration != nullptr) {
      const int64_t at =
          ParameterOffset(*AsFunctionLike(owner.declaration, false)->parameters, name);
      if (at >= 0) offset = at + 1;
    }
  }
  std::vector<base::Position> found =
      project->VariableOccurrences(doc.path(), name, Offset32(offset));
  if (found.empty()) return std::nullopt;

  // One variable across closures: a closure's `use` entry ties its body's
  // variable to the outer one, and an arrow function reads the outer one.
  if (root != nullptr) {
    // Two offsets at which the same name is looked up: the start of the closure or arrow function
    // for the outside, and a point within its body for the inside.
    struct Link {
      int32_t outer;
      int32_t inner;
    };
    std::vector<Link> links;
    lookups::WalkAllNodes(root, [&](const ast::Node* n) {
      if (const auto* c = ast::As<ast::ExprClosure>(n)) {
        bool captured = false;
        for (const ast::Node* u : c->Uses)
          if (const auto* use = ast::As<ast::ExprClosureUse>(u))
            captured = captured || NamesVariable(VariableName(use->Var), name);
        if (captured && HasSpan(n) && c->OpenBraceToken != nullptr)
          links.push_back({n->GetPosition()->StartPos, c->OpenBraceToken->Pos.EndPos});
      } else if (const auto* a = ast::As<ast::ExprArrowFunction>(n)) {
        // A parameter of the same name hides the outer variable, so such an arrow function is not
        // linked.
        if (ParameterOffset(a->Parameters, name) < 0 && HasSpan(n) && HasSpan(a->Expr))
          links.push_back({n->GetPosition()->StartPos, a->Expr->GetPosition()->StartPos});
      }
    });
    // An occurrence is identified by its start offset; the set both detects overlap and keeps
    // `found` free of duplicates.
    std::set<int32_t> starts;
    for (const base::Position& p : found) starts.insert(p.StartPos);
    std::vector<bool> used(links.size(), false);
    // Repeats until a pass adds no link, because nested functions can be listed in any order.
    // Starting in scope A with links B-C and A-B, the first pass takes only A-B, the second then
    // reaches C through B, and the third adds nothing and ends the loop.
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < links.size(); ++i) {
        if (used[i]) continue;
        auto outer = project->VariableOccurrences(doc.path(), name, links[i].outer);
        auto inner = project->VariableOccurrences(doc.path(), name, links[i].inner);
        auto touches = [&](const std::vector<base::Position>& list) {
          return std::any_of(list.begin(), list.end(),
                             [&](const base::Position& p) { return starts.contains(p.StartPos); });
        };
        // One shared occurrence on either side is enough, so the rename spreads outward from a
        // closure's body as well as inward. Same-named variables elsewhere share none and stay
        // untouched.
        if (!touches(outer) && !touches(inner)) continue;
        used[i] = true;
        grew = true;
        for (auto* list : {&outer, &inner})
          for (const base::Position& p : *list)
            if (starts.insert(p.StartPos).second) found.push_back(p);
      }
    }
  }

  std::vector<RenameTextEdit> edits;
  for (const base::Position& p : found) {
    int64_t start = p.StartPos;
    if (start < 0 || start >= static_cast<int64_t>(text.size())) start = 0;
    // Steps over the "$" because NameRangeAt grows over name bytes only; started on the sign
    // itself it would give an empty range in front of it.
    if (start < static_cast<int64_t>(text.size()) && text[static_cast<size_t>(start)] == '$')
      ++start;
    const NameRange r = NameRangeAt(text, start);
    edits.push_back({r.line, r.start_character, r.end_character, std::string(replacement)});
  }
  if (root != nullptr) {
    // Uses the offset as moved above, so a rename begun in a doc comment finds the same function.
    // In code outside any function there is no owner and no comment is edited.
    const Owner owner = ParameterOwnerAt(root, name, offset);
    if (owner.declaration != nullptr) {
      if (owner.doc != nullptr)
        for (RenameTextEdit& e : DocCommentVariableEdits(text, owner.doc->Pos.StartPos,
                                                         owner.doc->Value, name, replacement,
                                                         /*any_tag=*/true))
          edits.push_back(std::move(e));
      InlineDocCommentEdits(text, owner.declaration, name, replacement, edits);
    }
  }
  // The same mention can be collected twice, and applying one edit twice would damage the text, so
  // duplicates are dropped. unique removes only neighbours, hence the sort first.
  std::sort(edits.begin(), edits.end());
  edits.erase(std::unique(edits.begin(), edits.end()), edits.end());
  return edits;
}

}  // namespace phpq::lsp::diagnostics
