#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace phpq::debugadapter {

// DBGp option letter without its dash ("t", "n", ...) to value; sorted, so a
// command line is the same every time.
using DbgpOptions = std::map<std::string, std::string>;

// "name -i ID -x value ... [-- base64]" and a NUL. A value that is empty,
// starts with "-" or holds a blank, '"' or '\' is quoted the way Xdebug reads
// it; a value holding a NUL cannot be sent.
base::Result<std::string> BuildCommand(int64_t id, std::string_view name,
                                       const DbgpOptions& options, std::string_view base64_data);

}  // namespace phpq::debugadapter
