#pragma once

// Stand-ins, with their final signatures, for the statement printer and the
// HTML tokenizer that are still to come; each is replaced, not kept beside,
// when its real version lands. Expressions go through expr_printer.h.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ast/node.h"
#include "format/formatconfig/format_settings.h"
#include "format/php/code_region.h"
#include "format/php/format_state.h"

namespace phpq::format::php {

// One statement at the current indentation (none right after an opening
// tag on its line), no line feed before or after it. Expression and return
// statements are rebuilt; inline HTML goes to the host text; every other
// kind is its source, trimmed, without a closing tag that ends it.
void PrintStatement(FormatState& state, std::string_view source, const ast::Node* statement);

// Cuts the host text into HTML segments. Until the HTML formatter's
// tokenizer lands it reports failure, so the final pass splices.
bool TokenizeHtml(std::string_view host, const FormatSettings& settings,
                  const std::vector<CodeRegion>& regions, const std::vector<int64_t>& host_offsets);

}  // namespace phpq::format::php
