#include "format/php/list_standins.h"

#include "format/php/expr_printer.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

void PrintArgumentList(FormatState& state, std::string_view source, std::string_view callee,
                       const lexer::Token* open_paren, int64_t interior_start, int64_t interior_end,
                       const ast::NodeList& arguments, std::string_view indent,
                       const ItemRenderer& render) {
  (void)interior_start;
  (void)arguments;
  (void)indent;
  (void)render;
  TextBuffer& out = *state.CodeBuffer;
  out.Write(callee);
  const int64_t from =
      ClampOffset(open_paren != nullptr ? open_paren->Pos.StartPos : interior_start, source.size());
  const int64_t to = ClampOffset(interior_end, source.size());
  if (open_paren == nullptr) out.WriteByte('(');
  if (from < to)
    out.Write(source.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  out.WriteByte(')');
}

void PrintPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintMethodCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintStaticPropertyFetch(FormatState& state, std::string_view source, const ast::Node* node,
                              std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintStaticCall(FormatState& state, std::string_view source, const ast::Node* node,
                     std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintClosure(FormatState& state, std::string_view source, const ast::Node* node,
                  std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintArrowFunction(FormatState& state, std::string_view source, const ast::Node* node,
                        std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintMatch(FormatState& state, std::string_view source, const ast::Node* node,
                std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintArrayLiteral(FormatState& state, std::string_view source, const ast::Node* node,
                       std::string_view) {
  WriteVerbatim(state, source, node);
}
void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view) {
  WriteVerbatim(state, source, node);
}

}  // namespace phpq::format::php
