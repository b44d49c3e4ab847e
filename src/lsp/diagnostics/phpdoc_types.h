#pragma once

// Whether the type of a @param or @return tag contradicts the type declared
// in code. One-sided: a narrower doc type is fine, and whatever cannot be
// compared (composite, conditional or very general types, names that do
// not resolve) is no contradiction.

#include <string>
#include <string_view>

#include "ast/node.h"
#include "symbols/symbol.h"
#include "workspace/workspace.h"

namespace phpq::lsp::diagnostics {

// `symbol` is the checked declaration's record, `root` the document's tree
// (the context of its class names); each may be null.
bool ParamTypeMismatch(std::string_view doc_type, std::string_view declared_type,
                       const symbols::Symbol* symbol, const workspace::Workspace* workspace,
                       const ast::Node* root);
bool ReturnTypeMismatch(std::string_view doc_type, std::string_view declared_type,
                        const symbols::Symbol* symbol, const workspace::Workspace* workspace,
                        const ast::Node* root);

// The pieces, for tests.
// A lower-case word for one type; empty when it cannot be compared.
std::string NormaliseTypeWord(std::string_view text);
std::string NormaliseDocType(std::string_view text, const symbols::Symbol* symbol,
                             const workspace::Workspace* workspace, const ast::Node* root);
// Walks extends, implements and used traits; each class is visited once.
bool IsSubclassOf(const workspace::Workspace* workspace, std::string_view name,
                  std::string_view target);

}  // namespace phpq::lsp::diagnostics
