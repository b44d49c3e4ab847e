#pragma once

#include <functional>
#include <string_view>

#include "debugadapter/dap_records.h"

namespace phpq::debugadapter {

class DapConnection;

using RequestHandler = std::function<void(DapConnection&, const DapMessage& request)>;

// The handler of a request command, or null when the adapter does not handle it.
const RequestHandler* FindRequestHandler(std::string_view command);

void HandleInitialize(DapConnection& dap, const DapMessage& request);
void HandleThreads(DapConnection& dap, const DapMessage& request);
void HandleDisconnect(DapConnection& dap, const DapMessage& request);

}  // namespace phpq::debugadapter
