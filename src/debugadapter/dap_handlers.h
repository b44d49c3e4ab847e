#pragma once

#include <boost/json.hpp>
#include <functional>
#include <string_view>

namespace phpq::debugadapter {

class DapConnection;

using RequestHandler = std::function<void(DapConnection&, const boost::json::object& request)>;

// The handler of a request command, or null when the adapter does not handle it.
const RequestHandler* FindRequestHandler(std::string_view command);

void HandleInitialize(DapConnection& dap, const boost::json::object& request);
void HandleThreads(DapConnection& dap, const boost::json::object& request);
void HandleDisconnect(DapConnection& dap, const boost::json::object& request);

}  // namespace phpq::debugadapter
