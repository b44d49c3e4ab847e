// `phpq-dump template-project [--php=X.Y] ROOT [--template=NAME]... [--invalidate]`:
// indexes a project as the server does, then prints what its templates see:
// the template roots, the engine classes, the merged filters, functions and
// blocks, the project's template index, per template the variables PHP code
// passes, the names the undefined-variable check knows and the diagnostics;
// with --invalidate whether the index is built afresh after an invalidation;
// then the count of templates and the time of the index build.
#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "command.h"
#include "template_dump.h"
#include "templates/declarations.h"
#include "templates/diagnostics.h"
#include "templates/index_building.h"
#include "templates/php_variables.h"
#include "templates/registrations.h"
#include "templates/signatures.h"
#include "templates/text_utils.h"
#include "templates/visible.h"
#include "types/intern.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using template_dump::Texts;
using template_dump::Utf8;

constexpr const char* kUsage =
    "usage: phpq-dump template-project [--php=X.Y] ROOT [--template=NAME]... [--invalidate]\n";

json::array DiagnosticItems(const std::vector<templates::TemplateDiagnostic>& found) {
  json::array items;
  for (const templates::TemplateDiagnostic& d : found) {
    items.push_back(json::object{
        {"code", Utf8(d.Code)},
        {"severity", d.Severity},
        {"source", Utf8(d.Source)},
        {"message", Utf8(d.Message)},
        {"range",
         json::object{
             {"start", json::object{{"line", d.StartLine}, {"character", d.StartCharacter}}},
             {"end", json::object{{"line", d.EndLine}, {"character", d.EndCharacter}}}}}});
  }
  return items;
}

// The text of the template file named `name` below the workspace's roots,
// the first the walk meets; empty when none is.
std::string TemplateText(const templates::TemplateWorkspace& ws, const std::string& name) {
  const std::vector<std::string> roots = templates::TemplateRootsOf(&ws);
  const std::string key = templates::NormalizeTemplateName(name);
  for (const std::string& root : roots) {
    auto scratch = templates::NewTemplateIndex();
    for (const std::string& file : templates::IndexTemplateRoot(scratch.get(), root, roots)) {
      if (templates::NormalizeTemplateName(templates::TemplateNameForPath(roots, file)) != key) {
        continue;
      }
      std::string text;
      if (template_dump::ReadFile(file, &text)) return text;
    }
  }
  return {};
}

// Whether two indexes hold the same entries and links.
bool SameTables(const templates::TemplateIndex& a, const templates::TemplateIndex& b) {
  return template_dump::IndexTableLines(a) == template_dump::IndexTableLines(b);
}

void PrintTemplate(const templates::TemplateWorkspace& ws, const templates::TemplateIndex& index,
                   const std::string& name) {
  json::array passed;
  std::vector<std::string> passed_names;
  for (const templates::VariableInfo& v : templates::PassedTemplateVariables(&ws, name)) {
    passed.push_back(json::object{{"name", Utf8(v.Name)}, {"origin", Utf8(v.Origin)}});
    passed_names.push_back(v.Name);
  }
  template_dump::Print({{"passed", Utf8(name)}, {"variables", std::move(passed)}});

  // What the undefined-variable check knows: the template's own names, then
  // those of the index, or the passed ones when the index holds no templates.
  const std::string text = TemplateText(ws, name);
  std::set<std::string> known;
  for (const templates::TemplateVariable& v : templates::TemplateVariables(text)) {
    known.insert(types::LowerText(v.Name));
  }
  if (!templates::TemplateNames(&index).empty()) {
    for (const std::string& n : templates::VisibleVariableNames(&index, name, -1)) {
      known.insert(types::LowerText(n));
    }
  } else {
    for (const std::string& n : passed_names) known.insert(types::LowerText(n));
  }
  const std::vector<std::string> names(known.begin(), known.end());
  template_dump::Print({{"known", Utf8(name)}, {"names", Texts(names)}});

  templates::KnownNames checks;
  checks.variables = names;
  auto filters = templates::FunctionRuleListPool().Take();
  for (const templates::FunctionRule& r : templates::AllFilters(&ws, *filters)) {
    checks.filters.push_back(r.Name);
  }
  auto functions = templates::FunctionRuleListPool().Take();
  for (const templates::FunctionRule& r : templates::AllFunctions(&ws, *functions)) {
    checks.functions.push_back(r.Name);
  }
  auto blocks = templates::BlockRuleListPool().Take();
  // A registered block's end word is known beside its keyword.
  for (const templates::BlockRule& r : templates::AllBlocks(&ws, *blocks)) {
    checks.blocks.push_back(r.Keyword);
    if (!r.Closer.empty()) checks.blocks.push_back(r.Closer);
  }
  template_dump::Print({{"diagnostics", Utf8(name)},
                        {"items", DiagnosticItems(templates::DiagnoseTemplate(text, checks))}});
}

int RunTemplateProject(int argc, char** argv) {
  std::string php, root;
  std::vector<std::string> names;
  bool invalidate = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--php=")) {
      php = std::string(arg.substr(6));
    } else if (arg.starts_with("--template=")) {
      names.emplace_back(arg.substr(11));
    } else if (arg == "--invalidate") {
      invalidate = true;
    } else if (arg.starts_with("--") || !root.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      root = std::string(arg);
    }
  }
  if (root.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The index pass as the server runs it, without a cache folder: the
  // template support needs the project's own declarations and member edges.
  auto created = workspace::Workspace::CreateWithoutCache(root, php);
  if (!created) {
    std::fprintf(stderr, "template-project: %s\n", created.error().message.c_str());
    return 1;
  }
  workspace::Workspace& ws = **created;
  if (auto failed = ws.IndexProject(std::stop_token{}).error) {
    std::fprintf(stderr, "template-project: %s\n", failed->message.c_str());
    return 1;
  }
  ws.ReferencesDone()->Wait();

  template_dump::Print({{"roots", Texts(ws.TessaryTemplateRoots())}});
  template_dump::Print({{"engine_classes", Texts(templates::EngineClassNames(&ws))}});
  {
    auto filters = templates::FunctionRuleListPool().Take();
    for (const auto& r : templates::AllFilters(&ws, *filters))
      template_dump::PrintRule("filter", r);
    auto functions = templates::FunctionRuleListPool().Take();
    for (const auto& r : templates::AllFunctions(&ws, *functions)) {
      template_dump::PrintRule("function", r);
    }
    auto blocks = templates::BlockRuleListPool().Take();
    for (const auto& b : templates::AllBlocks(&ws, *blocks)) template_dump::PrintBlock(b);
  }

  const auto began = std::chrono::steady_clock::now();
  const templates::TemplateIndexPtr index = ws.TessaryIndex();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  template_dump::PrintIndexTables(*index);
  for (const std::string& name : names) PrintTemplate(ws, *index, name);

  if (invalidate) {
    ws.InvalidateTemplateIndex();
    const templates::TemplateIndexPtr again = ws.TessaryIndex();
    template_dump::Print({{"rebuilt", again != index}, {"same", SameTables(*again, *index)}});
  }
  template_dump::Print({{"templates", templates::TemplateNames(index.get()).size()},
                        {"ms", static_cast<int64_t>(ms + 0.5)}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - project, "[--php=X.Y] ROOT [--template=NAME]... [--invalidate]",
                  RunTemplateProject);

}  // namespace phpq::tools
