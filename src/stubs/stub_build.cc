/*
 * Builds the symbol index of the stub directory in two parallel passes over the same files.
 * BuildStubIndex first has CollectStubDeclarations gather the symbols and filter them by version,
 * then has AddStubEdges parse the files again and collect references against that index. The order
 * matters, since the second pass looks at the declarations of the whole directory. The usage
 * counts are copied out last.
 */
#include "stubs/stub_build.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/sched/parallel_stream.h"
#include "lexer/php_version.h"
#include "parsecache/parse_text.h"
#include "stubs/stub_files.h"
#include "stubs/stub_locale.h"
#include "stubs/stub_versions.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"

namespace phpq::stubs {
namespace {

// Stubs are read at the newest level whatever version a project asks for;
// the version chooses among declarations afterwards.
constexpr std::string_view kStubParseVersion = "8.5";

struct ParsedStub {
  std::shared_ptr<const std::string> bytes;
  parsecache::ParsedFilePtr parsed;
};

base::Result<ParsedStub> ParseStub(const std::string& path, int level) {
  // Binary mode keeps the bytes as they are on disk, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("cannot open " + path);
  std::ostringstream text;
  // For an empty file this sets the fail bit on the output stream, not on the input, so the result
  // is an empty string and no error.
  text << in.rdbuf();
  if (in.bad()) return base::Fail("cannot read " + path);
  auto bytes = std::make_shared<const std::string>(text.str());
  parsecache::ParsedFilePtr parsed =
      parsecache::ParseText(bytes, {level, false, parsecache::ParseMode::kPooled});
  return ParsedStub{std::move(bytes), std::move(parsed)};
}

struct FileDeclarations {
  std::string path;
  std::shared_ptr<const std::string> bytes;
  std::vector<symbols::SymbolPtr> symbols;
};

}  // namespace

base::Result<StubIndexPtr> CollectStubDeclarations(std::string_view stub_dir,
                                                   std::string_view version) {
  // The overload with an error code does not throw; a path that cannot be examined is reported as
  // not found, like a missing one.
  std::error_code ec;
  if (!std::filesystem::is_directory(stub_dir, ec)) {
    return base::Fail(base::Error("stub directory " + std::string(stub_dir) + ": not found",
                                  base::ErrorKind::kNotFound));
  }
  const std::vector<std::string> files = SelectStubFiles(stub_dir);
  const int level = lexer::LanguageLevel(kStubParseVersion);
  std::vector<FileDeclarations> results;
  auto lease = symbols::LargeSymbolLists().Get();
  base::ParallelMapInOrder(
      files,
      [level](const std::string& path) -> base::Result<FileDeclarations> {
        auto parsed = ParseStub(path, level);
        if (!parsed) return base::Fail(std::move(parsed.error()));
        return FileDeclarations{path, parsed->bytes,
                                symbols::CollectSharedFileSymbols(path, parsed->parsed->root)};
      },
      [&](FileDeclarations& file) {
        lease->insert(lease->end(), file.symbols.begin(), file.symbols.end());
        // The symbols are in the shared list by now, so what is kept per file is its path and
        // bytes for the locale step below.
        file.symbols.clear();
        results.push_back(std::move(file));
      });
  auto index = std::make_shared<symbols::SymbolIndex>();
  symbols::SymbolList chosen = FilterByVersion(*lease, version);
  // The borrowed list goes back only after the filter has read it.
  symbols::LargeSymbolLists().Put(std::move(lease));
  index->AddSymbols(chosen);
  // Works from the file's text and adds straight to the index, after and apart from the version
  // filter.
  for (const FileDeclarations& file : results) {
    AddLocaleClassIfStubFile(*index, file.path, *file.bytes);
  }
  return index;
}

// Needs an index that already holds the declarations, because CollectReferences is given it while
// the files are being read.
void AddStubEdges(symbols::SymbolIndex& index, std::string_view stub_dir, int level) {
  base::ParallelMapInOrder(
      SelectStubFiles(stub_dir),
      [&index, level](const std::string& path) -> base::Result<symbols::FileEdges> {
        auto parsed = ParseStub(path, level);
        if (!parsed) return base::Fail(std::move(parsed.error()));
        return symbols::FileEdges{
            path, symbols::CollectReferences(path, parsed->parsed->root, &index, {})};
      },
      [&index](symbols::FileEdges& file) { index.SetFileEdges(file.file, std::move(file.edges)); });
}

base::Result<BuiltStubs> BuildStubIndex(std::string_view stub_dir, std::string_view version) {
  auto index = CollectStubDeclarations(stub_dir, version);
  if (!index) return base::Fail(std::move(index.error()));
  // Uses the same language level as the first pass, so both read the stubs alike.
  AddStubEdges(**index, stub_dir, lexer::LanguageLevel(kStubParseVersion));
  auto counts = std::make_shared<symbols::CountTable>();
  for (auto& [key, value] : (*index)->SnapshotUsageCounts()) counts->emplace(key, value);
  return BuiltStubs{*index, std::move(counts)};
}

}  // namespace phpq::stubs
