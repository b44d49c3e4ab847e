#include <boost/json.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "composer/version_constraint.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "versions  (one JSON query per stdin line)";

boost::json::object Error(std::string_view text) {
  boost::json::object out;
  out["error"] = text;
  return out;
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

int RunMeta(int argc, char** argv) {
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
