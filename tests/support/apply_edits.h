#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "symbols/import_statements.h"

namespace phpq::test {

// Applies edits the way an editor does: every edit refers to the original
// text (0-based lines split at line feeds, byte columns; a place past a
// line's end is clamped to it, past the last line to the text's end). None
// when two edits overlap.
std::optional<std::string> ApplyEdits(std::string_view text,
                                      std::span<const symbols::LineEdit> edits);

}  // namespace phpq::test
