#pragma once

// The one entry every PHP expression is printed through: it rebuilds the
// constructs it knows from their parts (normalised blanks, the source's line
// breaks kept at fixed places) and copies everything else from the source,
// trimmed. A construct whose gaps between parts hold a comment that its
// printer would not carry over is copied whole, so no comment is lost.

#include <string>
#include <string_view>

#include "ast/node.h"
#include "lexer/token.h"

namespace phpq::format::php {

class FormatState;

// Prints the node at the state's current indentation.
void PrintExpr(FormatState& state, std::string_view source, const ast::Node* node);

// Prints the node into CodeBuffer; `indent` is the indentation of the line
// its statement begins on (continuation lines are indented from it). An
// absent node writes nothing.
void PrintExprIndented(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);

// The text PrintExprIndented would write; CodeBuffer is left as it was.
std::string RenderExpr(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view indent);

// Renders list elements with the expression printer (the list printers'
// callback).
class ArgumentRenderer {
 public:
  ArgumentRenderer(FormatState& state, std::string_view source) : state_(state), source_(source) {}
  std::string operator()(const ast::Node* node, std::string_view indent) const {
    return RenderExpr(state_, source_, node, indent);
  }

 private:
  FormatState& state_;
  std::string_view source_;
};

// The node's source, white space (Unicode's) trimmed at both ends.
std::string_view VerbatimText(std::string_view source, const ast::Node* node);
void WriteVerbatim(FormatState& state, std::string_view source, const ast::Node* node);

// Prints the node; when that writes nothing, its trimmed source instead.
void PrintOrCopy(FormatState& state, std::string_view source, const ast::Node* node,
                 std::string_view indent);
// RenderExpr, or the trimmed source when that is empty.
std::string RenderOrCopy(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view indent);

// A token's trimmed text, or `fallback` when it is absent or only blanks.
std::string_view TokenTextOr(const lexer::Token* token, std::string_view fallback);

// Whether a gap between two parts of the node that its printer rebuilds
// holds a comment (or anything but white space) that the printer would not
// write; false for the kinds that are copied or keep their own rules.
bool RebuildWouldDropComment(std::string_view source, const ast::Node* node);

// A sub-expression that a printer writes on another line than the source
// had it (joined after "(", an operator or a cast, or a ternary branch laid
// on a line of its own) continues, inside, from the line it lands on: while
// this lives, continuation lines of chains that start where the node starts
// are indented from `line_indent` (one unit further in unless the node
// begins that line), as a second formatting of the output would indent them.
class LandingLine {
 public:
  LandingLine(const ast::Node* node, std::string line_indent, bool first_on_line = false);
  ~LandingLine();
  LandingLine(const LandingLine&) = delete;
  LandingLine& operator=(const LandingLine&) = delete;

 private:
  bool pushed_ = false;
};

// The indentation of the output line a node starts on: the registered
// landing line, else its source line's.
std::string LineIndentOfNode(std::string_view source, const ast::Node* node);
// The same for whatever starts at `offset`.
std::string LineIndentOfStart(std::string_view source, int64_t offset);
// The registered landing line's indentation for what starts at `offset`
// (its own, or that of a node starting earlier on its source line); false
// when none is registered.
bool LandingIndentAt(std::string_view source, int64_t offset, std::string* indent);

// ContinuationIndent for an operator chain whose left operand is `left`,
// from its landing line when it has one.
std::string ChainContinuationIndent(const FormatState& state, std::string_view source,
                                    const ast::Node* left, std::string_view indent);

// Nesting deeper than this is copied verbatim rather than descended into.
inline constexpr int kMaxExprDepth = 256;

}  // namespace phpq::format::php
