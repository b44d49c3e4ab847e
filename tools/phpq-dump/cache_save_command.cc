/*
 * Builds a type cache from a set of PHP files, saves it in the project's cache directory and
 * prints a JSON line with counts, sizes and a digest. A first pass parses each file for its
 * symbols, include info and modification times. A second pass parses again for references, type
 * graphs and scope trees, now that the symbols of all files are known. The saved data is then put
 * together as a CacheSnapshot and summarised by AddSnapshotSummary, as cache-check does with a
 * loaded one, so the two digests can be compared.
 */
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cache_summary.h"
#include "command.h"
#include "includes/include_resolver.h"
#include "infer/fixture_symbols.h"
#include "infer/infer_context.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"
#include "typecache/cache_codecs.h"
#include "typecache/cache_dir.h"
#include "typecache/cache_files.h"

namespace phpq::tools {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "--root=DIR [--php=NN] [--aux] FILE...";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "phpq-dump cache-save: %s\n", why);
  std::fprintf(stderr, "usage: phpq-dump cache-save %s\n", kUsage);
  return 2;
}

// Gives 0 for a file that is missing or cannot be measured.
uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

int RunCacheSave(int argc, char** argv) {
  std::string root;
  int version = 0;
  bool aux = false;
  std::vector<std::string> inputs;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--root=", 0) == 0) {
      root = arg.substr(7);
    } else if (arg.rfind("--php=", 0) == 0) {
      char* end = nullptr;
      const long v = std::strtol(arg.c_str() + 6, &end, 10);
      // Size 6 is a bare "--php=", which strtol would read as 0.
      if (arg.size() == 6 || *end != '\0' || v < 0 || v > 99) return Usage("bad PHP version");
      version = static_cast<int>(v);
    } else if (arg == "--aux") {
      aux = true;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option");
    } else {
      // The normalised absolute path is the key in the manifest, edges, types and scopes:
      // /w/a/../b.php becomes /w/b.php. cache-check normalises its arguments the same way, so its
      // times meet the same keys.
      inputs.push_back(fs::absolute(arg).lexically_normal().string());
    }
  }
  if (root.empty() || inputs.empty()) return Usage(nullptr);

  typecache::RegisterCacheCodecs();
  parsecache::ParseOptions options;
  if (version != 0) options.version = version;
  typecache::CacheManifest manifest;
  manifest.updated_at =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // `files` is an optional and must hold a map before the loop below writes through it.
  manifest.files.emplace();
  std::vector<std::shared_ptr<const std::string>> texts;  // parsed again for edges
  symbols::SymbolIndex index;
  std::vector<symbols::FileSymbolList> declared;
  typecache::SymbolList all_symbols;
  includes::IncludeGraph graph;
  for (const std::string& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || !in) {
      std::fprintf(stderr, "phpq-dump: cannot read %s\n", path.c_str());
      return 2;
    }
    auto text = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>());
    auto parsed = parsecache::ParseText(text, options);
    symbols::FileSymbolList file{path, symbols::CollectSharedFileSymbols(path, parsed->root)};
    // Copies the symbol pointers before `file` is moved into `declared`.
    all_symbols.insert(all_symbols.end(), file.symbols.begin(), file.symbols.end());
    declared.push_back(std::move(file));
    graph.Update(includes::BuildIncludeInfo(path, parsed->root));
    if (auto t = typecache::ModificationTime(path)) manifest.files->emplace(path, *t);
    const std::string folder = fs::path(path).parent_path().string();
    // emplace keeps an existing entry, so a folder shared by several inputs is stored once.
    if (auto t = typecache::ModificationTime(folder)) manifest.dirs.emplace(folder, *t);
    texts.push_back(std::move(text));
  }
  std::vector<std::vector<symbols::SymbolPtr>> file_symbols;
  // Copied out before `declared` is moved into the index. The order is that of `inputs`, so
  // file_symbols[i] belongs to inputs[i].
  for (const symbols::FileSymbolList& file : declared) file_symbols.push_back(file.symbols);
  index.ReplaceFileSymbolsBatch(std::move(declared));
  infer::FixtureSymbols source;
  // Type inference looks symbols up in `source`, so it needs those of every input before the first
  // type graph is built.
  for (const symbols::SymbolPtr& s : all_symbols) source.Add(*s);
  typecache::EdgeMap edges;
  auto types = typecache::NewCacheStore();
  typecache::ScopeTreeMap scopes;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // operator[] creates the entry, so a file without references is stored with an empty list.
    auto& list = edges[inputs[i]];
    auto parsed = parsecache::ParseText(texts[i], options);
    for (symbols::RefEdge& e : symbols::CollectReferences(inputs[i], parsed->root, &index, {})) {
      list.push_back(std::make_shared<const symbols::RefEdge>(std::move(e)));
    }
    types->Put(inputs[i], infer::BuildTypeGraph(inputs[i], parsed->root, &source, false));
    scopes[inputs[i]] = symbols::BuildScopeTree(inputs[i], parsed->root, file_symbols[i]);
  }

  auto dir = typecache::ProjectCacheDir(root);
  if (!dir) {
    std::fprintf(stderr, "phpq-dump cache-save: %s\n", dir.error().message.c_str());
    return 1;
  }
  typecache::CacheFiles files(*dir);
  typecache::Status failed = files.SaveManifest(manifest);
  // Each save runs only if the one before it succeeded, so `failed` keeps the first error.
  if (!failed) failed = files.SaveSnapshot(all_symbols, edges, types.get(), &scopes, graph, {}, {});
  if (!failed && aux) failed = files.SaveAuxiliary(&scopes, graph, {}, {});
  if (failed) {
    std::fprintf(stderr, "phpq-dump cache-save: %s\n", failed->message.c_str());
    return 1;
  }

  typecache::CacheSnapshot saved;
  // These containers may be moved from here on because the saves above have finished reading them.
  saved.symbols = std::move(all_symbols);
  saved.edges = std::move(edges);
  saved.types = types;
  saved.scopes = std::move(scopes);
  graph.ForEach([&saved](const std::string& path, const includes::IncludeInfo& info) {
    saved.deps.emplace(path, info);
    return true;
  });
  boost::json::object out;
  out["dir"] = *dir;
  out["files"] = inputs.size();
  // Filled apart from `out` so that the byte sizes can be placed between the counts and the
  // digest.
  boost::json::object summary;
  AddSnapshotSummary(saved, summary);
  out["symbols"] = summary["symbols"];
  out["edges"] = summary["edges"];
  out["include_records"] = summary["include_records"];
  // Measured on disk after the saves, so the numbers are those of the files actually present.
  out["manifest_bytes"] = SizeOf(files.ManifestPath());
  out["snapshot_bytes"] = SizeOf(files.SnapshotPath());
  out["aux_bytes"] = SizeOf(files.AuxiliaryPath());
  out["digest"] = summary["digest"];
  std::printf("%s\n", boost::json::serialize(out).c_str());
  return 0;
}

}  // namespace

PHPQ_DUMP_COMMAND(cache - save, kUsage, RunCacheSave);

}  // namespace phpq::tools
