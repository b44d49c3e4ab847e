// phpq-dump todos: the TODO markers of a file, one JSON object per item in
// result order.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "input.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "workspace/todo_scanner.h"

namespace phpq::tools {
namespace {

int RunTodos(int argc, char** argv) {
  Input input;
  if (int code = ReadInput("todos", argc, argv, &input)) return code;
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  // The file's declarations name the contexts.
  const std::vector<symbols::SymbolPtr> decls =
      symbols::CollectSharedFileSymbols(input.path, file->root);
  std::string out;
  for (const workspace::TodoItem& item : workspace::ScanTodos(file->root, *file->text, decls)) {
    boost::json::object o;
    o["key"] = item.key;
    o["marker"] = item.marker;
    o["priority"] = item.priority;
    o["message"] = item.message;
    o["context"] = item.context;
    o["start_line"] = item.position.StartLine;
    o["end_line"] = item.position.EndLine;
    o["start_pos"] = item.position.StartPos;
    o["end_pos"] = item.position.EndPos;
    out += boost::json::serialize(o);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(todos, "[--php=NN] FILE", RunTodos);

}  // namespace phpq::tools
