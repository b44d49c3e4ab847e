#include "parse_commands.h"

#include <cstdio>

namespace phpq::tools {

int RunTree(int, char**) {
  std::fprintf(stderr, "phpq-dump: tree is not available yet\n");
  return 2;
}

int RunErrors(int, char**) {
  std::fprintf(stderr, "phpq-dump: errors is not available yet\n");
  return 2;
}

}  // namespace phpq::tools
