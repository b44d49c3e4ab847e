#pragma once

// The parser's client API: tokens of one Lexer in, one syntax tree out. The
// generated grammar, its actions and the node arena stay behind this header.

#include <memory>

#include "lexer/parse_error.h"

namespace phpq::ast {
struct Node;
class TreeStorage;
}  // namespace phpq::ast

namespace phpq::lexer {
class Lexer;
struct TokenStorage;
}  // namespace phpq::lexer

namespace phpq::parser {

class ParseState;

// The tree of a fresh-mode parse with the storage of its nodes and tokens:
// valid for as long as this is held (the caller keeps the text alive).
struct KeptTree {
  ast::Node* root = nullptr;
  std::shared_ptr<ast::TreeStorage> nodes;
  std::shared_ptr<lexer::TokenStorage> tokens;
};

// One Parser serves any number of parses, one at a time: Reset, Parse, then
// read Root. In reuse mode the tree stays valid until the next Reset; in
// fresh mode it stays valid for as long as its holder keeps it.
class Parser {
 public:
  Parser();
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Prepares the next parse; `fresh` is the no-reuse mode of the arena, the
  // same mode the owner gave the lexer.
  void Reset(lexer::Lexer* lexer, lexer::ErrorCallback on_error, bool fresh);

  // Runs one parse over the lexer's tokens. 0 when the input was accepted
  // (also after recovered syntax errors), 1 when the parser gave up or a
  // fault inside the parse ended it: that is reported to the error callback
  // as "internal parser error" at the last token read, with an empty tree.
  // Never throws.
  int Parse();

  // The Root node of the last parse; an empty Root when the parse made none.
  ast::Node* Root() const;

  // Fresh mode: hands the last tree and its storage to the caller, so it
  // outlives the next Reset of this parser and its lexer. In reuse mode the
  // tree is only lent (no storage) and dies at the next Reset.
  KeptTree KeepTree();

 private:
  std::unique_ptr<ParseState> state_;
};

}  // namespace phpq::parser
