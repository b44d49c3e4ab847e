/*
 * Parses cache JSON with syntax errors returned through `ec`, and reads integer fields from the
 * parsed objects without converting other kinds.
 */
#include "typecache/cache_json.h"

#include <boost/json/parse.hpp>

namespace phpq::typecache {

boost::json::value ParseCacheJson(std::string_view text, boost::system::error_code& ec) {
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  return boost::json::parse(text, ec, {}, options);
}

bool CacheIntField(const boost::json::object& o, std::string_view key, int64_t& out) {
  out = 0;
  const boost::json::value* v = o.if_contains(key);
  if (v == nullptr) return true;
  if (v->is_int64()) {
    out = v->get_int64();
    return true;
  }
  if (v->is_uint64() && v->get_uint64() <= INT64_MAX) {
    out = static_cast<int64_t>(v->get_uint64());
    return true;
  }
  // A null, a string or a double such as 3.0 ends here, with `out` left at 0.
  return false;
}

}  // namespace phpq::typecache
