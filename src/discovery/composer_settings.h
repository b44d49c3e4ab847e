#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace phpq::discovery {

// What the language server takes from a project's composer.json.
struct ComposerSettings {
  std::string phpVersion;                                // "8.1", "8", or ""
  std::vector<std::string> extensions;                   // required ext-* names without the prefix
  std::map<std::string, std::vector<std::string>> psr4;  // prefix to directories
  std::vector<std::string> classmap;
};

// Reads root/composer.json. A missing file or invalid JSON gives empty
// settings and no error; another read failure is the error.
base::Result<ComposerSettings> ReadComposerSettings(const std::string& root);

// The version a PHP constraint starts from: the first alternative, its
// operators stripped, then the leading major and minor numbers (">=7.4 <8.3"
// gives "7.4", "8.2.1" gives "8.2", "8.*" gives "8").
std::string VersionFromConstraint(std::string_view constraint);

}  // namespace phpq::discovery
