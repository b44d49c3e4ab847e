#pragma once

// The edit that imports one chosen class at an offset of a file, and the
// alias the code then writes.

#include <cstdint>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "symbols/import_statements.h"

namespace phpq::symbols {

struct AddImportResult {
  bool ok = false;
  LineEdit edit;
  std::string alias;
};

// Works on the namespace section holding the offset (negative: the file's
// only section): its name, imports, indentation and insertion line. Not ok
// for an empty name, the section's own namespace name, a class already
// imported there, an offset on the lines of its use statements, no free
// alias, or no place for the statement.
AddImportResult AddImportEdit(std::string_view text, const ast::Node* root, std::string_view fqcn,
                              int64_t offset);

}  // namespace phpq::symbols
