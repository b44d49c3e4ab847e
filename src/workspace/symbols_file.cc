/*
 * Turns a symbol index into a summary that can be stored and back again. On the way out, SummaryOf
 * copies the index and strips from the edges what can be put back, and WriteSymbolsFile streams
 * the result. On the way in, ReadSymbolsFile checks what it decoded before IndexFromSummary builds
 * a fresh index. That index is not given the counters, which CountTableOf turns into a table of
 * their own.
 */
#include "workspace/symbols_file.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "binser/atomic_file.h"
#include "binser/sources.h"
#include "binser/stream.h"

namespace phpq::workspace {
namespace {

// A damaged file goes, so the next load rebuilds.
void RemoveDamaged(const std::string& path) {
  std::error_code ec;
  // A file already gone gives false with no error set, so it passes without a warning.
  if (!std::filesystem::remove(path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    spdlog::warn("cannot remove damaged symbols file {}: {}", path, ec.message());
  }
}

}  // namespace

std::optional<base::Error> WriteSymbolsFile(const FileSummary& summary, const std::string& path) {
  auto file = binser::CreateAtomicFile(path);
  if (!file) return std::move(file.error());
  // The caller gets the error of the write; what Abort returns is dropped.
  if (auto failed = binser::WriteStream(**file, summary, 2, /*strict=*/true)) {
    (void)(*file)->Abort();
    return failed;
  }
  return (*file)->Close();
}

base::Result<std::optional<FileSummary>> ReadSymbolsFile(const std::string& path) {
  auto source = binser::OpenFileSource(path);
  if (!source) {
    if (source.error().IsNotFound()) return std::nullopt;
    return base::Fail(std::move(source.error()));
  }
  FileSummary summary;
  auto failed = binser::ReadStream(**source, summary, /*strict=*/true);
  // Lets go of the file before RemoveDamaged may delete it, since some platforms refuse to remove
  // an open file.
  source->reset();
  if (failed) {
    spdlog::warn("symbols file not decodable: {}: {}", failed->message, path);
    RemoveDamaged(path);
    return std::nullopt;
  }
  for (size_t i = 0; i < summary.symbols.size(); ++i) {
    if (summary.symbols[i] == nullptr) {
      spdlog::warn("symbols file holds an empty entry at {}: {}", i, path);
      RemoveDamaged(path);
      return std::nullopt;
    }
  }
  return std::optional<FileSummary>(std::move(summary));
}

FileSummary SummaryOf(const symbols::SymbolIndex& index, std::vector<std::string> files) {
  FileSummary summary;
  auto list = symbols::LargeSymbolLists().Get();
  index.AllTo(*list);
  summary.symbols.assign(list->begin(), list->end());
  symbols::LargeSymbolLists().Put(std::move(list));
  // Needs the symbols filled in above, as it visits the doc of each.
  summary.shared_texts = binser::SharedTextTable::Of([&summary](const auto& visit) {
    for (const auto& s : summary.symbols) visit(s->doc);
  });
  summary.counters = index.SnapshotUsageCounts();
  summary.edges = index.SnapshotEdgesByFile();
  for (auto& [file, edges] : summary.edges) {
    for (symbols::RefEdge& e : edges) {
      // The map key already holds the file: an edge under "a.php" is stored with an empty file,
      // and IndexFromSummary sets "a.php" again.
      e.file.clear();
      e.target_fqcn_lower.clear();
    }
  }
  summary.files = std::move(files);
  return summary;
}

std::shared_ptr<symbols::SymbolIndex> IndexFromSummary(const FileSummary& summary) {
  auto index = std::make_shared<symbols::SymbolIndex>();
  index->AddSymbols(summary.symbols);
  std::vector<symbols::FileEdges> batch;
  batch.reserve(summary.edges.size());
  for (const auto& [file, edges] : summary.edges) {
    // A copy, because the summary is const and its edges stay stripped.
    symbols::FileEdges entry{file, edges};
    for (symbols::RefEdge& e : entry.edges) e.file = file;
    batch.push_back(std::move(entry));
  }
  index->ReserveEdges(static_cast<int64_t>(batch.size()));
  index->SetFileEdgesBatch(std::move(batch));
  return index;
}

CountsPtr CountTableOf(const std::map<std::string, symbols::UsageCounts>& counters) {
  return std::make_shared<const symbols::CountTable>(counters.begin(), counters.end());
}

}  // namespace phpq::workspace
