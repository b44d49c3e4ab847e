// phpq-dump meta ROOT: the IDE meta rules of a project as its workspace
// has them (through the cache in PHPQUENRIX_CACHE_DIR), with the template
// engine's rule lists that the project's own doc tags add.
#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "binser/type_names.h"
#include "discovery/project_scan.h"
#include "parsecache/parse_text.h"
#include "workspace/workspace.h"

namespace phpq::tools {

int RunMetaRoot(const char* root_arg) {
  binser::RegisterTypeNames();
  auto ws = workspace::Workspace::Create(root_arg, workspace::kDefaultPHPVersion);
  if (!ws) {
    std::fprintf(stderr, "phpq-dump meta: %s\n", ws.error().message.c_str());
    return 1;
  }
  // The doc-tag rules come from the project's own declarations.
  if (auto scan = discovery::ScanProject((*ws)->ProjectRoot())) {
    for (const std::string& path : scan->files) {
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto parsed = parsecache::ParseText(std::move(text));
      (*ws)->Symbols().IndexFileTree(path, parsed->root);
    }
  }
  (*ws)->RefreshMetaRules();
  boost::json::object out;
  boost::json::array files;
  for (const std::string& f : (*ws)->MetaFiles()) files.emplace_back(f);
  out["meta_files"] = std::move(files);
  const metafiles::MetaRulesPtr rules = (*ws)->CurrentMetaRules();
  out["overrides"] = rules ? rules->overrides.size() : 0;
  boost::json::array filters, functions, blocks;
  for (const auto& r : (*ws)->TessaryFilterRules()) filters.emplace_back(r.name);
  for (const auto& r : (*ws)->TessaryFunctionRules()) functions.emplace_back(r.name);
  for (const auto& r : (*ws)->TessaryBlockRules()) blocks.emplace_back(r.keyword);
  out["filters"] = std::move(filters);
  out["functions"] = std::move(functions);
  out["blocks"] = std::move(blocks);
  std::printf("%s\n", boost::json::serialize(out).c_str());
  return 0;
}

}  // namespace phpq::tools
