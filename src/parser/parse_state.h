#pragma once

// The parser's inside: the state the generated grammar and its actions work
// on. Clients use parser/parser.h.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ast/arena.h"
#include "ast/local_pools.h"
#include "ast/nodes.h"
#include "lexer/lexer.h"
#include "lexer/parse_error.h"
#include "lexer/token.h"
#include "parser/parser.h"
#include "parser/value.h"

namespace phpq::parser {

// Turns the tokens of one Lexer into one syntax tree. One ParseState serves any
// number of parses, one at a time: Reset, Parse, then read Root. In reuse
// mode the tree stays valid until the next Reset; in fresh mode it stays
// valid for as long as its holder keeps it.
class ParseState {
 public:
  ParseState();
  ~ParseState();
  ParseState(const ParseState&) = delete;
  ParseState& operator=(const ParseState&) = delete;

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
  ast::Node* Root() const { return root_; }

  // Fresh mode: hands the last tree and its storage to the caller, so it
  // outlives the next Reset of this parser and its lexer. In reuse mode the
  // tree is only lent (no storage) and dies at the next Reset.
  KeptTree KeepTree();

  ast::NodeArena& arena() { return arena_; }
  ast::LocalNodePools& local() { return local_; }
  lexer::Token* LastToken() const { return last_token_; }
  lexer::Token* PrevToken() const { return prev_token_; }

  // Token source and error sink of the generated parser. Lex runs once per
  // token, so it is defined here where the parser loop can inline it.
  int Lex(Value* value) {
    lexer::Token* t = lexer_->Lex();
    prev_token_ = last_token_;
    last_token_ = t;
    value->token = t;
    // Never null (Lexer::Lex).
    const lexer::ID kind = t->ID;
    // The named kinds first: most tokens are of one.
    if (kind > 256) return kind;
    if (kind <= 0) return 0;
    // 256 and 257 are the generated parser's own error and undefined codes;
    // no PHP token has them, so both stand for an unknown token.
    if (kind == 256) return 257;
    return kind;
  }
  void Error(std::string_view text);
  // A syntax error at the error token, naming the grammar symbols the
  // parser expected there (none when there were too many to list).
  void ReportSyntaxError(std::span<const std::string_view> expected);
  // The token a syntax error is reported at.
  lexer::Token* ErrorToken() const;
  // Also records on the root what the parse learned about its whole tree.
  void SetRoot(ast::Node* root) {
    root_ = root;
    if (root == nullptr) return;
    if (!scope_in_expression_) root->tree_facts |= ast::kNoScopeInExpressions;
    if (!define_or_alias_call_) root->tree_facts |= ast::kNoDefineOrAliasCall;
  }
  // Called by the actions that build a closure, an arrow function or an
  // anonymous class.
  void NoteScopeInExpression() { scope_in_expression_ = true; }
  // Called by the actions that build a function call, with its callee.
  void NoteCall(const ast::Node* callee) {
    if (!define_or_alias_call_ && MayNameDefineOrAlias(callee)) define_or_alias_call_ = true;
  }

  // Grows the generated parser's stacks into storage kept across parses, so
  // depth is bounded by memory only and warm parses allocate nothing.
  template <class State>
  void GrowStack(State** states, std::ptrdiff_t state_bytes, Value** values,
                 std::ptrdiff_t value_bytes, std::ptrdiff_t* size);

  // Operations of the grammar actions.
  lexer::Token* NewToken(lexer::ID kind, std::string_view bytes, const lexer::Position* position,
                         lexer::TokenList free_floating);
  ast::NodeList AppendNamePart(ast::NodeList parts, const lexer::Position& position,
                               std::string_view bytes, lexer::TokenList free_floating);
  lexer::TokenList AppendNameSeparator(lexer::TokenList separators, const lexer::Position& position,
                                       std::string_view bytes);
  ast::NameName* SplitQualifiedName(lexer::Token* t);
  ast::NameFullyQualified* SplitFullyQualifiedName(lexer::Token* t);
  ast::NameRelative* SplitRelativeName(lexer::Token* t);
  ast::NodeList ConcatNodes(ast::NodeList first, ast::NodeList second);

 private:
  // Whether a callee's name ends in `define` or `class_alias`.
  static bool MayNameDefineOrAlias(const ast::Node* callee);
  void ReportInternalError();
  void Report(lexer::Token* t, std::string message);
  // Where a report at the end-of-input token points.
  lexer::Position EndOfText(const lexer::Token* eof) const;
  // Cuts t's bytes from `from` on into parts and separators.
  void SplitParts(lexer::Token* t, size_t from, ast::NodeList* parts, lexer::TokenList* separators);

  lexer::Lexer* lexer_ = nullptr;
  lexer::Token* prev_token_ = nullptr;
  lexer::Token* last_token_ = nullptr;
  ast::Node* root_ = nullptr;
  bool scope_in_expression_ = false;
  bool define_or_alias_call_ = false;
  lexer::ErrorCallback on_error_;
  ast::NodeArena arena_;
  ast::LocalNodePools local_;
  std::vector<std::byte> state_stack_;
  std::vector<Value> value_stack_;
};

// Texts of syntax errors: "syntax error: unexpected <token>", with
// ", expecting <symbol> or <symbol>" when the grammar's expected symbols
// are given; the plain form names the token alone.
std::string SyntaxErrorText(const lexer::Token* token, std::span<const std::string_view> expected);
std::string PlainSyntaxErrorText(const lexer::Token* token);
// The reader's name of a grammar symbol ("T_STRING" → "identifier").
std::string TokenDisplayName(std::string_view name);
std::string DescribeToken(const lexer::Token* token);
// Name of a grammar symbol of the generated parser ("$end", "T_STRING", "';'").
std::string_view SymbolName(int symbol);
// Runs the generated parser (defined in the generated grammar).
int RunGrammar(ParseState* p);

template <class State>
void ParseState::GrowStack(State** states, std::ptrdiff_t state_bytes, Value** values,
                           std::ptrdiff_t value_bytes, std::ptrdiff_t* size) {
  static_assert(std::is_trivially_copyable_v<State> && std::is_trivially_copyable_v<Value>);
  const size_t want = static_cast<size_t>(*size) * 2;
  if (reinterpret_cast<std::byte*>(*states) == state_stack_.data()) {
    if (state_stack_.size() < want * sizeof(State)) state_stack_.resize(want * sizeof(State));
  } else {
    if (state_stack_.size() < want * sizeof(State)) state_stack_.resize(want * sizeof(State));
    std::memcpy(state_stack_.data(), *states, static_cast<size_t>(state_bytes));
  }
  if (*values == value_stack_.data() && !value_stack_.empty()) {
    if (value_stack_.size() < want) value_stack_.resize(want);
  } else {
    if (value_stack_.size() < want) value_stack_.resize(want);
    std::memcpy(static_cast<void*>(value_stack_.data()), *values, static_cast<size_t>(value_bytes));
  }
  *states = reinterpret_cast<State*>(state_stack_.data());
  *values = value_stack_.data();
  const size_t have = std::min(state_stack_.size() / sizeof(State), value_stack_.size());
  *size = static_cast<std::ptrdiff_t>(have);
}

}  // namespace phpq::parser
