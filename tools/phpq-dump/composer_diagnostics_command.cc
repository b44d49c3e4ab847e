// phpq-dump composer-diagnostics [--saved] [--registry=URL] FILE: the
// diagnostics of a composer.json text, one JSON line each; with --saved
// the registry at URL (its search.json and p2 metadata) is asked whether a
// required package is abandoned.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "command.h"
#include "json/writer.h"
#include "lsp/diagnostics/composer_diagnostics.h"

namespace phpq::tools {
namespace {

// Runs the composer.json diagnostics over one file and prints a JSON line for each result. The
// runner sorts its arguments, reads the file, builds a registry client from the settings, and
// passes both to ComposerDiagnostics. The lines are collected in one string and written at the
// end, with DiagnosticLine and WritePosition producing the JSON.
void WritePosition(json::Writer& w, const lsp::diagnostics::DocumentPosition& p) {
  w.BeginObject();
  w.Key("line");
  w.Int(p.line);
  w.Key("character");
  w.Int(p.character);
  w.EndObject();
}

// The writer emits keys in call order, so the order of these calls is the order in the output.
// Each BeginObject or BeginArray needs its matching End before Take.
std::string DiagnosticLine(const lsp::diagnostics::DocumentDiagnostic& d) {
  json::Writer w;
  w.BeginObject();
  w.Key("code");
  w.String(d.code);
  w.Key("severity");
  w.Int(d.severity);
  w.Key("range");
  w.BeginObject();
  w.Key("start");
  WritePosition(w, d.start);
  w.Key("end");
  WritePosition(w, d.end);
  w.EndObject();
  w.Key("message");
  w.String(d.message);
  w.Key("tags");
  w.BeginArray();
  for (int64_t tag : d.tags) w.Int(tag);
  w.EndArray();
  w.EndObject();
  return w.Take();
}

int RunComposerDiagnostics(int argc, char** argv) {
  bool saved = false;
  std::string registry_url;
  std::string file;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--saved") {
      saved = true;
    } else if (arg.starts_with("--registry=")) {
      // 11 is the length of "--registry=".
      registry_url = std::string(arg.substr(11));
    } else if (file.empty() && !arg.starts_with("--")) {
      file = std::string(arg);
    } else {
      // An unknown option or a second file clears the name, so the one empty check after the loop
      // covers these cases as well as a missing FILE.
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: phpq-dump composer-diagnostics [--saved] [--registry=URL] FILE\n");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file.c_str());
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  composer::RegistrySettings settings;
  // Trailing slashes are dropped before the paths are appended, so a base ending in "//" still
  // gives a single slash before search.json. Without --registry the settings keep their defaults.
  if (!registry_url.empty()) {
    while (registry_url.ends_with('/')) registry_url.pop_back();
    settings.search_base = registry_url + "/search.json";
    settings.metadata_base = registry_url + "/p2";
  }
  composer::RegistryClient registry(settings);
  // The client is passed with or without --saved; the saved flag travels beside it as a separate
  // argument.
  const auto list =
      lsp::diagnostics::ComposerDiagnostics(text.str(), saved, nullptr, &registry, {});
  std::string out;
  for (const auto& d : list) out += DiagnosticLine(d) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(composer - diagnostics, "[--saved] [--registry=URL] FILE",
                  RunComposerDiagnostics);

}  // namespace phpq::tools
