#pragma once

// Hover inside Tessary templates: the filter, function, tag or template
// variable under the cursor, as Markdown. Plain inputs; the caller decides
// that the document is a template.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "templates/rules.h"
#include "workspace/workspace.h"

namespace phpq::lsp::formatting {

struct TemplateVariableRecord {
  std::string name;
  std::string origin;  // empty: unknown
  std::string type;    // empty: unknown
};

// With a workspace its filters (project first, then built-in) by name in any
// case; else, or when none matched, the built-in ones by exact name.
std::optional<templates::FunctionRule> FindTemplateFilter(const workspace::Workspace* workspace,
                                                          std::string_view name);
std::optional<templates::FunctionRule> FindTemplateFunction(const workspace::Workspace* workspace,
                                                            std::string_view name);
std::optional<templates::BlockRule> FindTemplateBlock(const workspace::Workspace* workspace,
                                                      std::string_view name);
// A variable the text declares with a type; else the index's origin of it;
// else the text's own declaration, typed or not.
std::optional<TemplateVariableRecord> FindTemplateVariable(const workspace::Workspace* workspace,
                                                           std::string_view path,
                                                           std::string_view text,
                                                           std::string_view name);

// Whether the word at the offset follows "|>" or a single "|" (not "||"),
// blanks and tabs between.
bool IsAfterFilterPipe(std::string_view text, int64_t offset);

std::string TemplateCallableMarkdown(const templates::FunctionRule& rule);
std::string TemplateBlockMarkdown(const templates::BlockRule& rule);
std::string TemplateVariableMarkdown(const TemplateVariableRecord& variable);

// The Markdown for the name at the offset; none when no word stands there or
// nothing is known about it.
std::optional<std::string> TemplateHover(const workspace::Workspace* workspace,
                                         std::string_view path, std::string_view text,
                                         int64_t offset);

}  // namespace phpq::lsp::formatting
