// `phpq-dump template-index [--root=DIR]... [--name-of=PATH]...
// [--visible=NAME[@OFFSET]]... [--symbol-at=NAME@OFFSET]...
// [--variables-of=FILE]...`: indexes every template file below the roots and
// prints the entries and links (sorted by template, table, start), then the
// answers of each query, then the totals.
#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "template_dump.h"
#include "templates/declarations.h"
#include "templates/index_building.h"
#include "templates/template_index.h"
#include "templates/text_utils.h"
#include "templates/visible.h"

namespace phpq::tools {
namespace {

namespace json = boost::json;
using template_dump::EntryJson;
using template_dump::Texts;
using template_dump::Utf8;
using templates::TemplateIndexEntry;

constexpr const char* kUsage =
    "usage: phpq-dump template-index [--root=DIR]... [--name-of=PATH]... "
    "[--visible=NAME[@OFFSET]]... [--symbol-at=NAME@OFFSET]... [--variables-of=FILE]...\n";

// "NAME@OFFSET": false when the offset is missing or no number.
bool SplitAt(const std::string& arg, std::string* name, int64_t* offset) {
  // Splits at the last @, so a name may contain one itself: a@b@12 gives the name a@b and the
  // offset 12. Without any @ the whole argument is the name and the offset is left untouched.
  const size_t at = arg.rfind('@');
  if (at == std::string::npos) {
    *name = arg;
    return false;
  }
  *name = arg.substr(0, at);
  // stoll throws when there are no digits or the number does not fit; both count as no number. The
  // name has been set by then, so callers can use it even after false.
  try {
    size_t used = 0;
    *offset = std::stoll(arg.substr(at + 1), &used);
    // Demands that the number reach the end of the argument: for 12x, used is 2 while 3 characters
    // follow the @. The offset has already been overwritten with 12 in that case.
    return used == arg.size() - at - 1;
  } catch (...) {
    return false;
  }
}

int RunTemplateIndex(int argc, char** argv) {
  std::vector<std::string> roots, name_of, visible, symbol_at, variables_of;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Appends on each match, so a flag may be repeated and its values keep their command-line
    // order. Every argument has to match one of the flags, as there is no positional one.
    auto take = [&](const char* flag, std::vector<std::string>* out) {
      const std::string f = flag;
      if (arg.rfind(f, 0) != 0) return false;
      out->push_back(arg.substr(f.size()));
      return true;
    };
    if (take("--root=", &roots) || take("--name-of=", &name_of) || take("--visible=", &visible) ||
        take("--symbol-at=", &symbol_at) || take("--variables-of=", &variables_of)) {
      continue;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The time covers resolving the roots and walking them, but not the printing.
  const auto began = std::chrono::steady_clock::now();
  auto index = templates::NewTemplateIndex();
  // Files are named under the roots as the walk sees them, links resolved.
  std::vector<std::string> resolved;
  // All roots are resolved before the first walk, because each walk is given the complete list.
  // With the error code, canonical does not throw; a root it cannot resolve stays as typed.
  for (const std::string& r : roots) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(r, ec);
    resolved.push_back(ec ? r : real.string());
  }
  std::vector<std::string> files;
  for (const std::string& r : roots) {
    // The file names are kept for the --symbol-at queries, which look up a template's text by its
    // name.
    for (std::string& f : templates::IndexTemplateRoot(index.get(), r, resolved)) {
      files.push_back(std::move(f));
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  template_dump::PrintIndexTables(*index);

  for (const std::string& p : name_of) {
    // Uses the roots as typed, not the resolved ones, so the path is compared with what the user
    // wrote.
    template_dump::Print(
        {{"path", Utf8(p)}, {"name", Utf8(templates::TemplateNameForPath(roots, p))}});
  }
  for (const std::string& v : visible) {
    std::string name;
    int64_t offset = -1;
    // The reset matters for input such as page@12x, where SplitAt has stored 12 before returning
    // false. The queries then run with -1, and that is also the offset printed.
    if (!SplitAt(v, &name, &offset)) offset = -1;
    json::array vars;
    for (const templates::VariableOrigin& o :
         templates::VariableOrigins(index.get(), name, offset)) {
      vars.push_back(json::object{{"name", Utf8(o.Name)}, {"origin", Utf8(o.Origin)}});
    }
    const templates::NameSet known_set = templates::VisibleVariableNames(index.get(), name, offset);
    // Copied out and sorted so that the output does not depend on the order of the set.
    std::vector<std::string> known(known_set.begin(), known_set.end());
    std::sort(known.begin(), known.end());
    auto named = [](const std::vector<TemplateIndexEntry>& entries) {
      json::array out;
      for (const TemplateIndexEntry& e : entries) {
        out.push_back(json::object{{"name", Utf8(e.Name)}, {"template", Utf8(e.Template)}});
      }
      return out;
    };
    template_dump::Print({{"visible", Utf8(name)},
                          {"offset", offset},
                          {"variables", vars},
                          {"known", Texts(known)},
                          {"blocks", named(templates::CollectVisibleBlocks(index.get(), name))},
                          {"macros", named(templates::CollectVisibleMacros(index.get(), name))}});
  }
  for (const std::string& s : symbol_at) {
    std::string name;
    int64_t offset = 0;
    // Here the offset is required, unlike for --visible. The check comes this late, so the index
    // lines and the answers before it are already printed when the command returns 2.
    if (!SplitAt(s, &name, &offset)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    // The text of the template's file, as the walk named it.
    std::string text;
    const std::string key = templates::NormalizeTemplateName(name);
    // Both sides are normalised before comparing, and the first match in walk order wins. When no
    // file matches, text stays empty and the query still runs with it.
    for (const std::string& f : files) {
      if (templates::NormalizeTemplateName(templates::TemplateNameForPath(resolved, f)) == key) {
        template_dump::ReadFile(f, &text);
        break;
      }
    }
    const auto [kind, entry] = templates::SymbolAt(index.get(), name, offset, text);
    // A query that finds no entry prints null under the entry key, so the line keeps the same keys
    // either way.
    template_dump::Print({{"symbol_at", Utf8(name)},
                          {"offset", offset},
                          {"kind", kind},
                          {"entry", entry ? json::value(EntryJson(*entry)) : json::value()}});
  }
  for (const std::string& f : variables_of) {
    std::string text;
    // Reads the file directly from the given path, so it need not lie below any root and the index
    // plays no part in the answer.
    if (!template_dump::ReadFile(f, &text)) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", f.c_str());
      return 2;
    }
    json::array vars;
    for (const templates::TemplateVariable& v : templates::TemplateVariables(text)) {
      vars.push_back(json::object{{"name", Utf8(v.Name)},
                                  {"kind", static_cast<int>(v.Kind)},
                                  {"line", v.Line},
                                  {"origin", Utf8(v.Origin)},
                                  {"type", Utf8(v.Type)}});
    }
    template_dump::Print({{"file", Utf8(f)}, {"variables", vars}});
  }
  // Counts the entries of variables, blocks and macros; the references printed among the index
  // lines are not included.
  size_t entries = 0;
  for (const auto* map : {&index->Variables, &index->Blocks, &index->Macros}) {
    for (const auto& [_, names] : map->Items()) {
      for (const auto& [__, list] : names.Items()) entries += list.size();
    }
  }
  // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13.1 and prints as
  // 13, while 12.4 becomes 12.9 and prints as 12.
  template_dump::Print({{"templates", templates::TemplateNames(index.get()).size()},
                        {"entries", entries},
                        {"ms", static_cast<int64_t>(ms + 0.5)}});
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(template - index,
                  "[--root=DIR]... [--name-of=PATH]... [--visible=NAME[@OFFSET]]... "
                  "[--symbol-at=NAME@OFFSET]... [--variables-of=FILE]...",
                  RunTemplateIndex);

}  // namespace phpq::tools
