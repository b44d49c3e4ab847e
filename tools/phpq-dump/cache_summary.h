#pragma once

#include <boost/json.hpp>

#include "typecache/cache_records.h"

namespace phpq::tools {

// Adds "symbols", "edges", "include_records" and "digest" of `snapshot` to
// `out`; the digest is the SHA-256 of the JSON rendering of every stored
// field but the generation (type graphs and scope trees in their flat
// form), so a save and the load of it agree.
void AddSnapshotSummary(const typecache::CacheSnapshot& snapshot, boost::json::object& out);

}  // namespace phpq::tools
