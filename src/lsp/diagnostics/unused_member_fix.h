#pragma once

// The removal of an unused private method or property that a report of the
// unused-member inspection names: the member the report stands on, its
// whole lines when nothing else stands on them, else its own span.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lsp/records.h"

namespace phpq::lsp::diagnostics {

struct UnusedMember {
  std::string name;  // as the message writes it (properties with "$")
  std::string word;  // the method or the property word
};
std::optional<UnusedMember> ParseUnusedMemberMessage(std::string_view message);
std::vector<Diagnostic> UnusedMemberDiagnostics(const std::vector<Diagnostic>& diagnostics);

// The edit deleting the member, read from the document's own tree; none
// when no private member of that name and kind is declared there.
std::optional<TextEdit> RemoveUnusedMemberEdit(std::string_view text, const ast::Node* root,
                                               const Diagnostic& diagnostic);

// The action of one report, or none.
std::optional<CodeAction> RemoveUnusedMemberAction(const std::string& uri, std::string_view text,
                                                   const ast::Node* root,
                                                   const Diagnostic& diagnostic);

}  // namespace phpq::lsp::diagnostics
