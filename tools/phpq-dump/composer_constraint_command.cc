// phpq-dump composer-constraint TEXT...: whether each version constraint has
// a shape Composer reads.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "command.h"
#include "composer/constraint.h"

namespace phpq::tools {
namespace {

int RunComposerConstraint(int argc, char** argv) {
  if (argc == 0) {
    std::fprintf(stderr, "usage: phpq-dump composer-constraint TEXT...\n");
    return 2;
  }
  std::string out;
  for (int i = 0; i < argc; ++i) {
    boost::json::object o;
    o["constraint"] = argv[i];
    o["valid"] = composer::IsValidConstraint(argv[i]);
    out += boost::json::serialize(o) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(composer - constraint, "TEXT...", RunComposerConstraint);

}  // namespace phpq::tools
