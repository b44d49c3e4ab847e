#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "includes/include_info.h"

namespace phpq::includes {

// The exported constants of an included file, none when it has none.
using ExportsOf = std::function<std::optional<ConstantMap>(const std::string& target)>;

// The include expression at a cursor.
struct IncludeSite {
  std::string Kind;  // "include", "include_once", "require" or "require_once"
  std::string Path;  // the resolved target, empty when dynamic
  bool Dynamic = false;
  std::string Reason;  // kDynamicIncludeReason when dynamic
  base::Position Pos;
};

struct IncludeTarget {
  std::string Path;
  base::Position Pos;
};

// The include record of one parsed file. `constants` are string constants
// known on entry (by any case, trimmed); `exports_of` supplies the constants
// an included file defines. Works on the tree and on strings only.
IncludeInfo BuildIncludeInfo(std::string_view path, const ast::Node* root,
                             const ConstantMap& constants = {},
                             const ExportsOf& exports_of = nullptr);

// The outermost include expression on the chain of nodes covering the byte
// offset (ast::NodePathAt).
std::optional<IncludeSite> IncludeSiteAt(std::string_view path, const ast::Node* root, int offset,
                                         const ConstantMap& constants = {},
                                         const ExportsOf& exports_of = nullptr);

// As IncludeSiteAt, only when the site resolved to a file.
std::optional<IncludeTarget> IncludeTargetAt(std::string_view path, const ast::Node* root,
                                             int offset, const ConstantMap& constants = {},
                                             const ExportsOf& exports_of = nullptr);

}  // namespace phpq::includes
