#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "lexer/lexer.h"
#include "parsecache/parse_text.h"
#include "parser/parser.h"

namespace phpq::parsecache {

// A lexer and parser kept together and reused across parses, one task at a
// time. With `detached` on every token and node is allocated on its own, so
// a tree outlives the next parse for as long as its storage is held
// (`Keep`); with it off the storage is rewound by the next parse or Reset,
// so a tree is only lent until then.
class ReusableParser {
 public:
  explicit ReusableParser(bool detached = false) : detached_(detached) {}
  // The error callback points at this object.
  ReusableParser(const ReusableParser&) = delete;
  ReusableParser& operator=(const ReusableParser&) = delete;

  bool Detached() const { return detached_; }
  // Byte length of the last source parsed; 0 after Reset.
  size_t SourceLength() const { return source_length_; }

  // Makes the lexer and parser once.
  void Prepare();
  // Forgets the last parse: clears the errors, unbinds the source and
  // rewinds (or, detached, lets go of) the storage.
  void Reset();

  // Parses `source`, which the caller keeps alive while the tree is used.
  // Returns the root (never null); Errors() holds the parse's errors until
  // the next Parse or Reset.
  const ast::Node* Parse(std::string_view source, int version);
  const ast::Node* ParseWithShortTags(std::string_view source, int version, bool short_open_tag);
  const std::vector<SyntaxError>& Errors() const { return errors_; }

  void AddError(const SyntaxError& error) { errors_.push_back(error); }
  // The line table of the last source parsed: the lexer's own, valid until
  // the next Parse or Reset.
  const lexer::LineTable& Lines() const;

  // Detached only: the last tree with its nodes and tokens, kept valid for as
  // long as the handle is held, whatever this parser does next. Its root is
  // null when the parse left none.
  parser::KeptTree Keep();

 private:
  bool detached_;
  std::unique_ptr<lexer::Lexer> lexer_;
  std::unique_ptr<parser::Parser> parser_;
  std::vector<SyntaxError> errors_;
  size_t source_length_ = 0;
};

// The empty file node handed out when a parse leaves no root.
const ast::Node* EmptyRoot();

// Parses `text` with a detached parser (the caller checks) into a file that
// owns the tree, its tokens, the text, the lexer's line table and a copy of
// the errors.
ParsedFilePtr ParseToFile(ReusableParser& parser, std::shared_ptr<const std::string> text,
                          const ParseOptions& options);

}  // namespace phpq::parsecache
