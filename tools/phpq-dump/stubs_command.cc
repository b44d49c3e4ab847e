/*
 * Loads the stub index for one PHP version and prints a summary line with its size, its source and
 * the load time. With --list it then prints a line for each symbol that has no owner. The type
 * names are registered before the load, and that step is left out of the measured time. Bad usage
 * exits with 2 and a failed load with 1.
 */
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/paths.h"
#include "binser/type_names.h"
#include "command.h"
#include "stubs/stub_dir.h"
#include "stubs/stub_store.h"
#include "symbols/symbol_kind.h"
#include "workspace/workspace.h"

namespace phpq::tools {
namespace {

// Used both by Usage and by the command registration at the end.
constexpr char kUsage[] = "[--dir=DIR] [--php=X.Y] [--list]";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "phpq-dump stubs: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump stubs %s\n", kUsage);
  return 2;
}

// The result brings its own quotes and escapes, so the printf formats below put a bare %s where a
// JSON string belongs.
std::string Quoted(std::string_view text) {
  return boost::json::serialize(boost::json::string(text));
}

int RunStubs(int argc, char** argv) {
  std::string dir = stubs::StubDirBesideProgram();
  std::string version(workspace::kDefaultPHPVersion);
  bool list = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--dir=")) {
      dir = arg.substr(6);
      if (dir.empty()) return Usage("empty --dir");
    } else if (arg.starts_with("--php=")) {
      version = arg.substr(6);
    } else if (arg == "--list") {
      list = true;
    } else {
      return Usage("unknown argument");
    }
  }
  // Tested after the loop because the default may be empty and --dir can still supply a directory.
  if (dir.empty()) return Usage("cannot find the program's stub directory; give --dir");
  dir = base::CleanPath(dir);
  binser::RegisterTypeNames();
  const auto start = std::chrono::steady_clock::now();
  stubs::StubSource source = stubs::StubSource::kBuilt;
  auto loaded = stubs::LoadStubIndex(dir, version, &source);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!loaded) {
    std::fprintf(stderr, "phpq-dump stubs: %s\n", loaded.error().message.c_str());
    return 1;
  }
  // The strings made by Quoted live until the printf call is over, so their c_str pointers hold.
  // Any source other than kBuilt prints as from_cache true.
  std::printf("{\"dir\":%s,\"version\":%s,\"symbols\":%zu,\"from_cache\":%s,\"ms\":%.1f}\n",
              Quoted(dir).c_str(), Quoted(version).c_str(), loaded->index->Len(),
              source == stubs::StubSource::kBuilt ? "false" : "true", ms);
  if (!list) return 0;
  for (const symbols::SymbolPtr& s : loaded->index->All()) {
    // Symbols with an owner are skipped, so the list can be shorter than the symbols count in the
    // summary.
    if (!s->owner_fqcn.empty()) continue;
    std::printf("{\"kind\":%s,\"fqcn\":%s,\"file\":%s}\n", Quoted(symbols::String(s->kind)).c_str(),
                Quoted(s->fqcn).c_str(), Quoted(s->file).c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(stubs, kUsage, RunStubs);

}  // namespace phpq::tools
