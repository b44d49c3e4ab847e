// phpq-dump session-settings FILE: each line of FILE an initializationOptions
// object, or {"configuration":SETTINGS} applied over the lines before; per
// line the stored settings as one JSON object under the option names, or
// {"error":TEXT} for a line that does not read.

#include <boost/json.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/utf8.h"
#include "command.h"
#include "lsp/session/session_settings.h"

namespace phpq::tools {
namespace {

void PrintError(const std::string& text) {
  boost::json::object o;
  o["error"] = text;
  std::printf("%s\n", boost::json::serialize(o).c_str());
}

int RunSessionSettings(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: phpq-dump session-settings FILE\n");
    return 2;
  }
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "session-settings: cannot read %s\n", argv[0]);
    return 2;
  }
  lsp::session::SessionState state;
  std::string line;
  while (std::getline(in, line)) {
    if (base::TrimSpace(line).empty()) continue;
    boost::system::error_code ec;
    const boost::json::value value = boost::json::parse(line, ec);
    if (ec) {
      PrintError("not JSON: " + ec.message());
      continue;
    }
    if (!value.is_object()) {
      PrintError("not an object");
      continue;
    }
    const boost::json::object& object = value.get_object();
    if (object.size() == 1 && object.contains("configuration")) {
      auto changes = lsp::session::ApplyConfiguration(
          state, boost::json::serialize(object.at("configuration")));
      if (!changes) {
        PrintError(changes.error().message);
        continue;
      }
    } else {
      lsp::session::ApplyInitializationOptions(state, line, false);
    }
    std::printf("%s\n", boost::json::serialize(lsp::session::SessionSettingsJson(state)).c_str());
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(session - settings, "FILE", RunSessionSettings);

}  // namespace phpq::tools
