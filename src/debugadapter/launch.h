#pragma once

#include <boost/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "debugadapter/dap_connection.h"

namespace phpq::debugadapter {

inline constexpr char kServerMode[] = "server";
inline constexpr int kDefaultDbgpPort = 9003;
inline constexpr int kDefaultWebPort = 8000;

struct ServerConfig {
  std::string command, docRoot, router, urlPath, openBrowser;
  int64_t webPort = 0;
};

struct LaunchConfig {
  std::string mode, phpBin, program, cwd, xdebugIniPath;
  std::vector<std::string> args;
  std::map<std::string, std::string> env, pathMappings;
  int64_t port = 0;
  bool generateIni = false;
  ServerConfig server;
};

struct AttachConfig {
  int64_t port = 0;
  std::string hostname;
  std::map<std::string, std::string> pathMappings;
};

base::Result<LaunchConfig> DecodeLaunchConfig(const boost::json::object& args);
base::Result<AttachConfig> DecodeAttachConfig(const boost::json::object& args);

// The debuggee's output as DAP output events; a UTF-8 character split
// between two chunks is kept whole for the next one.
class OutputForwarder {
 public:
  OutputForwarder(std::string category, DapConnection& dap)
      : category_(std::move(category)), dap_(dap) {}
  size_t Write(std::string_view bytes);

 private:
  std::string category_;
  DapConnection& dap_;
  std::string tail_;
};

// The interpreter options that load Xdebug (when `extension_file` is given)
// and start a session towards 127.0.0.1:`port`.
std::vector<std::string> DebuggerOptions(const std::string& extension_file, int port);

void HandleLaunch(DapConnection& dap, const boost::json::object& request);
void HandleAttach(DapConnection& dap, const boost::json::object& request);
void HandleConfigurationDone(DapConnection& dap, const boost::json::object& request);

}  // namespace phpq::debugadapter
