#include <boost/json.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "binser/json.h"
#include "binser/records.h"
#include "command.h"
#include "composer/version_constraint.h"
#include "metafiles/meta_sources.h"
#include "metafiles/meta_texts.h"
#include "metafiles/read_meta_file.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] =
    "versions (one JSON query per stdin line) | file PATH | project [--root-meta=FILE] ROOT";

boost::json::object Error(std::string_view text) {
  boost::json::object out;
  out["error"] = text;
  return out;
}

// The rules under their stored keys, with every PHP type as its text.
template <class T>
boost::json::value RulesJson(const T& v) {
  if constexpr (std::is_same_v<T, types::Type>) {
    return v ? boost::json::value(v.TypeString()) : boost::json::value(nullptr);
  } else if constexpr (binser::VectorTraits<T>::value) {
    boost::json::array out;
    for (const auto& e : v) out.push_back(RulesJson(e));
    return out;
  } else if constexpr (binser::TextMapTraits<T>::value) {
    boost::json::object out;
    for (const auto& [key, value] : v) out[key] = RulesJson(value);
    return out;
  } else if constexpr (binser::BoundRecord<T>) {
    boost::json::object out;
    binser::ForEachField(v, [&out](const binser::FieldName& f, const auto& field) {
      out[f.key] = RulesJson(field);
    });
    return out;
  } else {
    return binser::ToJson(v);
  }
}

boost::json::value RulesJson(const metafiles::MetaRulesPtr& rules) {
  return rules ? RulesJson(*rules) : boost::json::value(nullptr);
}

int RunFile(const char* path) {
  auto rules = metafiles::ReadMetaFile(path);
  if (!rules) {
    std::fprintf(stderr, "phpq-dump meta: %s\n", rules.error().message.c_str());
    std::printf("%s\n", boost::json::serialize(Error(rules.error().message)).c_str());
    return 1;
  }
  boost::json::object out;
  out["rules"] = RulesJson(*rules);
  std::printf("%s\n", boost::json::serialize(out).c_str());
  return 0;
}

// {"version":V,"constraint":C} or {"version":V,"versions":[...]}.
boost::json::object Answer(std::string_view line) {
  boost::system::error_code ec;
  boost::json::value query = boost::json::parse(line, ec);
  if (ec) return Error("bad query: " + ec.message());
  const boost::json::object* o = query.if_object();
  const boost::json::value* version = o ? o->if_contains("version") : nullptr;
  if (version == nullptr || !version->is_string()) return Error("bad query: no version text");
  const std::string_view v = version->get_string();
  base::Result<bool> result = false;
  if (const boost::json::value* c = o->if_contains("constraint"); c && c->is_string()) {
    result = composer::SatisfiesConstraint(v, c->get_string());
  } else if (const boost::json::value* list = o->if_contains("versions");
             list && list->is_array()) {
    std::vector<std::string> versions;
    for (const auto& e : list->get_array()) {
      if (!e.is_string()) return Error("bad query: versions must be texts");
      versions.emplace_back(e.get_string());
    }
    result = composer::VersionInList(versions, v);
  } else {
    return Error("bad query: no constraint text or versions list");
  }
  if (!result) return Error(result.error().message);
  boost::json::object out;
  out["result"] = *result;
  return out;
}

// The root meta file as source "root", then the package sources; one line
// per source, then the merged rules.
int RunProject(int argc, char** argv) {
  std::string root, root_meta;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--root-meta=")) {
      root_meta = arg.substr(12);
    } else if (arg.starts_with("--") || !root.empty()) {
      std::fprintf(stderr, "usage: phpq-dump meta %s\n", kUsage);
      return 2;
    } else {
      root = arg;
    }
  }
  if (root.empty()) {
    std::fprintf(stderr, "usage: phpq-dump meta %s\n", kUsage);
    return 2;
  }
  if (root_meta.empty()) root_meta = root + "/" + std::string(metafiles::kMetaFileName);
  auto found = metafiles::DiscoverPackageMetaSources(root);
  if (!found) {
    std::fprintf(stderr, "phpq-dump meta: %s\n", found.error().message.c_str());
    std::printf("%s\n", boost::json::serialize(Error(found.error().message)).c_str());
    return 1;
  }
  std::vector<metafiles::MetaSource> sources;
  sources.push_back({root_meta, "root", "", "", {}, nullptr});
  for (auto& s : *found) sources.push_back(std::move(s));
  metafiles::LoadSourceRules(sources);
  for (const auto& s : sources) {
    boost::json::object line;
    line["source"] = s.path;
    line["kind"] = s.kind;
    line["version"] = s.version;
    line["constraint"] = s.constraint;
    line["versions"] = RulesJson(s.versions);
    line["rules"] = s.rules != nullptr;
    std::printf("%s\n", boost::json::serialize(line).c_str());
  }
  boost::json::object merged;
  merged["rules"] = RulesJson(metafiles::MergeMetaRules(sources));
  std::printf("%s\n", boost::json::serialize(merged).c_str());
  return 0;
}

int RunMeta(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[0]) == "file") return RunFile(argv[1]);
  if (argc >= 1 && std::string_view(argv[0]) == "project") return RunProject(argc - 1, argv + 1);
  if (argc != 1 || std::string_view(argv[0]) != "versions") {
    std::fprintf(stderr, "usage: phpq-dump meta %s\n", kUsage);
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::printf("%s\n", boost::json::serialize(Answer(line)).c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(meta, kUsage, RunMeta);

}  // namespace phpq::tools
