// Developer tool: prints what the front end and the analyses make of PHP
// files and projects, one subcommand each.
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "base/allocator_tuning.h"
#include "command.h"

namespace phpq::tools {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
  // clang-format writes `parse-dir` as `parse - dir`; the stringified name
  // then holds blanks, which no command name has.
  if (command.name.find(' ') != std::string_view::npos) {
    static std::deque<std::string> names;  // outlives every use of the table
    std::string& name = names.emplace_back(command.name);
    std::erase(name, ' ');
    command.name = name;
  }
  auto& commands = Registry();
  auto at = std::lower_bound(commands.begin(), commands.end(), command,
                             [](const Command& a, const Command& b) { return a.name < b.name; });
  commands.insert(at, command);
}

const std::vector<Command>& Commands() { return Registry(); }

}  // namespace phpq::tools

int main(int argc, char** argv) {
  phpq::base::TuneAllocator();
  using phpq::tools::Commands;
  // Standard output carries the answers; log lines of the modules go beside them.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("phpq-dump"));
  if (argc >= 2) {
    for (const auto& command : Commands()) {
      if (command.name == argv[1]) return command.run(argc - 2, argv + 2);
    }
  }
  std::string names;
  for (const auto& command : Commands()) {
    if (!names.empty()) names += '|';
    names += command.name;
  }
  std::fprintf(stderr, "usage: phpq-dump %s ...\n", names.c_str());
  for (const auto& command : Commands()) {
    std::fprintf(stderr, "  phpq-dump %.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.usage.size()), command.usage.data());
  }
  return 2;
}
