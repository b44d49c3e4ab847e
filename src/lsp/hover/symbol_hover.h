#pragma once

// The Markdown of declarations: one declaration in a fenced PHP block with
// its inherited templates, then its deprecation note and its doc comment;
// several candidates as a numbered list; a class with its constructor for
// the class named after `new`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/lookups/doc_comments.h"
#include "lsp/lookups/lookup_env.h"

namespace phpq::lsp::hover {

// Doc comments read back from source files see the editor's unsaved text.
lookups::FileTextReader OpenDocumentReader(const lookups::LookupEnv& env);

// Appends nothing for a missing symbol. `project` may be null.
void AppendSymbolMarkdown(std::string& out, const lookups::LookupEnv& env,
                          const lookups::Project* project, const symbols::Symbol* symbol);
std::string SymbolMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                           const lookups::SymbolPtr& symbol);
std::string MultiSymbolMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                                const lookups::SymbolList& symbols);
// The class named by the `new` expression at the offset and its
// constructor; none when the name or the class is not found.
std::optional<std::string> NewExpressionMarkdown(const lookups::Document& doc, int64_t offset);

}  // namespace phpq::lsp::hover
