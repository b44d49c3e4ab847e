/*
 * Turns reported PHPDoc diagnostics back into edits of the document and offers a new doc block for
 * an undocumented declaration. A diagnostic carries no structured data for this: the kind of
 * report and the parameter name are read from its message, so the wording must stay in step with
 * the checks. The edit builders here look at the current text again and return nothing when it
 * does not fit, in which case no action is offered. The reports are handled one by one, missing
 * tags are gathered along the way for one combined action, and generation comes last because it
 * depends on the requested lines and not on a report.
 */
#include "lsp/diagnostics/phpdoc_fixes.h"

#include <cctype>

#include "base/line_table.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_block_text.h"
#include "lsp/diagnostics/phpdoc_checks.h"
#include "lsp/lookups/doc_comments.h"
#include "symbols/stub_attributes.h"

namespace phpq::lsp::diagnostics {
namespace {

constexpr std::string_view kIndentChars = " \t";

std::string IndentOf(std::string_view line) {
  // A line of nothing but blanks is returned whole.
  const size_t end = line.find_first_not_of(kIndentChars);
  return std::string(line.substr(0, end == std::string_view::npos ? line.size() : end));
}

}  // namespace

std::string OrphanNameFromMessage(std::string_view message) {
  if (!message.starts_with(kOrphanParamPrefix)) return {};
  const std::string_view rest = message.substr(kOrphanParamPrefix.size());
  // The prefix alone does not decide, because a type mismatch report also begins with "@param $".
  // Without the suffix test, "@param $a type 'int' does not match ..." would be taken for an
  // orphan.
  const size_t at = rest.find(kOrphanParamSuffix);
  if (at == std::string_view::npos) return {};
  return std::string(rest.substr(0, at));
}

std::optional<DocEdit> RemoveParamLineEdit(std::string_view text, int64_t line,
                                           std::string_view name) {
  phpdoc::ParamTag tag;
  // The line is parsed again, since the text may have changed after the report was made. A line
  // that no longer documents `name` is not deleted.
  if (!lookups::ParseParamTagLine(DocumentLine(text, line), &tag) || tag.name != name) {
    return std::nullopt;
  }
  // Ending at column 0 of the next line takes the line break along, so no empty line is left in
  // the comment.
  return DocEdit{{line, 0}, {line + 1, 0}, ""};
}

std::optional<std::pair<DocEdit, std::string>> RenameToSoleParameterEdit(
    std::string_view text, int64_t line, std::string_view name, const ast::Node* declaration) {
  std::vector<assist::DocBlockParam> params;
  if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    params = assist::ParameterDocEntries(f->Parameters);
  } else if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    params = assist::ParameterDocEntries(m->Parameters);
  }
  // With several parameters nothing tells which one was meant, and with none there is no target.
  if (params.size() != 1) return std::nullopt;
  std::string p = params.front().name;
  if (p.starts_with('$')) p.erase(0, 1);
  if (p == name) return std::nullopt;
  const std::string_view l = DocumentLine(text, line);
  const std::string needle = "$" + std::string(name);
  const size_t at = l.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  // Protocol characters count UTF-16 units, also after non-ASCII text.
  const int64_t start = LineStartOffset(text, line);
  // `at` counts bytes within the line, so the line's own offset is added before the conversion. In
  // " * @param int $x" the needle stands at 14 and is 2 long, which gives the range 14 to 16.
  const DocEdit edit{
      {line, base::Utf16ColumnAt(text, start + static_cast<int64_t>(at))},
      {line, base::Utf16ColumnAt(text, start + static_cast<int64_t>(at + needle.size()))},
      "$" + p};
  return std::make_pair(edit, p);
}

std::string StripSnippetPlaceholders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size()) {
      if (text[i + 1] == '{') {
        // Without a closing brace the "${" is copied like ordinary text.
        const size_t close = text.find('}', i);
        if (close != std::string_view::npos) {
          const std::string_view inside = text.substr(i + 2, close - i - 2);
          const size_t colon = inside.find(':');
          // Only the first colon separates, so "${1:a:b}" leaves "a:b", while "${1}" has no
          // default and leaves nothing.
          if (colon != std::string_view::npos) out.append(inside.substr(colon + 1));
          // Stops on the brace itself; the loop's own increment steps past it.
          i = close;
          continue;
        }
      } else if (std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        // Takes all digits of the number, so "$12x" leaves "x" and not "2x".
        ++i;
        while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool LacksDocComment(const ast::Node* declaration) {
  // Stands in for the modifiers of the declarations that are passed on without any.
  static const ast::NodeList kNone;
  if (const auto* f = ast::As<ast::StmtFunction>(declaration)) {
    return symbols::DocCommentText(f->AttributeGroups, kNone, f->FunctionToken).empty();
  }
  if (const auto* m = ast::As<ast::StmtClassMethod>(declaration)) {
    return symbols::DocCommentText(m->AttributeGroups, m->Modifiers, m->FunctionToken).empty();
  }
  if (const auto* c = ast::As<ast::StmtClass>(declaration)) {
    return symbols::DocCommentText(c->AttributeGroups, c->Modifiers, c->ClassToken).empty();
  }
  if (const auto* p = ast::As<ast::StmtPropertyList>(declaration)) {
    // A property list has no keyword to pass, so only its attribute groups and modifiers can lead
    // to a comment.
    return symbols::DocCommentText(p->AttributeGroups, p->Modifiers, nullptr).empty();
  }
  // Documented interfaces, traits and enums are documented too: their
  // comments stand before their keywords.
  if (const auto* i = ast::As<ast::StmtInterface>(declaration)) {
    return symbols::DocCommentText(i->AttributeGroups, kNone, i->InterfaceToken).empty();
  }
  if (const auto* t = ast::As<ast::StmtTrait>(declaration)) {
    return symbols::DocCommentText(t->AttributeGroups, kNone, t->TraitToken).empty();
  }
  if (const auto* e = ast::As<ast::StmtEnum>(declaration)) {
    return symbols::DocCommentText(e->AttributeGroups, kNone, e->EnumToken).empty();
  }
  return true;
}

std::optional<DocEdit> GeneratePHPDocEdit(const ast::Node* declaration, std::string_view text) {
  const ast::Position* p = declaration != nullptr ? declaration->GetPosition() : nullptr;
  if (p == nullptr) return std::nullopt;
  // Positions count lines from 1, edits from 0.
  const int64_t line = int64_t{p->StartLine} - 1;
  const std::string indent = IndentOf(DocumentLine(text, line));
  std::string body = assist::DocBlockText(declaration, indent, true);
  // No block could be made for this declaration, so no action is offered.
  if (body.empty()) return std::nullopt;
  body = StripSnippetPlaceholders(body);
  // Start and end are equal, so this inserts and replaces nothing. It goes in at column 0 with its
  // own indent, and the final newline leaves the declaration's line as it was.
  return DocEdit{
      {line, 0}, {line, 0}, indent + std::string(assist::kDocCommentOpener) + body + "\n"};
}

void BuildPHPDocQuickFixes(std::string_view text, const ast::Node* root,
                           const DocumentPosition& range_start, const DocumentPosition& range_end,
                           const std::vector<DocumentDiagnostic>& diagnostics,
                           std::vector<DocQuickFix>* out) {
  std::vector<DocumentDiagnostic> missing;
  for (const DocumentDiagnostic& d : diagnostics) {
    // Requests may carry reports of other tools whose messages could look alike.
    if (d.source != kDiagnosticSource) continue;
    const std::string_view message = d.message;
    const int64_t line = d.start.line;
    if (const std::string name = OrphanNameFromMessage(message); !name.empty()) {
      if (auto edit = RemoveParamLineEdit(text, line, name)) {
        out->push_back({"Remove @param $" + name, {d}, std::move(*edit)});
      }
      if (root != nullptr) {
        const ast::Node* declaration = assist::DeclarationAfter(root, LineStartOffset(text, line));
        if (auto renamed = RenameToSoleParameterEdit(text, line, name, declaration)) {
          out->push_back({"Rename @param $" + name + " to $" + renamed->second,
                          {d},
                          std::move(renamed->first)});
        }
      }
    }
    if (message.starts_with(kMissingParamPrefix) && message.size() > kMissingParamPrefix.size()) {
      const std::string name(message.substr(kMissingParamPrefix.size()));
      // Gathered even when no single edit can be made below, so the combined action counts and
      // lists every missing tag among the reports.
      missing.push_back(d);
      if (auto edit = AddMissingParamEdit(text, line, name, root)) {
        out->push_back({"Add @param $" + name, {d}, std::move(*edit)});
      }
    }
    if (message.starts_with(kReturnMismatchPrefix)) {
      if (auto edit = ReplaceReturnTypeEdit(text, line, root)) {
        out->push_back({"Use the declared return type in @return", {d}, std::move(*edit)});
      }
    }
  }
  // For one missing tag the single action above is enough.
  if (missing.size() >= 2) {
    if (auto edit = AddAllMissingParamsEdit(text, root, missing)) {
      out->push_back({"Add all " + std::to_string(missing.size()) + " missing @param tags", missing,
                      std::move(*edit)});
    }
  }
  if (root == nullptr) return;
  const ast::Node* declaration =
      assist::DeclarationAfter(root, LineStartOffset(text, range_start.line) - 1);
  // Second try, for a declaration that starts on the first requested line itself. The range counts
  // lines from 0 and this lookup is given a line from 1.
  if (declaration == nullptr) declaration = DeclarationStartingAtLine(root, range_start.line + 1);
  if (declaration == nullptr || !LacksDocComment(declaration)) return;
  const ast::Position* p = declaration->GetPosition();
  if (p == nullptr) return;
  const int64_t line = int64_t{p->StartLine} - 1;
  if (line < range_start.line || line > range_end.line) return;
  if (auto edit = GeneratePHPDocEdit(declaration, text)) {
    out->push_back({std::string(kGeneratePHPDocTitle), {}, std::move(*edit)});
  }
}

}  // namespace phpq::lsp::diagnostics
