#pragma once

// The tests read and write messages with Boost.JSON, apart from the adapter's
// own codec, so what the adapter sends is checked by a second reader.

#include <boost/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "debugadapter/dap_codec.h"

namespace phpq::debugadapter {

// A message the adapter's decoder accepts, as a Boost.JSON object.
inline base::Result<boost::json::object> ParseDapMessage(std::string_view body) {
  auto checked = DecodeDapMessage(body);
  if (!checked) return base::Fail(checked.error());
  return boost::json::parse(body).as_object();
}

inline std::string EncodeJsonFrame(const boost::json::object& message) {
  return DapFrame(boost::json::serialize(message));
}

}  // namespace phpq::debugadapter
