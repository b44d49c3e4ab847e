#pragma once

// The stand-in, with its final signature, for the HTML tokenizer that is
// still to come; it is replaced, not kept beside, when the real one lands.

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/formatconfig/format_settings.h"
#include "format/php/code_region.h"

namespace phpq::format::php {

// Cuts the host text into HTML segments. Until the HTML formatter's
// tokenizer lands it reports failure, so the final pass splices.
bool TokenizeHtml(std::string_view host, const FormatSettings& settings,
                  const std::vector<CodeRegion>& regions, const std::vector<int64_t>& host_offsets);

}  // namespace phpq::format::php
