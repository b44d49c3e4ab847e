#include "typecache/cache_json.h"

#include <boost/json/parse.hpp>

namespace phpq::typecache {

boost::json::value ParseCacheJson(std::string_view text, boost::system::error_code& ec) {
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  return boost::json::parse(text, ec, {}, options);
}

}  // namespace phpq::typecache
