#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string_view>

namespace phpq::typecache {

// The JSON of a cache file this program wrote. Its paths are the system's
// bytes, not always UTF-8, which the writer copies as they are: they are
// read back as they were written, where a strict reader would refuse the
// whole file.
boost::json::value ParseCacheJson(std::string_view text, boost::system::error_code& ec);

// An integer field of a cache record: absent reads as 0; false when present
// but not an integer that fits.
bool CacheIntField(const boost::json::object& o, std::string_view key, int64_t& out);

}  // namespace phpq::typecache
