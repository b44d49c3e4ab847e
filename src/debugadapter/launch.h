#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "debugadapter/dap_connection.h"
#include "debugadapter/dap_records.h"

namespace phpq::debugadapter {

inline constexpr char kServerMode[] = "server";
inline constexpr int kDefaultDbgpPort = 9003;
inline constexpr int kDefaultWebPort = 8000;

// The launch and attach arguments from their JSON text (the request's
// "arguments"); a member of the wrong kind is an error naming it.
base::Result<LaunchConfig> DecodeLaunchConfig(std::string_view args);
base::Result<AttachConfig> DecodeAttachConfig(std::string_view args);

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

void HandleLaunch(DapConnection& dap, const DapMessage& request);
void HandleAttach(DapConnection& dap, const DapMessage& request);
void HandleConfigurationDone(DapConnection& dap, const DapMessage& request);

}  // namespace phpq::debugadapter
