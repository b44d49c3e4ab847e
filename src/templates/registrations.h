#pragma once

// The filters, functions and block directives a project's templates may use:
// the project's rules, the registrations its PHP code makes on an engine
// object (found through the reference index), and the built-in catalogue,
// merged by name (letter case ignored, the first entry of a name wins).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/node.h"
#include "parsecache/parse_text.h"
#include "templates/rules.h"
#include "templates/template_index.h"

namespace phpq::templates {

// What one project adds to the catalogue. Shared read-only once built.
struct ProjectRules {
  std::vector<FunctionRule> Filters;
  std::vector<FunctionRule> Functions;
  std::vector<BlockRule> Blocks;
};
using ProjectRulesPtr = std::shared_ptr<const ProjectRules>;

// Each appends the project's entries, then the built-in ones whose names are
// still new, to `out` and returns it. Entries already in `out` stay in front.
// No workspace: the built-in catalogue alone.
std::vector<FunctionRule>& AllFilters(const TemplateWorkspace* workspace,
                                      std::vector<FunctionRule>& out);
std::vector<FunctionRule>& AllFunctions(const TemplateWorkspace* workspace,
                                        std::vector<FunctionRule>& out);
std::vector<BlockRule>& AllBlocks(const TemplateWorkspace* workspace, std::vector<BlockRule>& out);

// The project's rules through the cache by root (an empty root is collected
// on every call). Never null.
ProjectRulesPtr ProjectRulesOf(const TemplateWorkspace* workspace);
// Drops the cached rules of a root; a collection begun before stores nothing.
void ForgetProjectRules(std::string_view root);
// Gathers the rules afresh.
ProjectRules CollectProjectRules(const TemplateWorkspace* workspace);

// The engine's classes and every project class using the registration
// trait, lower case, without repeats, in that order.
std::vector<std::string> EngineClassNames(const TemplateWorkspace* workspace);

// Project PHP files parsed for one collection or build, by path; a file that
// could not be read is not kept.
using ParsedFileCache = std::unordered_map<std::string, parsecache::ParsedFilePtr>;
const ast::Node* ParseProjectFile(const TemplateWorkspace* workspace, std::string_view path,
                                  ParsedFileCache* cache);

// The method calls that start at `pos` (start line and offset) whose method
// name is `method` (any case; empty takes every name), in source order. In a
// fluent chain every call starts at the same place.
std::vector<const ast::Node*> FindCallsAt(const ast::Node* root, const base::Position& pos,
                                          std::string_view method);
// The first argument's text when it is a plain string literal, without its
// quotes; else empty.
std::string FirstStringArgument(const ast::Node* call);
// The rule of one addFilter/addFunction call.
FunctionRule RuleFromRegistration(std::string_view name, const ast::Node* call, bool is_filter);
// A parameter default as completion shows it; empty for what it cannot show.
std::string DefaultText(const ast::Node* expr);

}  // namespace phpq::templates
