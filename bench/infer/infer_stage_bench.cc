// The per-file work of the workspace's index pass after parsing, on one
// thread: the flow scope, the reference edges with the flow scope's globals,
// the type graph (its types shared over the files, as the pass shares them),
// the scope tree and the TODO scan, over every file of a real
// code base whose declarations are indexed first. Prints the CPU time of the
// best pass per step; with --dump=FILE it writes every result in full (edges,
// graph vertices and bindings, flow findings, scopes, TODOs), so that two
// builds can be compared byte for byte. With --threads=N the files are shared
// out over N threads, as the pass does, and the best wall time and the process
// CPU time of that pass are printed: how the work scales.
//
//   infer_stage_bench [--corpus=DIR,DIR...] [--passes=N] [--only=infer|scopes|todos]
//                     [--dump=FILE] [--threads=N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "alloc_count.h"
#include "base/allocator_tuning.h"
#include "bench_corpus.h"
#include "infer/flow_queries.h"
#include "infer/flow_scope.h"
#include "infer/infer_context.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/pools.h"
#include "symbols/reference_collector.h"
#include "symbols/scope_tree.h"
#include "symbols/symbol_index.h"
#include "workspace/flow_globals.h"
#include "workspace/shared_types.h"
#include "workspace/todo_scanner.h"

namespace {

using namespace phpq;

// The project index as the graph builds of the pass see it, without the
// vendor, stub and include-path indexes.
class IndexSource final : public infer::SymbolSource {
 public:
  explicit IndexSource(const symbols::SymbolIndex* index) : index_(index) {}
  std::vector<symbols::SymbolPtr> All() const override {
    std::vector<symbols::SymbolPtr> out;
    return std::move(AllTo(out));
  }
  std::vector<symbols::SymbolPtr>& AllTo(std::vector<symbols::SymbolPtr>& list) const override {
    index_->AllTo(list);
    return list;
  }
  symbols::SymbolPtr Lookup(std::string_view name) const override { return index_->Lookup(name); }
  std::vector<symbols::SymbolPtr> LookupAll(std::string_view name) const override {
    return index_->LookupAll(name);
  }
  symbols::SymbolPtr LookupByShortName(std::string_view name) const override {
    return index_->LookupByShortName(name);
  }

 private:
  const symbols::SymbolIndex* index_;
};

struct File {
  std::string path;
  parsecache::ParsedFilePtr parsed;
  std::vector<symbols::SymbolPtr> symbols;
};

void Append(std::string& out, const char* format, auto... args) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

void AppendPos(std::string& out, const base::Position& p) {
  Append(out, " %d-%d@%d-%d", p.StartLine, p.EndLine, p.StartPos, p.EndPos);
}

void DumpScope(std::string& out, const symbols::Scope& s) {
  Append(out, "scope %d %.*s %.*s/%.*s", s.depth, static_cast<int>(symbols::String(s.kind).size()),
         symbols::String(s.kind).data(), static_cast<int>(s.name.size()),
         s.name.empty() ? "" : s.name.data(), static_cast<int>(s.fqcn.size()),
         s.fqcn.empty() ? "" : s.fqcn.data());
  if (s.pos) AppendPos(out, *s.pos);
  Append(out, " children=%zu\n", s.children.size());
  for (const auto& [key, symbol] : s.symbols) {
    out += "  sym " + std::string(key.view()) + " " +
           (symbol ? symbol->fqcn + "|" + symbol->name : "-") + "\n";
  }
  for (const auto& [alias, name] : s.imports) {
    out += "  import " + std::string(alias.view()) + " " + std::string(name.view()) + "\n";
  }
}

void DumpFindings(std::string& out, std::string_view kind,
                  const std::vector<infer::VarFinding>& list) {
  for (const auto& f : list) {
    out += "flow ";
    out += kind;
    Append(out, " %.*s %d", static_cast<int>(f.Name.size()), f.Name.data(), f.HasThis ? 1 : 0);
    AppendPos(out, f.Pos);
    out += '\n';
  }
}

void DumpNamed(std::string& out, std::string_view kind,
               const std::vector<infer::NamedPosition>& list) {
  for (const auto& f : list) {
    out += "flow ";
    out += kind;
    Append(out, " %.*s", static_cast<int>(f.Name.size()), f.Name.data());
    AppendPos(out, f.Pos);
    out += '\n';
  }
}

struct Steps {
  bool infer = true, scopes = true, todos = true;
};

// One file through the steps; its results appended to `dump` when asked.
// The graph's types go through `shared`, as the pass's do.
void RunFile(const File& f, const symbols::SymbolIndex& index, const IndexSource& source,
             Steps steps, workspace::SharedTypes& shared, std::string* dump) {
  const ast::Node* root = f.parsed->root;
  if (dump) *dump += "file " + f.path + "\n";
  if (steps.infer) {
    // With the text, as the pass builds it: `@var` comments are looked for
    // only around the text's `@var`s.
    std::shared_ptr<const infer::FlowScope> flow = infer::BuildFlowScope(
        root, nullptr, false, f.parsed->text ? std::string_view(*f.parsed->text) : "");
    workspace::FlowGlobals globals(flow.get());
    std::vector<symbols::RefEdge> edges =
        symbols::CollectReferences(f.path, root, &index, {&globals});
    std::shared_ptr<const infer::TypeGraph> graph =
        infer::BuildTypeGraph(f.path, root, &source, /*lean=*/false, *flow);
    if (graph) {
      auto& own = const_cast<infer::TypeGraph&>(*graph);
      own.ShrinkToFit();
      shared.Share(own);
    }
    if (dump) {
      for (const symbols::RefEdge& e : edges) {
        *dump += "edge " + e.target_fqcn + " " + e.target_fqcn_lower + " " +
                 std::string(symbols::String(e.kind)) + " " + e.file;
        if (e.pos) AppendPos(*dump, *e.pos);
        *dump += '\n';
      }
      if (graph) {
        for (const infer::TypeVertex& v : graph->Vertices()) {
          Append(*dump, "vertex %d %d ", v.Start, v.End);
          *dump += v.type.IsAbsent() ? std::string("-") : v.type.TypeString();
          *dump += '\n';
        }
        for (const infer::VarBinding& b : graph->VarBindings()) {
          Append(*dump, "binding %.*s %d %d ", static_cast<int>(b.Name.size()), b.Name.data(),
                 b.Pos, b.ByRef ? 1 : 0);
          *dump += b.type.IsAbsent() ? std::string("-") : b.type.TypeString();
          *dump += '\n';
        }
      }
      const infer::FlowScope* s = flow.get();
      DumpFindings(*dump, "undefined", infer::UndefinedInFunctions(s));
      DumpFindings(*dump, "file-undefined", infer::UndefinedAtFileLevel(s));
      DumpFindings(*dump, "maybe-undefined", infer::MaybeUndefinedReads(s));
      DumpNamed(*dump, "unused-variable", infer::UnusedVariables(s));
      DumpNamed(*dump, "unused-parameter", infer::UnusedParameters(s, nullptr));
      DumpNamed(*dump, "global", infer::GlobalDeclarations(s));
    }
  }
  if (steps.scopes) {
    std::unique_ptr<symbols::ScopeTree> tree = symbols::BuildScopeTree(f.path, root, f.symbols);
    if (dump) {
      for (const auto& s : tree->nodes()) DumpScope(*dump, *s);
    }
  }
  if (steps.todos) {
    std::vector<workspace::TodoItem> todos = workspace::ScanTodos(
        root, f.parsed->text ? std::string_view(*f.parsed->text) : "", f.symbols);
    if (dump) {
      for (const workspace::TodoItem& t : todos) {
        *dump +=
            "todo " + t.key + "|" + t.marker + "|" + t.message + "|" + t.priority + "|" + t.context;
        AppendPos(*dump, t.position);
        *dump += '\n';
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  phpq::base::TuneAllocator();
  std::string corpus_dirs =
      bench::TakeCorpusArgument(&argc, argv, "/usr/share/php/Symfony,/usr/share/wordpress");
  int passes = 3;
  Steps steps;
  const char* dump_path = nullptr;
  int threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--passes=")) {
      passes = std::max(1, std::atoi(argv[i] + 9));
    } else if (arg.starts_with("--only=")) {
      const std::string_view only = arg.substr(7);
      steps = Steps{only == "infer", only == "scopes", only == "todos"};
    } else if (arg.starts_with("--threads=")) {
      threads = std::max(1, std::atoi(argv[i] + 10));
    } else if (arg.starts_with("--dump=")) {
      dump_path = argv[i] + 7;
    } else {
      std::fprintf(stderr, "infer_stage_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const bench::PhpCorpus corpus = bench::ReadPhpCorpus(corpus_dirs);
  if (corpus.texts.empty()) {
    std::fprintf(stderr, "infer_stage_bench: no corpus\n");
    return 1;
  }
  std::vector<File> files;
  files.reserve(corpus.texts.size());
  symbols::SymbolIndex index;
  std::vector<symbols::FileSymbolList> batch;
  for (size_t i = 0; i < corpus.texts.size(); ++i) {
    File f{corpus.paths[i], parsecache::ParseText(corpus.texts[i]), {}};
    for (symbols::Symbol& s : symbols::CollectFileSymbols(f.path, f.parsed->root)) {
      f.symbols.push_back(symbols::Share(std::move(s)));
    }
    batch.push_back({f.path, f.symbols});
    files.push_back(std::move(f));
  }
  index.ReplaceFileSymbolsBatch(std::move(batch));
  const IndexSource source(&index);

  if (dump_path != nullptr) {
    std::FILE* out = std::fopen(dump_path, "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "infer_stage_bench: cannot write %s\n", dump_path);
      return 1;
    }
    std::string dump;
    workspace::SharedTypes shared;
    for (const File& f : files) {
      dump.clear();
      RunFile(f, index, source, steps, shared, &dump);
      std::fwrite(dump.data(), 1, dump.size(), out);
    }
    std::fclose(out);
    return 0;
  }
  const auto run_all = [&] {
    workspace::SharedTypes shared;
    for (const File& f : files) RunFile(f, index, source, steps, shared, nullptr);
  };
  if (threads > 0) {
    // Each thread takes the next file, as the pass's workers do.
    const auto run_threads = [&] {
      std::atomic<size_t> next{0};
      workspace::SharedTypes shared;
      std::vector<std::jthread> pool;
      for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
          for (size_t i = next++; i < files.size(); i = next++) {
            RunFile(files[i], index, source, steps, shared, nullptr);
          }
        });
      }
    };
    run_threads();  // warms the pools
    double best_wall = 0, best_cpu = 0;
    for (int pass = 0; pass < passes; ++pass) {
      const double cpu_start = bench::ProcessCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      run_threads();
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu = bench::ProcessCpuSeconds() - cpu_start;
      if (pass == 0 || wall < best_wall) best_wall = wall;
      if (pass == 0 || cpu < best_cpu) best_cpu = cpu;
    }
    std::printf(
        "{\"files\":%zu,\"mb\":%.1f,\"threads\":%d,\"best_wall_ms\":%.1f,\"best_cpu_ms\":%.1f,"
        "\"mb_per_s\":%.1f}\n",
        files.size(), static_cast<double>(corpus.bytes) / 1048576, threads, best_wall * 1e3,
        best_cpu * 1e3, static_cast<double>(corpus.bytes) / 1048576 / best_wall);
    return 0;
  }
  run_all();  // warms the pools
  const long before = test::AllocationCount();
  const double seconds = bench::BestOf(passes, run_all);
  const double allocations =
      static_cast<double>(test::AllocationCount() - before) / passes / files.size();
  std::printf(
      "{\"files\":%zu,\"mb\":%.1f,\"best_cpu_ms\":%.1f,\"mb_per_s\":%.1f,"
      "\"allocs_per_file\":%.0f}\n",
      files.size(), static_cast<double>(corpus.bytes) / 1048576, seconds * 1e3,
      static_cast<double>(corpus.bytes) / 1048576 / seconds, allocations);
  return 0;
}
