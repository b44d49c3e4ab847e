/*
 * Copies the node's source bytes to the host buffer as they stand; an empty range writes nothing.
 */
#include "format/php/inline_html.h"

#include "format/php/source_text.h"

namespace phpq::format::php {

void PrintInlineHtml(FormatState& state, std::string_view source, const ast::Node* node) {
  const std::string_view text = NodeSource(source, node);
  if (!text.empty()) state.HostBuffer->Write(text);
}

}  // namespace phpq::format::php
