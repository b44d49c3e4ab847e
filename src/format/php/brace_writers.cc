/*
 * Decides whether a brace follows its header after a blank or on a new line, and writes that gap
 * or an empty body. A position option leads to the choice; for "preserve" the white space before
 * the brace in the source is searched for a line break. The two empty-body writers share one test,
 * so given the same offset they agree: " {}" or a brace pair on two lines of its own.
 */
#include "format/php/brace_writers.h"

#include "ast/nodes.h"
#include "format/php/format_state.h"
#include "format/php/php_texts.h"

namespace phpq::format::php {
namespace {

std::string_view EmptyBodyPosition(const FormatState& state) {
  return state.Options != nullptr ? std::string_view(state.Options->emptyBodyPosition)
                                  : kPositionNewLine;
}

// Any unknown value breaks, as does a state without options, for which the position reads as
// new-line.
bool BreaksBefore(const FormatState& state, int64_t brace_offset) {
  const std::string_view value = EmptyBodyPosition(state);
  if (value == kPositionSameLine) return false;
  if (value == kPositionPreserve) {
    return HoldsLineBreak(WhiteSpaceBefore(state.Source, brace_offset));
  }
  return true;
}

}  // namespace

std::string_view WhiteSpaceBefore(std::string_view source, int64_t offset) {
  if (offset <= 0 || offset > static_cast<int64_t>(source.size())) return {};
  // Walks back from the offset: in "f()  {" with the brace at 5 it stops at 3 and returns the two
  // blanks.
  size_t i = static_cast<size_t>(offset);
  while (i > 0 && kTrimSet.find(source[i - 1]) != std::string_view::npos) --i;
  return source.substr(i, static_cast<size_t>(offset) - i);
}

bool HoldsLineBreak(std::string_view white_space) {
  return white_space.find_first_of(kLineBreakSet) != std::string_view::npos;
}

void WriteEmptyBodyBreak(FormatState& state, int64_t brace_offset) {
  if (BreaksBefore(state, brace_offset)) {
    state.CodeBuffer->WriteByte('\n');
    state.WriteIndentation();
  } else {
    state.CodeBuffer->WriteByte(' ');
  }
}

void WriteEmptyBody(FormatState& state, int64_t brace_offset) {
  if (BreaksBefore(state, brace_offset)) {
    state.CodeBuffer->WriteByte('{');
    state.CodeBuffer->WriteByte('\n');
    state.WriteIndentation();
    state.CodeBuffer->WriteByte('}');
  } else {
    state.CodeBuffer->Write(kEmptyBraces);
  }
}

// An empty value breaks here, unlike in WriteControlBraceBreak, where it means the same line.
void WriteBraceBreak(FormatState& state, std::string_view value, std::string_view white_space,
                     std::string_view indentation) {
  const bool breaks =
      value == kPositionPreserve ? HoldsLineBreak(white_space) : value != kPositionSameLine;
  if (breaks) {
    state.CodeBuffer->WriteByte('\n');
    state.CodeBuffer->Write(indentation);
  } else {
    state.CodeBuffer->WriteByte(' ');
  }
}

void WriteControlBraceBreak(FormatState& state, const ast::Node* body) {
  const std::string_view value = state.Options != nullptr
                                     ? std::string_view(state.Options->controlFlowBracePosition)
                                     : std::string_view();
  bool breaks = false;
  if (value.empty() || value == kPositionSameLine) {
    breaks = false;
  } else if (value == kPositionPreserve) {
    // A body that is no braced block has no brace to look at, so "preserve" falls back to a blank.
    const auto* block = ast::As<ast::StmtStmtList>(body);
    breaks = block != nullptr && block->OpenBraceToken != nullptr &&
             HoldsLineBreak(WhiteSpaceBefore(state.Source, block->OpenBraceToken->Pos.StartPos));
  } else {
    breaks = true;
  }
  if (breaks) {
    state.CodeBuffer->WriteByte('\n');
    state.WriteIndentation();
  } else {
    state.CodeBuffer->WriteByte(' ');
  }
}

}  // namespace phpq::format::php
