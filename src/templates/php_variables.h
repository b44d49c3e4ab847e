#pragma once

// The variables PHP code gives templates: the keys of the arrays passed to
// the engine's render methods, the content variable of layout rendering and
// the engine-wide variables of setVar; and building a project's whole
// template index from its template roots and those calls.

#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "templates/registrations.h"
#include "templates/template_index.h"

namespace phpq::templates {

struct VariableInfo {
  std::string Name = {};
  std::string Origin = {};
  std::string Type = {};
};

// What PHP code passes to one template (any spelling of its name), then the
// engine-wide variables, each name once (letter case ignored).
std::vector<VariableInfo> PassedTemplateVariables(const TemplateWorkspace* workspace,
                                                  std::string_view template_name);
// The names given to setVar, each once, in the case of the first.
std::vector<std::string> EngineWideVariables(const TemplateWorkspace* workspace,
                                             ParsedFileCache* cache);

// The string keys of the array literal that is argument `index` of a call.
struct ArrayKeyEntry {
  std::string Name;
  int64_t Start = 0;
  int64_t End = 0;
  int64_t Line = 0;
};
std::vector<ArrayKeyEntry> ArrayLiteralKeyEntries(const ast::Node* call, int index);
std::vector<std::string> ArrayLiteralKeys(const ast::Node* call, int index);

// Adds the variables of render and setVar calls to the index.
void IndexPassedVariables(TemplateIndex* index, const TemplateWorkspace* workspace);

// Relative roots joined to base; empty roots skipped; the order kept.
std::vector<std::string> ResolveTemplateRoots(std::string_view base,
                                              const std::vector<std::string>& roots);
// The workspace's roots, resolved, else its project root; none without one.
std::vector<std::string> TemplateRootsOf(const TemplateWorkspace* workspace);
// Indexes every template below the roots (TemplateRootsOf when none are
// given), then the PHP-side variables. Never fails.
std::unique_ptr<TemplateIndex> BuildTemplateIndex(const TemplateWorkspace* workspace,
                                                  const std::vector<std::string>& roots = {});

}  // namespace phpq::templates
