// "Implement Missing Methods": stubs of the abstract and interface methods
// a concrete class under the cursor still lacks, unsaved methods counted.

#include <utility>

#include "base/text.h"
#include "lsp/diagnostics/accessor_actions.h"
#include "lsp/diagnostics/code_action_families.h"
#include "lsp/diagnostics/code_action_texts.h"
#include "lsp/diagnostics/import_fixes.h"
#include "lsp/text_positions.h"
#include "symbols/collect_file_symbols.h"
#include "types/intern.h"

namespace phpq::lsp::diagnostics {

void AppendMissingMethodsAction(const ActionInput& in, const std::vector<Diagnostic>& answered,
                                std::vector<CodeAction>* out) {
  if (in.root == nullptr || !in.project) return;
  const std::vector<symbols::SymbolPtr> fresh = symbols::CollectSharedFileSymbols(in.path, in.root);
  const OwnerMemberMap owners = OwnerMembers(fresh);
  const int64_t offset =
      OffsetAt(in.text, in.params.range.start.line, in.params.range.start.character);
  const ClassAt cls = ClassAtOffset(in.root, offset, fresh, *in.project, in.path);
  if (cls.node == nullptr || cls.name.empty()) return;
  for (const ast::Node* m : cls.node->Modifiers) {
    const auto* id = ast::As<ast::Identifier>(m);
    if (id != nullptr && base::AsciiLowerText(id->Value) == "abstract") return;
  }
  const workspace::Workspace& project = *in.project;
  const std::string& path = in.path;
  auto members = [&](std::string_view name) {
    const auto it = owners.find(types::LowerText(name));
    return MergeMembers(project.MembersWithTraits(name), it == owners.end() ? nullptr : &it->second,
                        name, path);
  };
  const std::vector<navigation::MissingMethod> missing = navigation::CollectMissingMethods(
      cls.name, [&](std::string_view n) { return project.LookupSymbol(n); }, members);
  if (missing.empty()) return;
  const navigation::MethodNameSet existing = ExistingMethodNames(members(cls.name));
  const std::vector<std::string> stubs =
      navigation::RenderMethodStubs(missing, existing, MemberIndent(in.text, cls.node));
  if (stubs.empty()) return;
  CodeAction action;
  action.title = std::string(kImplementMissingMethodsTitle);
  action.kind = std::string(kQuickFixKind);
  action.diagnostics = answered;
  action.edit = SingleDocumentEdit(in.uri, {InsertBeforeClosingBrace(in.text, cls.node, stubs)});
  out->push_back(std::move(action));
}

}  // namespace phpq::lsp::diagnostics
