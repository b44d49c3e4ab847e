#pragma once

#include <string>

namespace phpq::tools {

// What every phpq-dump command reads: `[--php=NN] FILE` and the file's bytes.
struct Input {
  int version = 0;  // 0: the newest language level
  std::string path;
  std::string text;
};

// Reads the arguments of `command` and the file they name. Returns 0, or,
// after a message on stderr, the exit code 2 of a usage error or a file that
// cannot be read (1 stays free for "the file has errors").
int ReadInput(const char* command, int argc, char** argv, Input* input);

}  // namespace phpq::tools
