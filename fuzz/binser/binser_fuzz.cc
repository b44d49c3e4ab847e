// Any bytes as the body of a plain binser stream, read strictly into the
// records of phpq-dump binser-write and into a list of Symbols: a damaged
// stream must fail cleanly, never crash, hang or allocate what the input
// does not back (run with -malloc_limit_mb).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "binser_records.h"
#include "typecache/records.h"

namespace {

template <class T>
void ReadAs(const std::vector<uint8_t>& stream) {
  phpq::binser::MemorySource source(stream);
  T target;
  (void)phpq::binser::ReadStream(source, target, /*strict=*/true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (phpq::binser::RegisterTypeNames(), true);
  (void)registered;
  std::vector<uint8_t> stream = {0x89, 0x42, 0x4C, 0x5A, 0x80};
  stream.insert(stream.end(), data, data + size);
  ReadAs<phpq::tools::CorpusRecords>(stream);
  ReadAs<std::vector<phpq::symbols::Symbol>>(stream);
  return 0;
}
