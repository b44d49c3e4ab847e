#pragma once

// The binary file that keeps an outside index (installed packages, include
// paths) between runs: its declarations, its reference edges by file, its
// usage counters and the files it was built from.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "binser/shared_texts.h"
#include "symbols/ref_edge.h"
#include "symbols/symbol.h"
#include "symbols/symbol_index.h"
#include "typecache/records.h"

namespace phpq::workspace {

struct FileSummary {
  std::vector<std::shared_ptr<const symbols::Symbol>> symbols;
  // Lower-cased symbol key to its counts.
  std::map<std::string, symbols::UsageCounts> counters;
  // Per file its edges, stored without the file and the lower-cased target,
  // which the index fills in again.
  std::map<std::string, std::vector<symbols::RefEdge>> edges;
  std::vector<std::string> files;
  // The doc texts two Symbols or more share, stored before them; files
  // written without it read as before.
  binser::SharedTextTable shared_texts;
};
#define PHPQ_FILE_SUMMARY_FIELDS(X) \
  X(shared_texts, "shared_texts")   \
  X(symbols, "symbols")             \
  X(counters, "counters")           \
  X(edges, "edges")                 \
  X(files, "files")

using CountsPtr = std::shared_ptr<const symbols::CountTable>;

// Written atomically, compressed, strict. The binser type names must be
// registered first.
std::optional<base::Error> WriteSymbolsFile(const FileSummary& summary, const std::string& path);

// Nothing, and no error, when the file is missing; a file that does not
// decode, or holds an empty entry, is logged and deleted, and reads as
// missing. Only a file that exists but cannot be opened fails.
base::Result<std::optional<FileSummary>> ReadSymbolsFile(const std::string& path);

// The summary of a built index and the files it was built from.
FileSummary SummaryOf(const symbols::SymbolIndex& index, std::vector<std::string> files);

// A new index holding the summary's declarations and edges.
std::shared_ptr<symbols::SymbolIndex> IndexFromSummary(const FileSummary& summary);

CountsPtr CountTableOf(const std::map<std::string, symbols::UsageCounts>& counters);

}  // namespace phpq::workspace

namespace phpq::binser {
PHPQ_BINSER_RECORD(workspace::FileSummary, "FileSummary", PHPQ_FILE_SUMMARY_FIELDS);
}  // namespace phpq::binser
