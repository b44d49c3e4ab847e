// phpq-dump shorten: every class, function and constant name written longer
// than needed, with its fix, then the combined fix-all edits.
#include <boost/json.hpp>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "import_index.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbols/shorten_names.h"

namespace phpq::tools {
namespace {

// Lists the names in a file that can be written shorter, each with its edits, and ends with one
// line for the combined fix. ParseAllow turns --allow into the import flags, ReadInput takes the
// remaining arguments, and the index is filled before FindShortenableNames looks names up in it.
// The index covers either a project directory or just the input file.
bool ParseAllow(const std::string& list, symbols::GlobalImportFlags* flags) {
  *flags = {false, false, false};
  // The flags are cleared first, so the list replaces the defaults and does not add to them:
  // "class,const" leaves functions off, and an empty list leaves all three off.
  std::stringstream in(list);
  std::string kind;
  while (std::getline(in, kind, ',')) {
    if (kind == "class") {
      flags->class_names = true;
    } else if (kind == "function") {
      flags->function_names = true;
    } else if (kind == "const") {
      flags->const_names = true;
    } else if (!kind.empty()) {
      std::fprintf(stderr, "phpq-dump: unknown kind in --allow: %s\n", kind.c_str());
      return false;
    }
  }
  return true;
}

// Joins the EditJson texts into an array by hand; no edits give "[]".
std::string EditsJson(const std::vector<symbols::LineEdit>& edits) {
  std::string out = "[";
  for (size_t i = 0; i < edits.size(); ++i) {
    if (i > 0) out += ',';
    out += EditJson(edits[i]);
  }
  return out + "]";
}

int RunShorten(int argc, char** argv) {
  std::string project;
  symbols::GlobalImportFlags flags;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--project=", 0) == 0) {
      project = arg.substr(10);
    } else if (arg.rfind("--allow=", 0) == 0) {
      if (!ParseAllow(arg.substr(8), &flags)) return 2;
    } else {
      rest.push_back(argv[i]);
    }
  }
  Input input;
  if (int code = ReadInput("shorten", static_cast<int>(rest.size()), rest.data(), &input)) {
    return code;
  }
  ImportIndex index;
  if (!project.empty()) {
    // With --project the index is filled from the directory alone, and the input file is not added
    // separately.
    if (!index.AddDirectory(project, input.version)) return 2;
  } else {
    index.AddFile(input.path, input.text, input.version);
  }
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  const symbols::NameFixResult result =
      symbols::FindShortenableNames(*file->text, file->root, &index, flags);
  std::string out;
  for (const symbols::NameFix& fix : result.fixes) {
    boost::json::object o;
    o["kind"] = fix.kind_word;
    o["fqcn"] = fix.fqcn;
    o["replacement"] = fix.replacement;
    // A fix without a position prints 0 for both ends.
    o["start_pos"] = fix.pos != nullptr ? fix.pos->StartPos : 0;
    o["end_pos"] = fix.pos != nullptr ? fix.pos->EndPos : 0;
    o["adds_import"] = fix.adds_import;
    std::string line = boost::json::serialize(o);
    line.pop_back();  // the edits are printed in the EDIT key order
    // The closing brace was removed above, so the edits can be joined on as text: {"kind":"x"}
    // becomes {"kind":"x","edits":[...]}. The leading comma is right because the object always has
    // keys.
    out += line + ",\"edits\":" + EditsJson(fix.edits) + "}\n";
  }
  // Printed even when there are no fixes, so the output always ends with this line.
  out += "{\"fix_all\":" + EditsJson(result.fix_all_edits) + "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(shorten, "[--php=NN] [--project=DIR] [--allow=class,function,const] FILE",
                  RunShorten);

}  // namespace phpq::tools
