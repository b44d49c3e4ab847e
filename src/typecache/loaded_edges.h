#pragma once

// Reference edges read from a snapshot straight into the form the symbol
// index files them in: targets interned while the edges are decoded on
// several threads, no edge record of its own per edge.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A file's stored edges as a load keeps them: already in the form
// SetPreparedEdges files, each edge naming its target by its number among
// the file's distinct targets (whose keys PreparedEdgesOf makes), with no
// record of its own per edge. Read as a list of optional LoadedEdge: the
// list's decoding asks for one element after another, and each is filed
// when the next is asked for or the list is taken. Absent elements
// (damage) are counted and the first of them remembered.
class LoadedEdgeList {
 public:
  using Target = std::pair<std::string_view, std::string_view>;

  LoadedEdgeList() = default;
  LoadedEdgeList(const LoadedEdgeList& other);
  LoadedEdgeList& operator=(const LoadedEdgeList& other);
  LoadedEdgeList(LoadedEdgeList&& other) noexcept;
  LoadedEdgeList& operator=(LoadedEdgeList&& other) noexcept;

  // As a list is read: emptied, room for n, and the next element.
  void clear();
  void reserve(size_t n) { edges_.reserve(n); }
  std::optional<LoadedEdge>& emplace_back();

  // The elements read, absent ones and those without a target among them.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The first element read absent, if any.
  std::optional<size_t> FirstAbsent() const {
    if (first_absent_ || !has_pending_ || pending_) return first_absent_;
    return size_ - 1;
  }

  // The edges, in order, and their distinct targets in the order the edges
  // first name them, the keys left empty; edges without a target are left
  // out. The list is left empty.
  void TakeInto(std::vector<Target>& targets, std::vector<symbols::PackedEdge>& edges);

 private:
  // Files the pending element: `search` finds its target among the file's
  // by looking through them, else the reading thread's numbering does.
  void FilePending(bool search);
  uint32_t NumberOf(std::string_view target, bool search);

  std::vector<Target> targets_;
  std::vector<symbols::PackedEdge> edges_;
  std::optional<LoadedEdge> pending_;
  bool has_pending_ = false;
  size_t size_ = 0;
  std::optional<size_t> first_absent_;
  // Names this list's numbering on the thread that reads it; 0 for none.
  uint64_t numbering_ = 0;
};

using LoadedEdgeMap = std::map<std::string, LoadedEdgeList>;

// The edges of every file in filing order, as SetPreparedEdges takes them;
// edges without a target are left out as filing leaves them out.
symbols::PreparedEdges PreparedEdgesOf(LoadedEdgeMap edges);

}  // namespace phpq::typecache

namespace phpq::binser {
template <>
struct TextTraits<typecache::DroppedText> : std::true_type {};
template <>
struct VectorTraits<typecache::LoadedEdgeList> : std::true_type {
  using Element = std::optional<typecache::LoadedEdge>;
};
PHPQ_BINSER_RECORD(typecache::LoadedEdge, "ReferenceEdge", PHPQ_REF_EDGE_FIELDS);
}  // namespace phpq::binser
