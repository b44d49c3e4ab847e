/*
 * Compares the doc comment of each function and method that the walk reaches with its signature
 * and appends a diagnostic for each contradiction. The walk goes down through namespaces and
 * class-likes and hands each declaration to one check, which parses the comment once and then
 * makes four passes over it: orphan tags, missing tags, parameter types, return type. Lines are
 * kept from 0 and relative to the whole document, and columns leave here as UTF-16 units. Severity
 * is asked per rule and line just before a report is made, so a rule that is switched off costs
 * only its own report. Whether two types contradict each other is left to the type helpers.
 */
#include "lsp/diagnostics/phpdoc_checks.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "base/utf8.h"
#include "lexer/token.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/diagnostics/phpdoc_types.h"
#include "lsp/lookups/doc_comments.h"
#include "phpdoc/parse_doc_comment.h"
#include "symbols/type_hint_text.h"

namespace phpq::lsp::diagnostics {
namespace {

constexpr inspect::InspectionLevel kRuleLevel = 9;
// Must stay lower case, because the comment is lowered before the search. As a substring it also
// matches the braced form "{@inheritDoc}".
constexpr std::string_view kInheritDoc = "@inheritdoc";
constexpr std::string_view kReturnTag = "@return";

// The declaration's doc comment token: the last one before its first
// attribute group, else before its first modifier, else before `keyword`.
const lexer::Token* LastDocToken(const lexer::Token* token) {
  if (token == nullptr) return nullptr;
  const lexer::Token* last = nullptr;
  for (const lexer::Token* t : token->FreeFloating) {
    // Later comments overwrite earlier ones, so of two doc comments in front of one token the
    // nearer one counts.
    if (t != nullptr && t->ID == lexer::T_DOC_COMMENT) last = t;
  }
  return last;
}

const lexer::Token* DocTokenOf(const ast::NodeList& attribute_groups,
                               const ast::NodeList& modifiers, const lexer::Token* keyword) {
  if (!attribute_groups.empty()) {
    const auto* group = ast::As<ast::AttributeGroup>(attribute_groups[0]);
    if (const lexer::Token* doc = LastDocToken(group ? group->OpenAttributeToken : nullptr)) {
      return doc;
    }
  }
  if (!modifiers.empty()) {
    const auto* id = ast::As<ast::Identifier>(modifiers[0]);
    if (const lexer::Token* doc = LastDocToken(id ? id->IdentifierToken : nullptr)) return doc;
  }
  return LastDocToken(keyword);
}

bool AsksToInherit(std::string_view doc) {
  return base::AsciiLowerText(doc).find(kInheritDoc) != std::string::npos;
}

// The UTF-16 length of a line, and the UTF-16 column of a byte column.
int64_t Utf16Column(std::string_view line, int64_t byte_column) {
  // The clamp keeps substr within the line. For a line "é$a", byte column 2 gives UTF-16 column 1,
  // since "é" takes two bytes but one unit.
  byte_column = std::clamp<int64_t>(byte_column, 0, static_cast<int64_t>(line.size()));
  return base::Utf16Length(line.substr(0, static_cast<size_t>(byte_column)));
}

int64_t CountNewlines(std::string_view text) { return std::ranges::count(text, '\n'); }

// What one check needs of a function or method. The pointers are borrowed from the syntax tree; a
// null `doc` means undocumented and a null `return_type` means that none is declared.
struct Declaration {
  const ast::Node* node = nullptr;
  symbols::SymbolKind kind = symbols::SymbolKind::kFunction;
  const lexer::Token* doc = nullptr;
  const ast::NodeList* parameters = nullptr;
  const ast::Node* return_type = nullptr;
};

// Holds only views and pointers to the caller's data, apart from the symbol list, so it must not
// outlive the call that creates it.
class Checker {
 public:
  Checker(const ast::Node* root, const workspace::Workspace* workspace, std::string_view text,
          std::string_view path, const inspect::InspectionSettings* settings,
          std::vector<DocumentDiagnostic>* out)
      : root_(root), ws_(workspace), text_(text), settings_(settings), out_(out) {
    // Without a workspace or a path the list stays empty and no declaration finds its symbol. The
    // checks still run then, but without inherited comments and without the owner's templates.
    if (ws_ != nullptr && !path.empty()) file_symbols_ = ws_->SymbolsForFile(path);
  }

  void Walk(const ast::NodeList& statements, int depth) {
    // Root statements have depth 0, a namespace's body 1 and the body of a class inside it 2,
    // which is as deep as methods are looked for.
    if (depth > 2) return;
    for (const ast::Node* s : statements) {
      if (s == nullptr) continue;
      if (const auto* ns = ast::As<ast::StmtNamespace>(s)) {
        Walk(ns->Statements, depth + 1);
      } else if (const auto* c = ast::As<ast::StmtClass>(s)) {
        Walk(c->Statements, depth + 1);
      } else if (const auto* i = ast::As<ast::StmtInterface>(s)) {
        Walk(i->Statements, depth + 1);
      } else if (const auto* t = ast::As<ast::StmtTrait>(s)) {
        Walk(t->Statements, depth + 1);
      } else if (const auto* e = ast::As<ast::StmtEnum>(s)) {
        Walk(e->Statements, depth + 1);
      } else if (const auto* f = ast::As<ast::StmtFunction>(s)) {
        Check({s, symbols::SymbolKind::kFunction, DeclarationDocToken(s), &f->Parameters,
               f->ReturnType});
      } else if (const auto* m = ast::As<ast::StmtClassMethod>(s)) {
        Check({s, symbols::SymbolKind::kMethod, DeclarationDocToken(s), &m->Parameters,
               m->ReturnType});
      }
    }
  }

 private:
  // Matches by kind and start position instead of by name, so two declarations of the same name in
  // one file are told apart. The pointer stays valid as long as `file_symbols_` holds the symbol.
  const symbols::Symbol* FindDeclaredSymbol(const Declaration& d) const {
    const ast::Position* p = d.node->GetPosition();
    if (p == nullptr) return nullptr;
    for (const symbols::SymbolPtr& s : file_symbols_) {
      if (s != nullptr && s->kind == d.kind && s->pos && s->pos->StartLine == p->StartLine &&
          s->pos->StartPos == p->StartPos) {
        return s.get();
      }
    }
    return nullptr;
  }

  void Add(int64_t line, int64_t start, int64_t end, inspect::Severity severity,
           std::string_view code, std::string message) {
    DocumentDiagnostic d;
    d.start = {line, start};
    d.end = {line, end};
    d.severity = severity;
    d.code = std::string(code);
    d.source = std::string(kDiagnosticSource);
    d.message = std::move(message);
    out_->push_back(std::move(d));
  }

  // `line` counts from 0 like the diagnostics, while the settings are asked with a line from 1.
  // Callers must drop the report when the answer is kSeverityOff.
  inspect::Severity SeverityOf(std::string_view code, inspect::Severity default_severity,
                               int64_t line) const {
    return inspect::EffectiveSeverity(settings_, default_severity, code, kRuleLevel,
                                      static_cast<int32_t>(line + 1));
  }

  int64_t WholeLine(int64_t line) const {
    const std::string_view l = DocumentLine(text_, line);
    return Utf16Column(l, static_cast<int64_t>(l.size()));
  }

  void Check(const Declaration& d) {
    // A function without a doc comment is left alone here, so it gets no reports of missing tags
    // either.
    if (d.doc == nullptr || d.doc->Value.empty()) return;
    const std::string_view doc = d.doc->Value;
    const phpdoc::DocBlock record = phpdoc::ParseDocComment(doc);
    const std::vector<assist::DocBlockParam> params =
        d.parameters ? assist::ParameterDocEntries(*d.parameters)
                     : std::vector<assist::DocBlockParam>{};
    // Keys carry no "$", to match the names in the parsed tags. The values point into `params`,
    // which therefore must not change while the map is in use.
    std::map<std::string, const assist::DocBlockParam*, std::less<>> declared;
    for (const assist::DocBlockParam& p : params) {
      std::string_view name = p.name;
      if (name.starts_with('$')) name.remove_prefix(1);
      declared[std::string(name)] = &p;
    }
    std::set<std::string, std::less<>> documented;
    for (const phpdoc::ParamTag& tag : record.params) documented.insert(tag.name);
    const symbols::Symbol* symbol = FindDeclaredSymbol(d);
    const int64_t base = d.doc->Pos.StartLine > 0 ? d.doc->Pos.StartLine - 1 : 0;

    bool inherited = false;
    phpdoc::DocBlock parent;
    const bool asks = AsksToInherit(doc);
    // `inherited` becomes true only when some ancestor text was really found. Asking for it is not
    // enough, and the missing-tag pass below tells the two cases apart.
    if (asks && ws_ != nullptr && symbol != nullptr) {
      lookups::VisitedMembers visited;
      const std::string text = lookups::InheritedDocComment(ws_, *symbol, visited);
      if (!base::TrimAsciiSpace(text).empty()) {
        parent = phpdoc::ParseDocComment(text);
        inherited = true;
      }
    }

    for (const phpdoc::ParamTag& tag : record.params) {
      if (declared.contains(tag.name)) continue;
      const int64_t line = base + ParamTagLineIndex(doc, tag.name);
      const inspect::Severity severity = SeverityOf(kPHPDocOrphanParam, 3, line);
      if (severity == inspect::kSeverityOff) continue;
      const std::string_view l = DocumentLine(text_, line);
      // Byte columns that begin as the whole line. They are turned into UTF-16 columns only when
      // the report is added.
      int64_t start = 0, end = static_cast<int64_t>(l.size());
      lookups::ParamNameRangeInLine(l, tag.name, &start, &end);
      Add(line, Utf16Column(l, start), Utf16Column(l, end), severity, kPHPDocOrphanParam,
          std::string(kOrphanParamPrefix) + tag.name + std::string(kOrphanParamSuffix));
    }

    // A comment that asks to inherit but finds no parent text gets no missing-tag reports, since
    // nothing shows what the parent documents.
    if (!asks || inherited) {
      for (size_t i = 0; i < params.size(); ++i) {
        std::string_view name = params[i].name;
        if (name.starts_with('$')) name.remove_prefix(1);
        if (documented.contains(name)) continue;
        if (inherited) {
          // Parent tags cover parameters by position first, so a renamed parameter still counts as
          // documented. With two parent tags, parameters 0 and 1 are covered whatever their names,
          // and parameter 2 is covered only if a parent tag has its name.
          if (parent.params.size() > i) continue;
          if (std::ranges::any_of(parent.params,
                                  [&](const phpdoc::ParamTag& t) { return t.name == name; })) {
            continue;
          }
        }
        const int64_t line = base + CountNewlines(doc);
        const inspect::Severity severity = SeverityOf(kPHPDocMissingParam, 3, line);
        if (severity == inspect::kSeverityOff) continue;
        Add(line, 0, 1, severity, kPHPDocMissingParam,
            std::string(kMissingParamPrefix) + std::string(name));
      }
    }

    // Names that stand for a type chosen by the caller. A doc type that is exactly such a name is
    // not compared, because "T" would otherwise be looked up like a class. The owner's templates
    // count for its methods too.
    std::set<std::string, std::less<>> templates;
    for (const types::TemplateParam& t : record.templates) templates.insert(t.name);
    if (ws_ != nullptr && symbol != nullptr && !symbol->owner_fqcn.empty()) {
      if (const symbols::SymbolPtr owner = ws_->LookupSymbol(symbol->owner_fqcn)) {
        for (const types::TemplateParam& t : owner->templates()) templates.insert(t.name);
      }
    }

    for (const phpdoc::ParamTag& tag : record.params) {
      const auto it = declared.find(tag.name);
      // Both sides must state a type. Orphan tags were already reported above and are passed over
      // here.
      if (it == declared.end() || it->second->type_text.empty() || tag.type.IsAbsent()) continue;
      const std::string doc_type = tag.type.TypeString();
      if (doc_type.empty() || templates.contains(doc_type)) continue;
      if (!ParamTypeMismatch(doc_type, it->second->type_text, symbol, ws_, root_)) continue;
      const int64_t line = base + ParamTagLineIndex(doc, tag.name);
      const inspect::Severity severity = SeverityOf(kPHPDocParamTypeMismatch, 2, line);
      if (severity == inspect::kSeverityOff) continue;
      Add(line, 0, WholeLine(line), severity, kPHPDocParamTypeMismatch,
          "@param $" + tag.name + " type '" + doc_type + "' does not match the declared type '" +
              it->second->type_text + "'");
    }

    // Empty when no return type is declared, which ends the return check below.
    const std::string declared_return =
        d.return_type != nullptr ? symbols::TypeHintSourceText(d.return_type) : std::string();
    if (!record.return_type.IsAbsent() && !declared_return.empty()) {
      const std::string doc_type = record.return_type.TypeString();
      if (!doc_type.empty() && !templates.contains(doc_type) &&
          ReturnTypeMismatch(doc_type, declared_return, symbol, ws_, root_)) {
        const int64_t line = base + ReturnTagLineIndex(doc);
        const inspect::Severity severity = SeverityOf(kPHPDocReturnTypeMismatch, 2, line);
        if (severity != inspect::kSeverityOff) {
          Add(line, 0, WholeLine(line), severity, kPHPDocReturnTypeMismatch,
              std::string(kReturnMismatchPrefix) + doc_type +
                  "' does not match the declared return type '" + declared_return + "'");
        }
      }
    }
  }

  const ast::Node* root_;
  const workspace::Workspace* ws_;
  std::string_view text_;
  const inspect::InspectionSettings* settings_;
  std::vector<DocumentDiagnostic>* out_;
  // Owns the references behind the raw pointers that FindDeclaredSymbol gives out.
  symbols::SymbolList file_symbols_;
};

}  // namespace

const lexer::Token* DeclarationDocToken(const ast::Node* declaration) {
  if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    return DocTokenOf(f->AttributeGroups, {}, f->FunctionToken);
  }
  if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    return DocTokenOf(m->AttributeGroups, m->Modifiers, m->FunctionToken);
  }
  return nullptr;
}

std::string_view DocumentLine(std::string_view text, int64_t index) {
  if (index < 0) return {};
  size_t start = 0;
  // Counts newlines from the start of the text, so the cost grows with the index. For "a\nb",
  // index 1 gives "b" and index 2 gives an empty view. The result points into `text`, and a "\r"
  // before the newline stays in it.
  for (int64_t i = 0; i < index; ++i) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int64_t ParamTagLineIndex(std::string_view doc, std::string_view name) {
  int64_t index = 0;
  // Running up to and including doc.size() lets an empty last line be looked at too. Since 0 is
  // also the answer for "not found", callers can't tell that from a tag on the opening line.
  for (size_t start = 0; start <= doc.size(); ++index) {
    const size_t nl = doc.find('\n', start);
    const std::string_view line =
        doc.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    phpdoc::ParamTag tag;
    if (lookups::ParseParamTagLine(line, &tag) && tag.name == name) return index;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return 0;
}

int64_t ReturnTagLineIndex(std::string_view doc) {
  const size_t at = doc.find(kReturnTag);
  if (at == std::string_view::npos) return 0;
  return CountNewlines(doc.substr(0, at));
}

void CheckPHPDocConsistency(const ast::Node* root, const workspace::Workspace* workspace,
                            std::string_view text, std::string_view path,
                            const inspect::InspectionSettings* settings,
                            std::vector<DocumentDiagnostic>* out) {
  // Only a whole parsed file is walked; for any other node nothing is appended.
  const auto* r = ast::As<ast::Root>(root);
  if (r == nullptr) return;
  Checker(root, workspace, text, path, settings, out).Walk(r->Statements, 0);
}

}  // namespace phpq::lsp::diagnostics
