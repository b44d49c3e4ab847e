#pragma once

#include "base/line_table.h"

namespace phpq::lexer {

// The lexer fills the base line table as it reads.
using LineTable = ::phpq::base::LineTable;

}  // namespace phpq::lexer
