#pragma once

#include "types/type.h"

namespace phpq::infer {

// PHP's null type, however it was spelled.
bool IsNullType(const types::Type& type);

}  // namespace phpq::infer
