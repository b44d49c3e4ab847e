#pragma once

// The hovers that need more than a name lookup: a variable with its
// inferred or documented type (superglobals from the built-ins), a variable
// named on a doc tag line, a member after `->` or `::` (with the two
// properties of every enum case), and names inside comments.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/lookups/hover_context.h"
#include "lsp/lookups/lookup_env.h"
#include "types/type.h"

namespace phpq::infer {
class TypeGraph;
}

namespace phpq::lsp::hover {

// The type graph built for the document's own text (its parse is the
// cache's); null otherwise.
std::shared_ptr<const infer::TypeGraph> CachedTypeGraph(const lookups::Document& doc);
// That graph, else the project's graph of the file.
std::shared_ptr<const infer::TypeGraph> TypeGraphOf(const lookups::Document& doc);

// A candidate whose full name (or name) is global and equals the name.
bool GlobalNameMatch(const lookups::SymbolPtr& s, std::string_view name);

struct DocumentedType {
  types::Type type;
  std::string description;
};
// The parameter tag of the function enclosing the offset that documents
// `name` (without "$"), when it gives a type.
std::optional<DocumentedType> DocTypeOfVariable(const lookups::Document& doc, int64_t offset,
                                                std::string_view name);

// The doc line's text without its comment markers.
std::string DocLineContent(std::string_view line);
// A variable tag line naming "$name" as a whole word.
bool LineMentionsVariable(std::string_view line, std::string_view name);
// `name` on a parameter or variable tag of line `line` (from 0).
std::optional<std::string> DocTagVariableHover(std::string_view text, int64_t line,
                                               std::string_view name);

std::optional<std::string> VariableHover(const lookups::Document& doc, int64_t offset,
                                         std::string_view name);

// The member named at the context's word; none means the answer is null
// (a member never falls back to diagnostics).
std::optional<std::string> MemberHover(const lookups::Document& doc,
                                       const lookups::HoverContext& hc);

// `Enum::Case->name` and `->value` as code; any other property shows the
// case's declaration.
std::string EnumCasePropertyMarkdown(const lookups::LookupEnv& env, const lookups::Project* project,
                                     const lookups::SymbolPtr& enum_case,
                                     std::string_view property);

// Doc tag variables and capitalised class names in comments; none means
// null.
std::optional<std::string> HoverInComment(const lookups::Document& doc, int64_t offset,
                                          int64_t line);

}  // namespace phpq::lsp::hover
