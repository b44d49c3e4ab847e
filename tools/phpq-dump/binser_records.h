#pragma once

#include <string>
#include <vector>

#include "includes/include_info.h"
#include "typecache/records.h"
#include "types/type.h"

namespace phpq::tools {

// What binser-write stores of one PHP file.
struct FileRecords {
  std::string path;  // as given on the command line
  includes::IncludeInfo include;
  std::vector<types::Type> doc_types;  // every present type of its doc comments
  std::vector<types::TemplateParam> templates;
  std::vector<types::GenericRef> generic_refs;
};
#define PHPQ_FILE_RECORDS_FIELDS(X) \
  X(path, "path")                   \
  X(include, "include")             \
  X(doc_types, "doc_types")         \
  X(templates, "templates")         \
  X(generic_refs, "generic_refs")

struct CorpusRecords {
  std::vector<FileRecords> files;
};
#define PHPQ_CORPUS_RECORDS_FIELDS(X) X(files, "files")

// The SHA-256, in hex, of the canonical JSON rendering of the records.
std::string RecordsDigest(const CorpusRecords& records);

}  // namespace phpq::tools

namespace phpq::binser {
PHPQ_BINSER_RECORD(tools::FileRecords, "FileRecords", PHPQ_FILE_RECORDS_FIELDS);
PHPQ_BINSER_RECORD(tools::CorpusRecords, "CorpusRecords", PHPQ_CORPUS_RECORDS_FIELDS);
}  // namespace phpq::binser
