/*
 * Finds a comment between the end of a node and the next token, looking no further than the line
 * on which the node ends.
 */
#include "format/php/clause_comment.h"

#include "base/text.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"

namespace phpq::format::php {

std::string_view TrailingClauseComment(std::string_view source, const ast::Node* previous,
                                       const lexer::Token* keyword) {
  const ast::Position* p = previous != nullptr ? previous->GetPosition() : nullptr;
  if (p == nullptr || keyword == nullptr) return {};
  const int64_t from = p->EndPos, to = keyword->Pos.StartPos;
  if (from < 0 || to > static_cast<int64_t>(source.size()) || from >= to) return {};
  std::string_view rest = source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  // Cut first, so a block comment that closes on a later line has no closer here and yields
  // nothing.
  rest = rest.substr(0, rest.find('\n'));
  rest = base::TrimLeftBytes(rest, kBlankSet);
  if (rest.starts_with(kLineCommentOpener) || rest.starts_with(kHashCommentOpener)) {
    return base::TrimRightBytes(rest, kTrimSet);
  }
  if (rest.starts_with(kBlockCommentOpener)) {
    const size_t close = rest.find(kBlockCommentCloser, kBlockCommentOpener.size());
    if (close != std::string_view::npos) {
      return base::TrimRightBytes(rest.substr(0, close + kBlockCommentCloser.size()), kTrimSet);
    }
  }
  return {};
}

}  // namespace phpq::format::php
