// Developer tool: prints what the front end makes of one PHP file.
#include <cstdio>
#include <cstring>

#include "parse_commands.h"
#include "tokens_command.h"

int main(int argc, char** argv) {
  if (argc >= 2) {
    if (std::strcmp(argv[1], "tokens") == 0) return phpq::tools::RunTokens(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "tree") == 0) return phpq::tools::RunTree(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "errors") == 0) return phpq::tools::RunErrors(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "usage: phpq-dump tokens|tree|errors [--php=NN] FILE\n");
  return 2;
}
