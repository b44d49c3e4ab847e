#pragma once

// What a project takes from the editor's settings when it starts: its PHP
// version, the built-in declarations of that version, and its include
// paths. The store of the editor's settings implements it; until then the
// projects library has defaults of its own.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/symbol_index.h"
#include "workspace/include_path_index.h"

namespace phpq::lsp::settings {

class ProjectSettings {
 public:
  virtual ~ProjectSettings() = default;
  // The PHP version text of a project root.
  virtual std::string PhpVersionForRoot(std::string_view root) = 0;
  // The built-in declarations of a version; null when there are none.
  virtual std::shared_ptr<symbols::SymbolIndex> BuiltinsFor(std::string_view version) = 0;
  // The include paths configured for a project root.
  virtual std::vector<std::string> IncludePathsFor(std::string_view root) = 0;
  // The index of the files under those paths; null when there are none.
  virtual std::shared_ptr<symbols::SymbolIndex> IncludePathIndexFor(std::string_view root) {
    const std::vector<std::string> paths = IncludePathsFor(root);
    return paths.empty() ? nullptr : workspace::LoadIncludePathIndex(paths).outside.index;
  }
};

}  // namespace phpq::lsp::settings
