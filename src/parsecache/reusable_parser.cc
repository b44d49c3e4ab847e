/*
 * Drives a lexer and a parser as a pair over one source at a time, with the errors of both
 * gathered in one list. ParseToFile builds on that: it parses, takes the tree with Keep, then
 * copies lines and errors out before the parser can be used again.
 */
#include "parsecache/reusable_parser.h"

#include <utility>

#include "ast/nodes.h"

namespace phpq::parsecache {

namespace {

// What a detached parse result holds on to; the text goes last, since the
// tokens point into it.
struct DetachedTree {
  // Members are destroyed in reverse order of declaration, so `text` must stay declared before
  // `tree`.
  std::shared_ptr<const std::string> text;
  parser::KeptTree tree;
};

}  // namespace

const ast::Node* EmptyRoot() {
  // One node shared by all callers and never freed, so a result that points at it needs no storage
  // to keep it alive.
  static const ast::Root* const root = [] {
    auto* r = new ast::Root();
    r->node_type = ast::NodeType::Root;
    return r;
  }();
  return root;
}

void ReusableParser::Prepare() {
  if (lexer_ && parser_) return;
  lexer_ = std::make_unique<lexer::Lexer>();
  parser_ = std::make_unique<parser::Parser>();
  auto add = [this](const SyntaxError& e) { AddError(e); };
  lexer_->Reset({}, 0, detached_, false, add);
  parser_->Reset(lexer_.get(), add, detached_);
}

void ReusableParser::Reset() {
  errors_.clear();
  source_length_ = 0;
  // Reset may be the first call on this object, when lexer and parser do not exist yet.
  Prepare();
  parser_->Reset(nullptr, nullptr, detached_);
  lexer_->Reset({}, 0, detached_, false, nullptr);
}

const ast::Node* ReusableParser::Parse(std::string_view source, int version) {
  return ParseWithShortTags(source, version, false);
}

const ast::Node* ReusableParser::ParseWithShortTags(std::string_view source, int version,
                                                    bool short_open_tag) {
  Prepare();
  errors_.clear();
  source_length_ = source.size();
  auto add = [this](const SyntaxError& e) { AddError(e); };
  lexer_->Reset(source, version, detached_, short_open_tag, add);
  parser_->Reset(lexer_.get(), add, detached_);
  parser_->Parse();
  const ast::Node* root = parser_->Root();
  return root != nullptr ? root : EmptyRoot();
}

const lexer::LineTable& ReusableParser::Lines() const {
  static const lexer::LineTable* const kNone = new lexer::LineTable();
  return lexer_ ? lexer_->Lines() : *kNone;
}

parser::KeptTree ReusableParser::Keep() {
  Prepare();
  return parser_->KeepTree();
}

ParsedFilePtr ParseToFile(ReusableParser& parser, std::shared_ptr<const std::string> text,
                          const ParseOptions& options) {
  if (!text) text = std::make_shared<const std::string>();
  parser.ParseWithShortTags(*text, options.version, options.short_open_tags);
  auto owner = std::make_shared<DetachedTree>();
  owner->tree = parser.Keep();
  // Copied, not moved: the file takes its own reference to the same string below.
  owner->text = text;
  auto file = std::make_shared<ParsedFile>();
  file->text = std::move(text);
  // A copy, since the lexer's table changes with the next parse.
  file->lines = parser.Lines();
  // The root comes from the kept tree, which `storage` holds; the fallback lives for the whole
  // process.
  file->root = owner->tree.root != nullptr ? owner->tree.root : EmptyRoot();
  file->errors = parser.Errors();
  file->storage = std::move(owner);
  return file;
}

}  // namespace phpq::parsecache
