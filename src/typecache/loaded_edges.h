#pragma once

// Reference edges read from a snapshot straight into the form the symbol
// index files them in: targets interned while the edges are decoded on
// several threads, no edge record of its own per edge.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "binser/value_kind.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol_index.h"

namespace phpq::typecache {

// A stored text that a load does not keep: read and checked, then dropped.
struct DroppedText {
  DroppedText& operator=(std::string_view) { return *this; }
};

// A stored ReferenceEdge as the index needs it. The lower-case target and
// the file are not kept: the index derives the one from the target and has
// the other as the map's key.
struct LoadedEdge {
  std::string_view target_fqcn;  // interned by types::InternBytes
  DroppedText target_fqcn_lower;
  symbols::RefKind kind = symbols::RefKind::kTypeRef;
  DroppedText file;
  std::optional<base::Position> pos;
};

// Absent entries (damage) stay visible as empty optionals.
using LoadedEdgeMap = std::map<std::string, std::vector<std::optional<LoadedEdge>>>;

// The edges of every file in filing order, as SetPreparedEdges takes them;
// edges without a target are left out as filing leaves them out.
symbols::PreparedEdges PreparedEdgesOf(LoadedEdgeMap edges);

}  // namespace phpq::typecache

namespace phpq::binser {
template <>
struct TextTraits<typecache::DroppedText> : std::true_type {};
PHPQ_BINSER_RECORD(typecache::LoadedEdge, "ReferenceEdge", PHPQ_REF_EDGE_FIELDS);
}  // namespace phpq::binser
