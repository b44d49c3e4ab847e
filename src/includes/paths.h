#pragma once

#include <string>
#include <string_view>

#include "symbols/const_folding.h"

namespace phpq::includes {

// Lexical path operations on "/"-separated paths; the file system is never
// consulted.

// The directory part as PHP's dirname gives it (one dirname for both
// constant folders).
using symbols::DirName;

// An include target: absolute values are cleaned, others are taken relative
// to `dir` (the including file's directory).
std::string ResolveAgainst(std::string_view dir, std::string_view value);

// Equal texts, or two absolute paths that are equal once cleaned (a
// trailing "/" counts).
bool SamePath(std::string_view a, std::string_view b);

}  // namespace phpq::includes
