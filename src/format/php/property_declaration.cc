/*
 * Rebuilds a class property declaration from its parsed parts and writes it to the state's code
 * buffer, normalising blanks and moving one modifier next to the type. PrintPropertyDeclaration is
 * the entry point: it first checks that rebuilding would lose no text, then writes the header up
 * to the type. From there control goes either to PrintPropertyEntry for plain entries or to
 * PrintHookedProperty, which picks a one-line or block layout for the hooks. The printers append
 * to one shared buffer, so their call order is the output order. Where a node is not of the
 * expected type, its trimmed source is copied instead.
 */
#include "format/php/property_declaration.h"

#include <vector>

#include "ast/nodes.h"
#include "base/text.h"
#include "format/php/control_flow.h"
#include "format/php/expr_printer.h"
#include "format/php/php_texts.h"
#include "format/php/source_text.h"
#include "format/php/statement_list.h"
#include "format/php/statement_printer.h"

namespace phpq::format::php {
namespace {

std::string_view Trimmed(std::string_view source, const ast::Node* n) {
  return base::TrimAsciiSpace(NodeSource(source, n));
}

// Compares without regard to letter case, so `READONLY` matches too; the spelling of the source is
// what gets written later.
bool IsMovedModifier(std::string_view source, const ast::Node* n) {
  return ast::As<ast::Identifier>(n) != nullptr &&
         base::EqualsAsciiFold(Trimmed(source, n), kMovedModifier);
}

// Ends a written modifier with one blank, so the caller can put the next word straight after it. A
// modifier with empty text is skipped with its blank, which avoids a double space.
void WriteModifiers(TextBuffer& code, std::string_view source, const ast::NodeList& modifiers) {
  for (const ast::Node* m : modifiers) {
    const std::string_view text = Trimmed(source, m);
    if (text.empty()) continue;
    code.Write(text);
    code.WriteByte(' ');
  }
}

// The parts the printer writes again; outside them a declaration holds only
// syntax, or it is copied as written.
bool DeclarationDropsText(std::string_view source, const ast::StmtPropertyList* s) {
  // This list has to match what the printers below write. A part added here but not printed would
  // vanish from the output unnoticed, and a part printed but not added here could make the check
  // fail for ordinary declarations.
  std::vector<KeptSpan> kept;
  for (const ast::Node* n : s->AttributeGroups) kept.push_back(SpanOf(n));
  for (const ast::Node* n : s->Modifiers) kept.push_back(SpanOf(n));
  kept.push_back(SpanOf(s->Type));
  kept.push_back(SpanOf(s->SemicolonToken));
  for (const ast::Node* n : s->Properties) {
    const auto* e = ast::As<ast::StmtProperty>(n);
    if (e == nullptr) {
      // An entry of another type is copied whole by PrintPropertyEntry, so its whole span counts
      // as kept.
      kept.push_back(SpanOf(n));
      continue;
    }
    kept.push_back(SpanOf(e->Var));
    kept.push_back(SpanOf(e->Expr));
    kept.push_back(SpanOf(e->SetVisibilityToken));
    kept.push_back(SpanOf(e->ReadonlyToken));
    for (const ast::Node* h : e->Hooks) {
      const auto* hook = ast::As<ast::StmtPropertyHook>(h);
      if (hook == nullptr) {
        kept.push_back(SpanOf(h));
        continue;
      }
      for (const ast::Node* m : hook->Modifiers) kept.push_back(SpanOf(m));
      kept.push_back(SpanOf(hook->NameToken));
      kept.push_back(SpanOf(hook->BodySemicolonToken));
      kept.push_back(SpanOf(hook->Body));
    }
  }
  const KeptSpan whole = SpanOf(s);
  return RebuildDropsText(source, whole.from, whole.to, kept);
}

bool HasHooks(const ast::Node* n) {
  const auto* e = ast::As<ast::StmtProperty>(n);
  return e != nullptr && !e->Hooks.empty();
}

}  // namespace

// Callers can use 0 as "no name", since a variable in PHP code never ends at offset 0.
int64_t EntryNameEnd(const ast::Node* entry) {
  const auto* e = ast::As<ast::StmtProperty>(entry);
  const ast::Position* p = e != nullptr && e->Var != nullptr ? e->Var->GetPosition() : nullptr;
  return p != nullptr ? p->EndPos : 0;
}

void PrintPropertyDeclaration(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtPropertyList>(node);
  const ast::Position* p = node != nullptr ? node->GetPosition() : nullptr;
  if (s == nullptr || p == nullptr || (p->StartPos == 0 && p->EndPos == 0)) return;
  // Must run before the first write: once a modifier is in the buffer, copying the statement as
  // written would repeat it.
  if (DeclarationDropsText(source, s)) {
    PrintStatementAsWritten(state, source, node);
    return;
  }
  TextBuffer& code = *state.CodeBuffer;
  // Directly after an open tag the line has already begun, so no indentation is written; clearing
  // the flag gives the next statement its own again.
  if (state.AfterOpenTag) {
    state.AfterOpenTag = false;
  } else {
    state.WriteIndentation();
  }
  for (const ast::Node* g : s->AttributeGroups) {
    const std::string_view text = Trimmed(source, g);
    if (text.empty()) continue;
    code.Write(text);
    code.WriteByte(' ');
  }
  // Held back while the other modifiers are written: `readonly public int $x` becomes `public
  // readonly int $x`.
  const ast::Node* moved = nullptr;
  for (const ast::Node* m : s->Modifiers) {
    if (IsMovedModifier(source, m)) {
      moved = m;
      continue;
    }
    const std::string_view text = Trimmed(source, m);
    if (text.empty()) continue;
    code.Write(text);
    code.WriteByte(' ');
  }
  // The entry's own modifier tokens, in source order; a readonly token
  // there is the moved modifier the list already holds.
  if (const auto* first =
          s->Properties.empty() ? nullptr : ast::As<ast::StmtProperty>(s->Properties[0])) {
    if (first->SetVisibilityToken != nullptr) {
      code.Write(TokenTextOr(first->SetVisibilityToken, ""));
      code.WriteByte(' ');
    }
    // Written only when the modifier list held none, or the word would appear twice.
    if (first->ReadonlyToken != nullptr && moved == nullptr) {
      code.Write(TokenTextOr(first->ReadonlyToken, kMovedModifier));
      code.WriteByte(' ');
    }
  }
  if (moved != nullptr) {
    code.Write(Trimmed(source, moved));
    code.WriteByte(' ');
  }
  if (s->Type != nullptr) {
    const std::string_view type = Trimmed(source, s->Type);
    if (!type.empty()) {
      code.Write(type);
      code.WriteByte(' ');
    }
  }
  for (const ast::Node* e : s->Properties) {
    if (HasHooks(e)) {
      // Takes over from the name onwards and writes the closing semicolon itself, hence the
      // return.
      PrintHookedProperty(state, source, node);
      return;
    }
  }
  bool first_entry = true;
  for (const ast::Node* e : s->Properties) {
    if (!first_entry) code.Write(kPropertySeparator);
    first_entry = false;
    PrintPropertyEntry(state, source, e);
  }
  if (s->SemicolonToken != nullptr) code.WriteByte(';');
}

void PrintPropertyEntry(FormatState& state, std::string_view source, const ast::Node* entry) {
  TextBuffer& code = *state.CodeBuffer;
  const auto* e = ast::As<ast::StmtProperty>(entry);
  if (e == nullptr) {
    code.Write(Trimmed(source, entry));
    return;
  }
  if (e->Var != nullptr) code.Write(Trimmed(source, e->Var));
  if (e->Expr != nullptr) {
    code.Write(kPropertyAssign);
    PrintOrCopy(state, source, e->Expr, state.Indentation());
  }
}

// Expects the attributes, modifiers and type to be in the buffer already, and a node that has a
// position.
void PrintHookedProperty(FormatState& state, std::string_view source, const ast::Node* node) {
  const auto* s = ast::As<ast::StmtPropertyList>(node);
  if (s == nullptr) return;
  const ast::Node* entry = nullptr;
  for (const ast::Node* e : s->Properties) {
    if (HasHooks(e)) {
      entry = e;
      break;
    }
  }
  if (entry == nullptr) return;
  TextBuffer& code = *state.CodeBuffer;
  PrintPropertyEntry(state, source, entry);
  const auto* e = ast::Cast<ast::StmtProperty>(entry);
  const ast::Position* p = node->GetPosition();
  const int64_t name_end = EntryNameEnd(entry);
  const int64_t decl_end = ClampOffset(p->EndPos, source.size());
  // Looks only at the text after the name, so a line break between attributes and modifiers does
  // not force the block layout, while one inside a default value does. The offsets are clamped
  // because substr throws when its start is past the end.
  const bool one_line_source =
      name_end > 0 && name_end < p->EndPos &&
      source.substr(static_cast<size_t>(ClampOffset(name_end, source.size())),
                    static_cast<size_t>(decl_end - ClampOffset(name_end, source.size())))
              .find('\n') == std::string_view::npos;
  // One hook with a body is enough for the block layout, even if the source had everything on one
  // line. `$x { get; set; }` stays on one line; `$x { get => 1; }` is broken up.
  bool bodies = false;
  for (const ast::Node* h : e->Hooks) {
    const auto* hook = ast::As<ast::StmtPropertyHook>(h);
    if (hook == nullptr || hook->Body != nullptr) bodies = true;
  }
  if (one_line_source && !bodies) {
    code.Write(kHookInlineOpener);
    bool first = true;
    for (const ast::Node* h : e->Hooks) {
      if (!first) code.WriteByte(' ');
      first = false;
      PrintHookInlineForm(state, source, h);
    }
    code.Write(kHookInlineCloser);
    if (s->SemicolonToken != nullptr) code.WriteByte(';');
    return;
  }
  // Both strings are built before the hooks are printed, because printing a braced body changes
  // the indent level for a while.
  const std::string indentation = state.Indentation();
  const std::string hook_indentation = indentation + state.IndentUnit;
  code.Write(kHookBlockOpener);
  for (const ast::Node* h : e->Hooks) {
    code.Write(hook_indentation);
    PrintHookBlockForm(state, source, h, hook_indentation);
    code.WriteByte('\n');
  }
  code.Write(indentation);
  code.WriteByte('}');
  if (s->SemicolonToken != nullptr) code.WriteByte(';');
}

void PrintHookInlineForm(FormatState& state, std::string_view source, const ast::Node* h) {
  TextBuffer& code = *state.CodeBuffer;
  const auto* hook = ast::As<ast::StmtPropertyHook>(h);
  if (hook == nullptr) {
    code.Write(Trimmed(source, h));
    return;
  }
  WriteModifiers(code, source, hook->Modifiers);
  code.Write(TokenTextOr(hook->NameToken, ""));
  if (hook->BodySemicolonToken != nullptr) code.WriteByte(';');
}

// The caller writes the indentation before the hook and the line feed after it.
void PrintHookBlockForm(FormatState& state, std::string_view source, const ast::Node* h,
                        std::string_view hook_indentation) {
  TextBuffer& code = *state.CodeBuffer;
  const auto* hook = ast::As<ast::StmtPropertyHook>(h);
  if (hook == nullptr) {
    code.Write(Trimmed(source, h));
    return;
  }
  WriteModifiers(code, source, hook->Modifiers);
  code.Write(TokenTextOr(hook->NameToken, ""));
  if (hook->Body == nullptr) {
    if (hook->BodySemicolonToken != nullptr) code.WriteByte(';');
    return;
  }
  if (const auto* block = ast::As<ast::StmtStmtList>(hook->Body)) {
    code.WriteByte(' ');
    if (block->OpenBraceToken == nullptr || block->CloseBraceToken == nullptr) {
      code.Write(Trimmed(source, hook->Body));
      return;
    }
    const int64_t level = state.IndentLevel;
    // Turns the hook's indentation back into a level: 8 blanks with a unit of 4 give level 2. An
    // empty unit would divide by zero, so the level then stays as it is.
    if (!state.IndentUnit.empty()) {
      state.IndentLevel = static_cast<int64_t>(hook_indentation.size() / state.IndentUnit.size());
    }
    state.AfterOpenTag = false;
    FormatBlock(state, source, block->Statements, block->OpenBraceToken->Pos.EndPos,
                block->CloseBraceToken->Pos.StartPos);
    // The state is shared with the printers that follow, so the level must be put back before
    // returning.
    state.IndentLevel = level;
    return;
  }
  // An expression body gets its semicolon whether or not the hook has a semicolon token, unlike a
  // hook without a body.
  code.Write(kHookArrow);
  PrintOrCopy(state, source, hook->Body, hook_indentation);
  code.WriteByte(';');
}

}  // namespace phpq::format::php
