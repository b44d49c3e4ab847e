#pragma once

#include <span>

#include "types/type.h"

namespace phpq::types {

// One type from a list of alternatives: flat (nested unions are spread),
// free of duplicates (first occurrence kept), with true|false folded into
// bool, never dropped beside other members, unknown dropped beside mixed and
// the array members merged into one array at the end. Never absent: an
// empty list (or one of absent entries) gives the unknown value.
Type NewUnion(std::span<const Type> types);

// Structural equality; false when a is absent. Union and intersection
// members match in any order.
bool TypeEqual(const Type& a, const Type& b);

// The type rebuilt bottom-up in canonical form (unions through NewUnion, a
// leading backslash of a class name read away, untyped callable parameters
// made unknown). Never absent.
Type NormalizeType(const Type& t);

}  // namespace phpq::types
