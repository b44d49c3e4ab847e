// phpq-dump composer-context FILE OFFSET: what the cursor at a byte offset of
// composer.json stands in.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "composer/cursor_context.h"
#include "input.h"

namespace phpq::tools {
namespace {

// Checks the offset, reads the file and prints the cursor context found at that position as one
// JSON object. Arguments are checked before the file is read, so a bad offset gives the usage text
// even when the file is missing.
int RunComposerContext(int argc, char** argv) {
  char* end = nullptr;
  // argv[1] is touched only when both arguments exist. Afterwards end == argv[1] means no digits
  // were found, and a nonzero *end means trailing text, as in "12x".
  long offset = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "usage: phpq-dump composer-context FILE OFFSET\n");
    return 2;
  }
  Input input;
  // The count is given as 1 so that ReadInput sees FILE alone and not the offset.
  if (int code = ReadInput("composer-context", 1, argv, &input)) return code;
  composer::CursorContext context = composer::ComposerCursorContext(input.text, offset);
  boost::json::object o;
  // The kind prints as the enumerator's number, so reordering the enum changes this output.
  o["kind"] = static_cast<int>(context.Kind);
  o["partial"] = context.Partial;
  o["section"] = context.Section;
  o["key"] = context.Key;
  std::string out = boost::json::serialize(o) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(composer - context, "FILE OFFSET", RunComposerContext);

}  // namespace phpq::tools
