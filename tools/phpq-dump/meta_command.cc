/*
 * Shows PHP meta rules as JSON and answers version queries, with the first argument choosing the
 * mode. A single file is read and printed; a project collects its sources, loads and merges their
 * rules, and can take the result from a cache or store it there. Version queries come one per
 * stdin line and each gets a result or an error object. The modes that print rules share one
 * recursive converter, while a bare root is handed to RunMetaRoot. Answers go to stdout and
 * diagnostics to stderr.
 */
#include <boost/json.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "binser/json.h"
#include "binser/type_names.h"
#include "command.h"
#include "composer/version_constraint.h"
#include "metacache/meta_cache.h"
#include "metafiles/meta_sources.h"
#include "metafiles/meta_texts.h"
#include "metafiles/read_meta_file.h"
#include "typecache/records.h"

namespace phpq::tools {

// meta_command_root.cc
int RunMetaRoot(const char* root);

namespace {

constexpr char kUsage[] =
    "ROOT | versions (one JSON query per stdin line) | file PATH | project [--root-meta=FILE] "
    "[--cache=DIR --lock-hash=H [--lock-mtime=N] [--installed-mtime=N] [--autoload-mtime=N] "
    "[--root-meta-mtime=N]] ROOT";

// Returns the exit code so that callers can write "return Usage()".
int Usage() {
  std::fprintf(stderr, "usage: phpq-dump meta %s\n", kUsage);
  return 2;
}

void Print(const boost::json::value& v) { std::printf("%s\n", boost::json::serialize(v).c_str()); }

// The whole text must be one decimal int64: "-5" passes, while "", "+5", "12x" and out-of-range
// values fail. After "12x" out already holds 12, so it must not be used when this returns false.
bool ParseTime(std::string_view text, int64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

boost::json::object Error(std::string_view text) {
  boost::json::object out;
  out["error"] = text;
  return out;
}

// The rules under their stored keys, with every PHP type as its text.
template <class T>
boost::json::value RulesJson(const T& v) {
  // Types are caught before the generic branches, and containers and records recurse through this
  // function, so a type nested at any depth comes out as text. An empty type becomes null. Values
  // that match no branch go to the general converter.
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

// Overload for the shared rule set: null pointers give JSON null, others go through the template
// above.
boost::json::value RulesJson(const metafiles::MetaRulesPtr& rules) {
  return rules ? RulesJson(*rules) : boost::json::value(nullptr);
}

// A read failure is reported twice, as a log line on stderr and as an error object on stdout, with
// exit code 1.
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
  // if_object() gives null for arrays and plain values, so a query that is no object ends in the
  // same error as one without a version.
  const boost::json::object* o = query.if_object();
  const boost::json::value* version = o ? o->if_contains("version") : nullptr;
  if (version == nullptr || !version->is_string()) return Error("bad query: no version text");
  const std::string_view v = version->get_string();
  // Only a placeholder: each path below either assigns it or returns.
  base::Result<bool> result = false;
  // A constraint text wins when both fields are present. A constraint that is not a string is
  // passed over, and the versions list is tried.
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
  // Tests for a failed evaluation, not for a negative answer: a version that does not match still
  // gives {"result":false}.
  if (!result) return Error(result.error().message);
  boost::json::object out;
  out["result"] = *result;
  return out;
}

// The root meta file as source "root", then the package sources; one line
// per source, then the merged rules. With a cache directory the cached rules
// are tried first and saved after a miss.
int RunProject(int argc, char** argv) {
  std::string root, root_meta, cache;
  std::optional<std::string> lock_hash;
  metacache::MetaCacheInputs inputs;
  // Each flag points at its field in inputs, so parsing writes straight into the cache inputs. The
  // "=" belongs to the prefix, which keeps --root-meta= from matching --root-meta-mtime=.
  const std::pair<std::string_view, int64_t*> times[] = {
      {"--lock-mtime=", &inputs.lock_mtime},
      {"--installed-mtime=", &inputs.installed_mtime},
      {"--autoload-mtime=", &inputs.autoload_mtime},
      {"--root-meta-mtime=", &inputs.root_meta_mtime}};
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool known = false;
    for (const auto& [flag, out] : times) {
      if (arg.starts_with(flag)) {
        if (!ParseTime(arg.substr(flag.size()), *out)) return Usage();
        known = true;
      }
    }
    if (known) continue;
    if (arg.starts_with("--root-meta=")) {
      root_meta = arg.substr(12);
    } else if (arg.starts_with("--cache=")) {
      cache = arg.substr(8);
    } else if (arg.starts_with("--lock-hash=")) {
      lock_hash = std::string(arg.substr(12));
    } else if (arg.starts_with("--") || !root.empty()) {
      return Usage();
    } else {
      root = arg;
    }
  }
  // The cache directory and the lock hash must come together: a cache without a hash makes false
  // != true and ends in usage, as does the reverse. The optional lets an empty --lock-hash= count
  // as given, while an empty --cache= counts as absent.
  if (root.empty() || cache.empty() != !lock_hash.has_value()) return Usage();
  if (lock_hash) inputs.lock_hash = *lock_hash;
  auto log = [](std::string_view line) {
    std::fprintf(stderr, "phpq-dump meta: %.*s\n", static_cast<int>(line.size()), line.data());
  };
  if (!cache.empty()) {
    binser::RegisterTypeNames();
    auto loaded = metacache::LoadMetaCache(cache, inputs, log);
    // A cache that fails to load is logged and then handled as a miss, so the rules are built from
    // the sources.
    if (!loaded) log(loaded.error().message);
    if (loaded && *loaded) {
      // A hit prints two lines, the source paths and the rules, and returns before any source is
      // discovered, so the per-source lines appear only after a miss.
      boost::json::object hit;
      hit["cache"] = "hit";
      hit["source_paths"] = RulesJson((*loaded)->source_paths);
      Print(hit);
      boost::json::object rules;
      rules["rules"] = RulesJson((*loaded)->rules);
      Print(rules);
      return 0;
    }
  }
  if (root_meta.empty()) root_meta = root + "/" + std::string(metafiles::kMetaFileName);
  auto found = metafiles::DiscoverPackageMetaSources(root);
  if (!found) {
    log(found.error().message);
    Print(Error(found.error().message));
    return 1;
  }
  std::vector<metafiles::MetaSource> sources;
  // The root source goes in first, so it heads both the printed lines and the list given to the
  // merge.
  sources.push_back({root_meta, "root", "", "", {}, nullptr});
  for (auto& s : *found) sources.push_back(std::move(s));
  // Fills in the rules of the sources in place; a source whose rules are still null afterwards is
  // printed with "rules":false.
  metafiles::LoadSourceRules(sources);
  metacache::MetaCachePayload payload;
  for (const auto& s : sources) {
    boost::json::object line;
    line["source"] = s.path;
    line["kind"] = s.kind;
    line["version"] = s.version;
    line["constraint"] = s.constraint;
    line["versions"] = RulesJson(s.versions);
    line["rules"] = s.rules != nullptr;
    Print(line);
    // The cache payload names only sources that yielded rules, although the merge below receives
    // the whole list.
    if (s.rules) payload.source_paths.push_back(s.path);
  }
  payload.rules = metafiles::MergeMetaRules(sources);
  boost::json::object merged;
  merged["rules"] = RulesJson(payload.rules);
  Print(merged);
  if (!cache.empty()) {
    boost::json::object saved;
    // The status is set on failure. A failed save is logged and printed, but the merged rules are
    // already out and the exit code stays 0.
    if (binser::Status failed = metacache::SaveMetaCache(cache, payload, inputs)) {
      log(failed->message);
      saved["cache"] = "not saved";
      saved["error"] = failed->message;
    } else {
      saved["cache"] = "saved";
      saved["data"] = (std::filesystem::path(cache) / metacache::kDataFile).string();
      saved["manifest"] = (std::filesystem::path(cache) / metacache::kManifestFile).string();
    }
    Print(saved);
  }
  return 0;
}

// The order of the tests matters: "file" and "project" are matched first, then any other single
// word except "versions" is taken as a project root. "project" alone reaches RunProject with no
// arguments and ends in usage.
int RunMeta(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[0]) == "file") return RunFile(argv[1]);
  if (argc >= 1 && std::string_view(argv[0]) == "project") return RunProject(argc - 1, argv + 1);
  if (argc == 1 && std::string_view(argv[0]) != "versions") {
    if (std::string_view(argv[0]).starts_with("-")) return Usage();
    return RunMetaRoot(argv[0]);
  }
  // Past this point the one argument is "versions".
  if (argc != 1) return Usage();
  std::string line;
  while (std::getline(std::cin, line)) {
    // Blank lines get no answer, so replies match the non-blank input lines in order.
    if (line.empty()) continue;
    std::printf("%s\n", boost::json::serialize(Answer(line)).c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(meta, kUsage, RunMeta);

}  // namespace phpq::tools
