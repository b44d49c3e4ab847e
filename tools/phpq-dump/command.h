#pragma once

#include <string_view>
#include <vector>

namespace phpq::tools {

// One phpq-dump subcommand: `phpq-dump <name> ARGS...`. `run` gets the
// arguments after the name and returns the exit code (2 for a usage error or
// an unreadable input).
struct Command {
  std::string_view name;
  std::string_view usage;  // the arguments, for the usage text
  int (*run)(int argc, char** argv);
};

// Every registered command, sorted by name.
const std::vector<Command>& Commands();

// Registers a command at start-up; one per command file:
//   PHPQ_DUMP_COMMAND(tree, "[--php=NN] FILE", RunTree);
//   PHPQ_DUMP_COMMAND(parse-dir, "DIR", RunParseDir);
struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};

// The name may hold dashes (parse-dir): it is only ever stringified, and the
// blanks clang-format puts around a dash are dropped again.
#define PHPQ_DUMP_COMMAND(name, usage, fn) PHPQ_DUMP_REGISTER(__COUNTER__, #name, usage, fn)
#define PHPQ_DUMP_REGISTER(n, name, usage, fn) PHPQ_DUMP_REGISTER_(n, name, usage, fn)
#define PHPQ_DUMP_REGISTER_(n, name, usage, fn)                \
  static const ::phpq::tools::CommandRegistrar phpq_dump_##n { \
    ::phpq::tools::Command { name, usage, fn }                 \
  }

}  // namespace phpq::tools
