/*
 * Works out the text edit that adds a `use` line for a class to a PHP file. It picks the namespace
 * section, collects the names already taken there, chooses an alias and then a line, keeping to
 * the order of the existing imports where it can. Nothing is written here: the caller gets the
 * edit and the alias, with `ok` set only when both are ready. Names are compared in lower case, as
 * PHP ignores case in class names.
 */
#include "symbols/add_import.h"

#include <unordered_set>
#include <vector>

#include "ast/nodes.h"
#include "ast/traversal.h"
#include "ast/walk.h"
#include "base/text.h"
#include "symbols/shorten_names.h"
#include "types/intern.h"

namespace phpq::symbols {
namespace {

const ast::Node* ClassLikeName(const ast::Node* n) {
  if (const auto* c = ast::As<ast::StmtClass>(n)) return c->Name;
  if (const auto* c = ast::As<ast::StmtInterface>(n)) return c->Name;
  if (const auto* c = ast::As<ast::StmtTrait>(n)) return c->Name;
  if (const auto* c = ast::As<ast::StmtEnum>(n)) return c->Name;
  return nullptr;
}

// Importing under the short name of a class-like declared in the same
// namespace is fatal, so those names count as taken.
void AddDeclaredClassNames(const NamespaceSection& section,
                           std::unordered_set<std::string>& taken) {
  ast::TreeWalker walker;
  for (const ast::Node* s : section.statements) {
    // The walk goes on below each node, so a class declared inside an `if` or a function body
    // counts as well.
    walker.Walk(s, [&](ast::WalkPath path) {
      if (const auto* id = ast::As<ast::Identifier>(ClassLikeName(path.back().node))) {
        taken.insert(types::LowerText(id->Value));
      }
      return ast::WalkControl::kContinue;
    });
  }
}

// `line` counts from 0. True when only white space stands between the start of the line and
// `offset`, so a line put above it splits no other code.
bool BlankBefore(std::string_view text, int32_t line, int64_t offset) {
  const int64_t start = LineStart(text, line);
  return offset >= start && base::TrimAsciiSpace(text.substr(start, offset - start)).empty();
}

// Only white space or a line comment may follow a statement on its line
// when the next line receives a new one.
bool QuietAfter(std::string_view text, int64_t offset) {
  if (offset > static_cast<int64_t>(text.size())) return false;
  std::string_view rest = text.substr(offset);
  rest = rest.substr(0, rest.find('\n'));
  rest = base::TrimAsciiSpace(rest);
  if (rest.empty()) return true;
  // "#[" opens an attribute, which is code and not a comment. "?>" ends PHP mode even inside a
  // line comment, so the line after "use A; // x ?>" would be plain output.
  return (rest.starts_with("//") || rest.starts_with('#')) && !rest.starts_with("#[") &&
         rest.find("?>") == std::string_view::npos;
}

LineEdit InsertLineEdit(std::string_view text, int32_t line, std::string_view statement) {
  LineEdit edit;
  if (line >= LineCount(text)) {
    edit.start_line = edit.end_line = LineCount(text) - 1;
    edit.start_character = edit.end_character = LineLength(text, edit.start_line);
    edit.new_text = WithLineEnding("\n" + std::string(statement), UsesCrlf(text));
    return edit;
  }
  edit.start_line = edit.end_line = line;
  edit.new_text = WithLineEnding(std::string(statement) + "\n", UsesCrlf(text));
  return edit;
}

}  // namespace

AddImportResult AddImportEdit(std::string_view text, const ast::Node* root, std::string_view fqcn,
                              int64_t offset) {
  AddImportResult result;
  // The name comes from outside (a command's argument): only a plain
  // qualified name may reach the file.
  if (!IsQualifiedName(fqcn)) return result;
  if (fqcn.starts_with('\\')) fqcn.remove_prefix(1);
  const std::vector<NamespaceSection> sections = NamespaceSections(root);
  // A negative offset means that no place was given; the section is then clear only if the file
  // has exactly one.
  const NamespaceSection* section = offset >= 0            ? SectionAt(sections, offset)
                                    : sections.size() == 1 ? &sections[0]
                                                           : nullptr;
  if (section == nullptr) return result;
  const std::string lower = types::LowerText(fqcn);
  if (lower == types::LowerText(section->name)) return result;

  const std::vector<UseStatement> statements = ReadUseStatements(section->statements);
  std::unordered_set<std::string> taken;
  // No class can be imported under a type word.
  for (std::string_view word : BuiltinTypeWords()) taken.insert(std::string(word));
  const int32_t offset_line = LineOfOffset(text, offset);
  for (const UseStatement& s : statements) {
    for (const UseImport& imp : s.imports) {
      // The offset lies on an existing import, where another import is not wanted.
      if (offset >= 0 && imp.start_line <= offset_line && offset_line <= imp.end_line) {
        return result;
      }
      // PHP keeps function and constant imports in tables of their own, so their aliases do not
      // clash with a class.
      if (imp.kind != ImportKind::kClass) continue;
      // Already imported, under whatever alias.
      if (types::LowerText(imp.fqcn) == lower) return result;
      taken.insert(types::LowerText(imp.alias));
    }
  }
  AddDeclaredClassNames(*section, taken);
  const std::string alias = ChooseAlias(fqcn, taken);
  // The chosen alias may still be taken; then no edit is offered rather than one that clashes.
  if (taken.count(types::LowerText(alias)) != 0) return result;
  const std::string indent =
      section->braced ? NamespaceBodyIndent(section->namespace_node, text) : std::string();
  const std::string statement = UseLine(fqcn, alias, indent);

  if (!statements.empty()) {
    const UseStatement* before = nullptr;
    for (const UseStatement& s : statements) {
      for (const UseImport& imp : s.imports) {
        // Finds the first statement with an import that sorts after the new name. With App\A and
        // App\C present, App\B goes before App\C. In an unsorted list the first larger name still
        // decides.
        if (before == nullptr && types::LowerText(imp.fqcn) > lower) before = &s;
      }
    }
    const ast::Node* last = statements.back().node;
    const base::Position* last_pos = last->GetPosition();
    if (before != nullptr) {
      const base::Position* p = before->node->GetPosition();
      // If other code precedes the statement on its line, as in "<?php use App\C;", control falls
      // through to the place after the last import.
      if (p != nullptr && BlankBefore(text, p->StartLine - 1, p->StartPos)) {
        result.edit = InsertLineEdit(text, p->StartLine - 1, statement);
        result.alias = alias;
        result.ok = true;
        return result;
      }
    }
    if (last_pos == nullptr || !QuietAfter(text, last_pos->EndPos)) return result;
    // Positions count lines from 1 and edits from 0, so EndLine already names the line after the
    // statement.
    result.edit = InsertLineEdit(text, last_pos->EndLine, statement);
    result.alias = alias;
    result.ok = true;
    return result;
  }
  // The section has no imports yet. The section start is passed only for a declared namespace; -1
  // stands for code outside one.
  const std::optional<int32_t> line =
      ImportInsertionLine(root, text, section->namespace_node != nullptr ? section->start : -1);
  if (!line) return result;
  result.edit = InsertBlockEdit(text, *line, statement);
  result.alias = alias;
  result.ok = true;
  return result;
}

}  // namespace phpq::symbols
