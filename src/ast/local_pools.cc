/*
 * Ties all the local record pools to one fresh area, so that mode switches and resets reach them
 * together.
 */
#include "ast/local_pools.h"

namespace phpq::ast {

LocalNodePools::LocalNodePools() : fresh_(std::make_unique<FreshArea>()) {
  ForEachPool([this](auto& pool) { pool.UseArea(fresh_.get()); });
}

void LocalNodePools::SetFreshMode(bool fresh) {
  ForEachPool([fresh](auto& pool) { pool.SetFreshMode(fresh); });
}

void LocalNodePools::Reset() {
  ForEachPool([](auto& pool) { pool.Reset(); });
  fresh_->Drop();
}

}  // namespace phpq::ast
