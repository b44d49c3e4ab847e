// phpq-dump organize-imports: the edits that leave each block of imports
// with exactly the imports its code needs, then the names several
// declarations could satisfy.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "import_index.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbols/organize_imports.h"

namespace phpq::tools {
namespace {

int RunOrganizeImports(int argc, char** argv) {
  std::string project;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // Taken out here so that ReadInput gets only the arguments that remain. When the option is
    // repeated, the last one counts.
    if (arg.rfind("--project=", 0) == 0) {
      project = arg.substr(10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  Input input;
  if (int code =
          ReadInput("organize-imports", static_cast<int>(rest.size()), rest.data(), &input)) {
    return code;
  }
  // With a project the index is filled from its directory and FILE is not added on its own;
  // without one, FILE's own declarations are all it holds. The file is added before ParseInput
  // gets the input by pointer; from then on the text is read from the parsed file.
  ImportIndex index;
  if (!project.empty()) {
    if (!index.AddDirectory(project, input.version)) return 2;
  } else {
    index.AddFile(input.path, input.text, input.version);
  }
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  const symbols::OrganizeResult result = symbols::OrganizeImports(*file->text, file->root, &index);
  std::string out;
  for (const symbols::LineEdit& edit : result.edits) out += EditJson(edit) + "\n";
  // These lines come after all the edits and are told from them by the "choice" key; each
  // candidate is given by its fully qualified name.
  for (const symbols::ImportChoice& choice : result.choices) {
    boost::json::object o;
    o["choice"] = choice.name;
    boost::json::array candidates;
    for (const auto& s : choice.candidates) candidates.emplace_back(s->fqcn.view());
    o["candidates"] = std::move(candidates);
    out += boost::json::serialize(o) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(organize - imports, "[--php=NN] [--project=DIR] FILE", RunOrganizeImports);

}  // namespace phpq::tools
