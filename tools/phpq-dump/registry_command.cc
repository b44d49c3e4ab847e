// phpq-dump registry search|fetch --search-base=URL --metadata-base=URL
// [--repeat=N] QUERY|NAME: N calls on one registry client, one line each.
// Both bases are required so the tool never reaches an address by itself.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <stop_token>
#include <string>
#include <string_view>

#include "command.h"
#include "composer/registry_client.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;

// Calls one registry client repeatedly and prints a JSON line per call. RunRegistry checks the
// mode, the two bases and the subject before it builds the client, then hands that client to
// Search or Fetch on each round. A failed call becomes an error line through ErrorLine and the
// rounds go on, so the exit code is 0 once the arguments are accepted and 2 for bad usage.
int Usage() {
  std::fprintf(stderr,
               "usage: phpq-dump registry search|fetch --search-base=URL --metadata-base=URL "
               "[--repeat=N] QUERY|NAME\n");
  return 2;
}

json::object ErrorLine(const base::Error& error) {
  json::object o;
  o["error"] = error.message;
  return o;
}

// The stop source is local and nothing here signals it, so the call ends when the client returns.
json::object Search(composer::RegistryClient& client, const std::string& query) {
  std::stop_source stop;
  auto results = client.SearchPackages(stop.get_token(), query);
  if (!results) return ErrorLine(results.error());
  json::array list;
  for (const auto& r : *results) list.push_back(composer::ToJson(r));
  json::object o;
  o["results"] = std::move(list);
  return o;
}

// Has three outcomes: an error line, the package as an object, or a null package when the call
// succeeds but holds no value.
json::object Fetch(composer::RegistryClient& client, const std::string& name) {
  std::stop_source stop;
  auto info = client.FetchPackage(stop.get_token(), name);
  if (!info) return ErrorLine(info.error());
  json::object o;
  if (*info) {
    o["package"] = composer::ToJson(**info);
  } else {
    o["package"] = nullptr;
  }
  return o;
}

int RunRegistry(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string_view mode = argv[0];
  if (mode != "search" && mode != "fetch") return Usage();
  composer::RegistrySettings settings;
  // Emptied so that a base left off the command line is still empty at the check after the loop,
  // whatever the settings start with.
  settings.search_base.clear();
  settings.metadata_base.clear();
  long repeat = 1;
  const char* subject = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--search-base=")) {
      settings.search_base = arg.substr(14);
    } else if (arg.starts_with("--metadata-base=")) {
      settings.metadata_base = arg.substr(16);
    } else if (arg.starts_with("--repeat=")) {
      char* end = nullptr;
      // Reads from argv because strtol needs a terminated string; 9 is the length of "--repeat=".
      // The test below refuses an empty number, and "5x" because end stops at the x. A number too
      // large for long is clamped by strtol and then fails the limit of 1000.
      repeat = std::strtol(argv[i] + 9, &end, 10);
      if (end == argv[i] + 9 || *end != '\0' || repeat < 1 || repeat > 1000) return Usage();
    } else if (!subject) {
      subject = argv[i];
    } else {
      return Usage();
    }
  }
  if (!subject || settings.search_base.empty() || settings.metadata_base.empty()) return Usage();
  composer::RegistryClient client(std::move(settings));
  std::string out;
  // The lines are gathered and written after the last call, so nothing reaches stdout while calls
  // are running.
  for (long i = 0; i < repeat; ++i) {
    json::object line = mode == "search" ? Search(client, subject) : Fetch(client, subject);
    out += json::serialize(line) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(registry,
                  "search|fetch --search-base=URL --metadata-base=URL [--repeat=N] QUERY|NAME",
                  RunRegistry);

}  // namespace phpq::tools
