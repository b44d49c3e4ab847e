#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ast/node.h"
#include "lexer/line_table.h"
#include "lexer/parse_error.h"
#include "lexer/php_version.h"

namespace phpq::parsecache {

using SyntaxError = lexer::ParseError;

// The one way to parse PHP text: lexer, parser and their storage are set up
// here, so callers name only the text and the options.

// How the tree's storage is had: kFresh gives the tree storage of its own;
// kPooled parses with a pooled detached parser (indexing many files).
enum class ParseMode { kFresh, kPooled };

struct ParseOptions {
  int version = lexer::kPhpNewest;
  bool short_open_tags = false;
  ParseMode mode = ParseMode::kFresh;
};

// One parsed text: the text, its line table, the tree and the syntax errors,
// with the storage the tree lives in. Immutable once built; whoever holds it
// may read the tree from any thread.
struct ParsedFile {
  std::shared_ptr<const std::string> text;
  lexer::LineTable lines;
  const ast::Node* root = nullptr;  // never null
  std::vector<lexer::ParseError> errors;
  std::shared_ptr<const void> storage;

  // Line, byte column and UTF-16 column of a byte offset of the text.
  base::LineColumn Locate(int32_t offset) const { return lines.Locate(*text, offset); }
};

using ParsedFilePtr = std::shared_ptr<const ParsedFile>;

// Parses `text` (null reads as empty) into a ParsedFile.
ParsedFilePtr ParseText(std::shared_ptr<const std::string> text, const ParseOptions& options = {});
// Convenience for callers with a plain string: the text is copied.
ParsedFilePtr ParseText(std::string text, const ParseOptions& options = {});

}  // namespace phpq::parsecache
