/*
 * Reads one binser file back in strict mode and prints a JSON line with its file count, size,
 * level and digest. The digest comes from the same RecordsDigest that binser-write uses, so the
 * two commands' output can be compared to check a round trip.
 */
#include <boost/json.hpp>
#include <cstdio>
#include <string>

#include "binser/sources.h"
#include "binser/stream.h"
#include "binser/type_names.h"
#include "binser_records.h"
#include "command.h"

namespace phpq::tools {
namespace {

constexpr char kUsage[] = "FILE";

int RunBinserRead(int argc, char** argv) {
  if (argc != 1 || std::string(argv[0]).rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: phpq-dump binser-read %s\n", kUsage);
    return 2;
  }
  auto source = binser::OpenFileSource(argv[0]);
  if (!source) {
    std::fprintf(stderr, "phpq-dump: cannot read %s: %s\n", argv[0],
                 source.error().message.c_str());
    return 2;
  }
  // Taken before ReadStream consumes the source.
  const uint64_t bytes = (*source)->Remaining();
  binser::RegisterTypeNames();
  CorpusRecords records;
  unsigned level = 0;
  // A decoding failure is printed as JSON on stdout with exit code 1; usage errors and unreadable
  // files give 2.
  if (binser::Status failed = binser::ReadStream(**source, records, /*strict=*/true, &level)) {
    boost::json::object error;
    error["error"] = failed->message;
    std::printf("%s\n", boost::json::serialize(error).c_str());
    return 1;
  }
  boost::json::object result;
  result["files"] = records.files.size();
  result["bytes"] = bytes;
  result["level"] = level;
  result["digest"] = RecordsDigest(records);
  std::printf("%s\n", boost::json::serialize(result).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(binser - read, kUsage, RunBinserRead);

}  // namespace phpq::tools
