#pragma once

// The binser codecs of the snapshot's type graphs, scope trees and include
// records. Each writes its custom tag, then what the generic writer would
// write for a map from file path to the flat record of each file, with
// some lists always as typed arrays.

#include <cstdint>
#include <string_view>

#include "binser/codecs.h"
#include "typecache/cache_sets.h"

namespace phpq::typecache {

// The tags follow the order of registration; these are the program's only
// custom codecs.
inline constexpr uint8_t kTypeGraphsTag = 0x20;
inline constexpr uint8_t kScopeTreesTag = 0x21;
inline constexpr uint8_t kIncludeRecordsTag = 0x22;

// Registers the names of the eleven PHP type records, then the three codecs,
// once per process; later calls return at once. Safe from any thread, but
// meant for start-up, before any cache file is read or written.
void RegisterCacheCodecs();

// One entry of the type graphs' map: the path's key and the graph's record.
binser::Status EncodeTypeGraphEntry(binser::Writer& w, std::string_view path,
                                    const infer::TypeGraph* graph);
binser::Status EncodeTypeGraphs(binser::PrimitiveWriter& w, const TypeGraphSet& set);
binser::Status DecodeTypeGraphs(binser::PrimitiveReader& r, uint8_t tag, TypeGraphSet& target);
binser::Status EncodeScopeTrees(binser::PrimitiveWriter& w, const ScopeTreeSet& set);
binser::Status DecodeScopeTrees(binser::PrimitiveReader& r, uint8_t tag, ScopeTreeSet& target);
binser::Status EncodeIncludeRecords(binser::PrimitiveWriter& w, const IncludeRecordSet& set);
binser::Status DecodeIncludeRecords(binser::PrimitiveReader& r, uint8_t tag,
                                    IncludeRecordSet& target);

}  // namespace phpq::typecache
