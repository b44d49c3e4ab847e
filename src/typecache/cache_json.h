#pragma once

#include <boost/json/value.hpp>
#include <string_view>

namespace phpq::typecache {

// The JSON of a cache file this program wrote. Its paths are the system's
// bytes, not always UTF-8, which the writer copies as they are: they are
// read back as they were written, where a strict reader would refuse the
// whole file.
boost::json::value ParseCacheJson(std::string_view text, boost::system::error_code& ec);

}  // namespace phpq::typecache
