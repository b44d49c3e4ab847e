#pragma once

// The PHP files that belong to one project, by the rules that decide which
// project owns a file: nested Composer projects are left to themselves
// unless the walked root is a Composer project with PHP files, installed
// packages stay out unless linked in from outside the package directory,
// and tool directories are never entered.

#include <string>
#include <vector>

#include "base/error.h"

namespace phpq::discovery {

// A directory: its files in walk order (entries sorted by name), each
// directory visited once however links lead to it. A PHP file: its
// absolute path alone. Anything else: an empty list. An unlistable start
// fails; an unlistable directory below it is skipped with a log line.
base::Result<std::vector<std::string>> CollectPhpFiles(const std::string& path);

}  // namespace phpq::discovery
