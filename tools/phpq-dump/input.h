#pragma once

#include <string>

#include "parsecache/parse_text.h"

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

// Parses the text read, at its language level; the text moves into the
// parsed file.
parsecache::ParsedFilePtr ParseInput(Input* input);

}  // namespace phpq::tools
