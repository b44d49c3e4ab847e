#pragma once

#include <boost/json.hpp>

#include "symbols/symbol.h"

namespace phpq::tools {

// A Symbol as one JSON object: "kind" (its text, "used-trait" for the
// used-trait entry), "kind_id", "name", "fqcn", then every other stored
// field in field order under its key, the derived keys excepted. "pos" is
// split into start_line, end_line, start_offset and end_offset. Empty texts,
// false flags, zero numbers and empty lists and maps are left out, except
// visibility and is_static; set_visibility is printed when
// has_set_visibility is set. Visibilities print as their texts.
boost::json::object SymbolJson(const symbols::Symbol& symbol);

// The kind's text, "used-trait" for the used-trait entry.
std::string_view SymbolKindText(symbols::SymbolKind kind);

}  // namespace phpq::tools
