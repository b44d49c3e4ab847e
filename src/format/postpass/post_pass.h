#pragma once

#include <string>
#include <string_view>

#include "format/formatconfig/format_options.h"
#include "format/formatconfig/format_settings.h"
#include "format/postpass/regions.h"

namespace phpq::format {

// The last formatting stage: the alignments the settings switch on, in a
// fixed order, then the "//" rule and the blank-line limit of the layout.
// After each step that changed the text the region offsets are moved with
// it, so later steps read the kinds where the content now stands. Never
// changes a line that holds literal bytes.
std::string ApplyPostPass(std::string_view text, const FormatSettingsValues& settings,
                          const FormatOptions& layout, const FormatRegionList& regions);

}  // namespace phpq::format
