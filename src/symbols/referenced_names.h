#pragma once

// The names a block of PHP code writes that an import could satisfy: in the
// code, and in its doc comments.

#include <span>
#include <string>
#include <vector>

#include "ast/node.h"

namespace phpq::symbols {

// Where a name stands: its kind decides which imports it may gain.
enum class NamePlace : uint8_t { kClass, kFunction, kConst, kDocClass };

struct NameRef {
  std::string name;  // as written, no leading backslash
  NamePlace place = NamePlace::kClass;

  bool operator==(const NameRef&) const = default;
};

// The names of the statements (a namespace section), in the order first met,
// each once per place: every class, function and constant name of the code,
// in any statement kind (use statements and namespace names aside), then the
// class names of the doc comments. Fully qualified and namespace-relative
// names need no import and are left out.
std::vector<NameRef> NamesUsedInStatements(std::span<const ast::Node* const> statements);

// The class names the doc comments of the statements refer to, in order;
// template parameters and type aliases in scope are no class names.
void DocNamesInStatements(std::span<const ast::Node* const> statements,
                          std::vector<std::string>& out);

}  // namespace phpq::symbols
