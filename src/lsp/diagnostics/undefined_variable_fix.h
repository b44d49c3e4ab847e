#pragma once

// Declarations of undefined variables: the parts the quick fix is made of.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/assist/import_context.h"
#include "lsp/document_store.h"
#include "lsp/lookups/lookup_env.h"
#include "lsp/records.h"
#include "types/type.h"

namespace phpq::lsp::diagnostics {

// The variable an undefined-variable report of that code names; empty when
// its message does not have the shape.
std::string UndefinedVariableName(std::string_view code, std::string_view message);
types::Type SimplifyDeclaredType(const types::Type& t);
// Where a graph built afresh reads a file's text from, and where an open
// document's graph is kept; without an env no graph is built afresh.
struct GraphSources {
  const lookups::LookupEnv* env = nullptr;
  DocumentStore* documents = nullptr;
};
// The type text the global declarations of the projects give the variable,
// its class names written as a file with the `target` context names them
// (full names without a leading backslash when there is none).
std::string GlobalVariableTypeText(const std::vector<lookups::ProjectPtr>& projects,
                                   std::string_view name, const GraphSources& sources = {},
                                   const assist::ImportContext* target = nullptr);
// The type's text with each class name written as the `target` context names
// it: its alias, a name relative to its namespace, else the backslash form.
std::string TypeTextFor(const types::Type& type, const assist::ImportContext& target);
// The zero-based line the block goes on: behind the opening line and the
// namespace and use lines.
int64_t HeaderEndLine(std::string_view text);
TextEdit VariableDeclarationsEdit(std::string_view text, const std::vector<std::string>& names,
                                  const std::function<std::string(const std::string&)>& type_of);

}  // namespace phpq::lsp::diagnostics
