// `phpq-dump phpdoc [--php=NN] FILE --at=OFFSET...`: for each byte offset,
// the doc block completion offers after a "/**" typed there, the
// declaration after the offset and the namespace and class imports in force
// there. Exit 1 when the file has syntax errors.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ast/nodes.h"
#include "command.h"
#include "input.h"
#include "lsp/assist/declaration_after.h"
#include "lsp/assist/doc_block_text.h"
#include "lsp/assist/import_context.h"
#include "template_dump.h"

namespace phpq::tools {
namespace {

// Reads through node, so the caller must rule out null first.
std::string_view KindOf(const ast::Node* node) {
  switch (node->node_type) {
    case ast::NodeType::StmtFunction:
      return "function";
    case ast::NodeType::StmtClassMethod:
      return "method";
    case ast::NodeType::StmtClass:
      return "class";
    case ast::NodeType::StmtInterface:
      return "interface";
    case ast::NodeType::StmtTrait:
      return "trait";
    case ast::NodeType::StmtEnum:
      return "enum";
    case ast::NodeType::StmtPropertyList:
      return "property";
    default:
      return "?";
  }
}

int RunPhpdoc(int argc, char** argv) {
  std::vector<char*> rest;
  std::vector<int64_t> offsets;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--at=")) {
      rest.push_back(argv[i]);
      continue;
    }
    // The 5 is the length of "--at=". An end that has not moved means there were no digits, and
    // one that is not at the terminator means there was text after them, as in "--at=12x".
    char* end = nullptr;
    const long long v = std::strtoll(argv[i] + 5, &end, 10);
    if (end == argv[i] + 5 || *end != '\0' || v < 0) {
      std::fprintf(stderr, "phpq-dump: bad offset: %s\n", argv[i] + 5);
      return 2;
    }
    offsets.push_back(v);
  }
  Input input;
  if (int rc = ReadInput("phpdoc", static_cast<int>(rest.size()), rest.data(), &input); rc != 0) {
    return rc;
  }
  // Checked after ReadInput, so a problem with the file is reported before a missing --at.
  if (offsets.empty()) {
    std::fputs("usage: phpq-dump phpdoc [--php=NN] FILE --at=OFFSET...\n", stderr);
    return 2;
  }
  const parsecache::ParsedFilePtr parsed = ParseInput(&input);
  // Stops before the first offset is looked at, so a file with syntax errors prints nothing on
  // stdout.
  if (!parsed->errors.empty()) {
    std::fprintf(stderr, "phpq-dump: %s does not parse: %s\n", input.path.c_str(),
                 parsed->errors.front().String().c_str());
    return 1;
  }
  // Use this text from here on: it is the one the tree was parsed from, so the offsets fit both.
  const std::string& text = *parsed->text;
  for (int64_t offset : offsets) {
    boost::json::object o;
    o["offset"] = offset;
    const ast::Node* decl = lsp::assist::DeclarationAfter(parsed->root, offset);
    lsp::assist::DocBlockPlace place;
    // DocBlockContext fills place, and the condition is evaluated before the branch that reads
    // place.indent. When it returns false, block is empty.
    const std::string block = lsp::assist::DocBlockContext(text, offset, &place)
                                  ? lsp::assist::DocBlockText(decl, place.indent, false)
                                  : std::string();
    // A block with text in it means DocBlockContext returned true, so place can be read here.
    if (!block.empty()) {
      o["docblock"] = boost::json::object{{"line", place.line},
                                          {"character", place.character},
                                          {"text", template_dump::Utf8(block)}};
    } else {
      o["docblock"] = nullptr;
    }
    if (decl != nullptr) {
      const ast::Position* p = decl->GetPosition();
      // A declaration without a position is reported at 0.
      o["declaration_after"] = boost::json::object{{"kind", KindOf(decl)},
                                                   {"start_pos", p != nullptr ? p->StartPos : 0}};
    } else {
      o["declaration_after"] = nullptr;
    }
    // Looked up anew for each offset, because a PHP file can hold several namespaces, each with
    // its own imports. It is printed even when there is no doc block or declaration.
    const lsp::assist::ImportContext context = lsp::assist::ImportContextAt(parsed->root, offset);
    o["namespace"] = template_dump::Utf8(context.namespace_name);
    boost::json::array imports;
    for (const auto& [alias, full] : context.imports) {
      imports.push_back(boost::json::array{template_dump::Utf8(alias), template_dump::Utf8(full)});
    }
    o["imports"] = std::move(imports);
    // One object per --at, in the order given on the command line; a repeated offset is printed
    // again.
    template_dump::Print(o);
  }
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(phpdoc, "[--php=NN] FILE --at=OFFSET...", RunPhpdoc);

}  // namespace phpq::tools
