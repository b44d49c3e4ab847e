/*
 * Turns a command's arguments into the bytes of one file, and those into a parsed file. ReadInput
 * must succeed first. ParseInput then empties the input's text, so it can be called once per
 * Input, and later uses of the text must go through the parsed file.
 */
#include "input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lexer/php_version.h"

namespace phpq::tools {

int ReadInput(const char* command, int argc, char** argv, Input* input) {
  const char* file = nullptr;
  bool usage_error = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--php=", 0) == 0) {
      char* end = nullptr;
      long v = std::strtol(arg.c_str() + 6, &end, 10);
      // The version is two digits without a dot: 83 passes, while "8.3" stops at the dot and is
      // refused.
      if (end == arg.c_str() + 6 || *end != '\0' || v < 0 || v > 99) {
        std::fprintf(stderr, "phpq-dump: bad PHP version: %s\n", arg.c_str() + 6);
        return 2;
      }
      input->version = static_cast<int>(v);
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      usage_error = true;
    }
  }
  if (file == nullptr || usage_error) {
    std::fprintf(stderr, "usage: phpq-dump %s [--php=NN] FILE\n", command);
    return 2;
  }
  std::error_code ec;
  // Checked before opening because on Linux a folder can be opened as a stream and fails only when
  // read.
  if (!std::filesystem::is_regular_file(file, ec)) {
    bool exists = std::filesystem::exists(file, ec);
    std::fprintf(stderr, "phpq-dump: cannot read %s: %s\n", file,
                 exists ? "not a regular file" : "no such file");
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  input->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "phpq-dump: cannot read %s\n", file);
    return 2;
  }
  input->path = file;
  return 0;
}

parsecache::ParsedFilePtr ParseInput(Input* input) {
  parsecache::ParseOptions options;
  options.version = input->version != 0 ? input->version : lexer::kPhpNewest;
  return parsecache::ParseText(std::move(input->text), options);
}

}  // namespace phpq::tools
