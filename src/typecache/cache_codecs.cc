/*
 * Registers the snapshot's three codecs with binser and ends the process if one is given a tag
 * other than its constant.
 */
#include "typecache/cache_codecs.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "binser/type_names.h"

namespace phpq::typecache {
namespace {

// Another codec registered first would move the tags of the stored format.
void CheckTag(uint8_t got, uint8_t want) {
  if (got == want) return;
  std::fprintf(stderr, "typecache: codec registered as 0x%02x instead of 0x%02x\n", got, want);
  std::abort();
}

}  // namespace

void RegisterCacheCodecs() {
  static std::once_flag once;
  std::call_once(once, [] {
    binser::RegisterTypeNames();
    // Tags are handed out in order of registration, so these calls must keep their order: with the
    // first two swapped, the scope trees would get 0x20 and CheckTag would abort.
    CheckTag(binser::RegisterCodec<TypeGraphSet>(EncodeTypeGraphs, DecodeTypeGraphs),
             kTypeGraphsTag);
    CheckTag(binser::RegisterCodec<ScopeTreeSet>(EncodeScopeTrees, DecodeScopeTrees),
             kScopeTreesTag);
    CheckTag(binser::RegisterCodec<IncludeRecordSet>(EncodeIncludeRecords, DecodeIncludeRecords),
             kIncludeRecordsTag);
  });
}

}  // namespace phpq::typecache
