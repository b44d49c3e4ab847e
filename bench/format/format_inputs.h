#pragma once

// The files the formatter benchmarks read: `--list=FILE` names PHP files and
// `--js-list=FILE` scripts, one path a line; without them, WordPress and
// Symfony's PHP files and WordPress's scripts.

#include <memory>
#include <string>
#include <vector>

namespace phpq::bench {

struct FormatInputs {
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<const std::string>> texts;
  size_t bytes = 0;
};

const FormatInputs& PhpInputs();
const FormatInputs& JsInputs();

}  // namespace phpq::bench
