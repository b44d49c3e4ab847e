#pragma once

// The comment guard of the printers that rebuild a construct from its parts:
// the parts a printer writes itself, added in source order, and whether a
// gap between two neighbours holds anything but white space (between the
// tokens of PHP code that can only be a comment, which rebuilding would
// lose).

#include <cstdint>
#include <string_view>

#include "ast/node.h"
#include "format/php/format_state.h"
#include "lexer/token.h"

namespace phpq::format::php {

class PartGaps {
 public:
  explicit PartGaps(std::string_view source) : source_(source) {}

  void Add(const ast::Node* n) {
    if (const ast::Position* p = n != nullptr ? n->GetPosition() : nullptr) {
      Span(p->StartPos, p->EndPos);
    }
  }
  void Add(const lexer::Token* t) {
    if (t != nullptr) Span(t->Pos.StartPos, t->Pos.EndPos);
  }
  // A list's elements with the separators between them.
  void AddInterleaved(const ast::NodeList& nodes, const lexer::TokenList& separators) {
    for (uint32_t i = 0; i < nodes.size(); ++i) {
      Add(nodes[i]);
      if (i < separators.size()) Add(separators[i]);
    }
  }
  // Passes over a stretch that its own printer writes (a braced body, whose
  // comments the statement list keeps).
  void SkipTo(int64_t offset) {
    if (offset > last_end_) last_end_ = offset;
  }

  bool GapHoldsNonBlank() const { return found_; }

 private:
  void Span(int64_t start, int64_t end) {
    if (found_) return;
    if (last_end_ >= 0 && start >= last_end_) {
      const int64_t to = ClampOffset(start, source_.size());
      for (int64_t k = ClampOffset(last_end_, source_.size()); k < to; ++k) {
        const char c = source_[static_cast<size_t>(k)];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
          found_ = true;
          return;
        }
      }
    }
    if (end > last_end_) last_end_ = end;
  }

  std::string_view source_;
  int64_t last_end_ = -1;
  bool found_ = false;
};

}  // namespace phpq::format::php
