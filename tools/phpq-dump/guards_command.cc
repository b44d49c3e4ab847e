// phpq-dump guards: the calls and member accesses an existence check
// protects, one JSON object per node: function calls, then method calls,
// then property fetches, each in the order the walk found them.
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "ast/nodes.h"
#include "command.h"
#include "infer/guards_function.h"
#include "infer/guards_member.h"
#include "infer/names.h"
#include "input.h"
#include "large_stack.h"
#include "parsecache/parse_text.h"
#include "types/intern.h"

namespace phpq::tools {
namespace {

// A member's lower-cased name without `$`: p for $o->$p, empty for other
// dynamic names.
std::string MemberNameText(const ast::Node* member) {
  std::string_view name;
  if (const auto* id = ast::As<ast::Identifier>(member)) {
    name = id->Value;
  } else if (const auto* v = ast::As<ast::ExprVariable>(member)) {
    if (const auto* id = ast::As<ast::Identifier>(v->Name)) name = id->Value;
  }
  if (name.starts_with('$')) name.remove_prefix(1);
  return types::LowerText(name);
}

void Print(std::string_view kind, std::string_view name, const ast::Node* node, std::string* out) {
  boost::json::object o;
  o["kind"] = kind;
  o["name"] = name;
  o["start_line"] = node->Position.StartLine;
  o["start_pos"] = node->Position.StartPos;
  o["end_pos"] = node->Position.EndPos;
  *out += boost::json::serialize(o);
  *out += '\n';
}

int RunGuards(int argc, char** argv) {
  Input input;
  if (int code = ReadInput("guards", argc, argv, &input)) return code;
  const parsecache::ParsedFilePtr file = ParseInput(&input);
  std::string out;
  RunOnAnalysisStack([&] {
    infer::GuardedNodes functions, methods, properties;
    infer::CollectFunctionGuards(file->root, &functions);
    infer::CollectMemberGuards(file->root, &methods, &properties);
    for (const ast::Node* n : functions.InOrder()) {
      Print("function", infer::ShortLowerName(ast::Cast<ast::ExprFunctionCall>(n)->Function), n,
            &out);
    }
    for (const ast::Node* n : methods.InOrder()) {
      Print("method", MemberNameText(ast::Cast<ast::ExprMethodCall>(n)->Method), n, &out);
    }
    for (const ast::Node* n : properties.InOrder()) {
      Print("property", MemberNameText(ast::Cast<ast::ExprPropertyFetch>(n)->Property), n, &out);
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return file->errors.empty() ? 0 : 1;
}

}  // namespace

PHPQ_DUMP_COMMAND(guards, "[--php=NN] FILE", RunGuards);

}  // namespace phpq::tools
