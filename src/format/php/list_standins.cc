/*
 * Hands the node to WriteVerbatim, so the class body is not laid out and the indentation argument
 * goes unused.
 */
#include "format/php/list_standins.h"

#include "format/php/expr_printer.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

void PrintAnonymousClass(FormatState& state, std::string_view source, const ast::Node* node,
                         std::string_view) {
  WriteVerbatim(state, source, node);
}

}  // namespace phpq::format::php
