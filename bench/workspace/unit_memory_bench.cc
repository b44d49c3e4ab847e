// The memory the index pass keeps per unit over a real code base, on one
// thread: bytes per Symbol with its texts (and what the index's tables add
// per Symbol), per reference edge as the index stores it, and per type-graph
// entry (vertex or variable binding, the types shared over the files as the
// pass shares them). Each figure is the growth of the heap in use (every
// heap's, mallinfo2) over one step divided by the units it made; interned
// texts count with the step that first interned them, so the Symbols are
// also counted once more, collected again with their texts interned, as a
// file indexed again costs; with them, the sizes of the Symbol and
// parameter records. Beside them, the
// bytes of doc-comment text per Symbol, each shared text counted once, and
// all of them counted once per Symbol, as a record per Symbol would copy them.
//
//   unit_memory_bench [--corpus=DIR,DIR...]

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench_corpus.h"
#include "infer/flow_scope.h"
#include "infer/infer_context.h"
#include "infer/symbol_source.h"
#include "infer/type_graph.h"
#include "parsecache/parse_text.h"
#include "symbols/collect_file_symbols.h"
#include "symbols/reference_collector.h"
#include "symbols/symbol_index.h"
#include "workspace/flow_globals.h"
#include "workspace/shared_types.h"

namespace {

using namespace phpq;

size_t HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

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

double Per(size_t bytes_before, size_t bytes_after, size_t units) {
  if (units == 0 || bytes_after < bytes_before) return 0;
  return static_cast<double>(bytes_after - bytes_before) / static_cast<double>(units);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dirs =
      bench::TakeCorpusArgument(&argc, argv, "/usr/share/wordpress,/usr/share/php/Symfony");
  if (argc > 1) {
    std::fprintf(stderr, "unit_memory_bench: unknown argument %s\n", argv[1]);
    return 2;
  }
  const bench::PhpCorpus corpus = bench::ReadPhpCorpus(dirs);
  if (corpus.texts.empty()) {
    std::fprintf(stderr, "unit_memory_bench: no corpus\n");
    return 1;
  }
  const size_t n = corpus.texts.size();

  // Every file parsed and its flow scope built once first, so that the
  // storage the parser and the flow walk keep for reuse is in use before
  // the first count.
  for (size_t i = 0; i < n; ++i) {
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i]);
    infer::BuildFlowScope(parsed->root, nullptr, false,
                          parsed->text ? std::string_view(*parsed->text) : "");
  }

  // Symbols with their texts, each file's tree gone before the next.
  const size_t h0 = HeapInUse();
  std::vector<symbols::FileSymbolList> batch(n);
  size_t symbol_count = 0, param_count = 0, doc_bytes = 0, doc_bytes_each = 0;
  // Doc texts are shared by the Symbols they document: each counted once.
  std::unordered_set<const std::string*> docs;
  for (size_t i = 0; i < n; ++i) {
    batch[i].file = corpus.paths[i];
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i]);
    batch[i].symbols = symbols::CollectSharedFileSymbols(corpus.paths[i], parsed->root);
    symbol_count += batch[i].symbols.size();
    for (const symbols::SymbolPtr& s : batch[i].symbols) {
      param_count += s->params.size();
      if (docs.insert(s->doc.get()).second) doc_bytes += s->doc->size();
      doc_bytes_each += s->doc->size();
    }
  }
  docs = {};
  const size_t h1 = HeapInUse();
  // The same Symbols collected again, every text they intern interned
  // already: what a file indexed once more costs.
  double again_per_symbol = 0;
  {
    std::vector<symbols::FileSymbolList> again(n);
    for (size_t i = 0; i < n; ++i) {
      const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i]);
      again[i].symbols = symbols::CollectSharedFileSymbols(corpus.paths[i], parsed->root);
    }
    again_per_symbol = Per(h1, HeapInUse(), symbol_count);
  }

  // The index's tables over them.
  symbols::SymbolIndex index;
  index.ReplaceFileSymbolsBatch(std::move(batch));
  const size_t h2 = HeapInUse();

  // The reference edges, filed as the pass files them.
  for (size_t i = 0; i < n; ++i) {
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i]);
    const std::shared_ptr<const infer::FlowScope> flow = infer::BuildFlowScope(
        parsed->root, nullptr, false, parsed->text ? std::string_view(*parsed->text) : "");
    workspace::FlowGlobals globals(flow.get());
    index.SetFileEdges(corpus.paths[i], symbols::CollectReferences(corpus.paths[i], parsed->root,
                                                                   &index, {&globals}));
  }
  const size_t h3 = HeapInUse();

  // The type graphs, kept as the store keeps them during a pass.
  const IndexSource source(&index);
  auto shared = std::make_unique<workspace::SharedTypes>();
  std::vector<std::shared_ptr<const infer::TypeGraph>> graphs;
  graphs.reserve(n);
  size_t entries = 0;
  const size_t h3b = HeapInUse();
  for (size_t i = 0; i < n; ++i) {
    const parsecache::ParsedFilePtr parsed = parsecache::ParseText(corpus.texts[i]);
    const std::shared_ptr<const infer::FlowScope> flow = infer::BuildFlowScope(
        parsed->root, nullptr, false, parsed->text ? std::string_view(*parsed->text) : "");
    auto graph = infer::BuildTypeGraph(corpus.paths[i], parsed->root, &source, false, *flow);
    if (!graph) continue;
    auto& own = const_cast<infer::TypeGraph&>(*graph);
    own.ShrinkToFit();
    shared->Share(own);
    entries += graph->Vertices().size() + graph->VarBindings().size();
    graphs.push_back(std::move(graph));
  }
  const size_t h4 = HeapInUse();

  std::printf(
      "{\"files\":%zu,\"source_mb\":%.1f,\"symbols\":%zu,\"params\":%zu,"
      "\"doc_text_bytes_per_symbol\":%.1f,\"doc_text_mb_unshared\":%.1f,\"bytes_per_symbol\":%.1f,"
      "\"bytes_per_symbol_again\":%.1f,\"symbol_record_bytes\":%zu,\"param_record_bytes\":%zu,"
      "\"index_bytes_per_symbol\":%."
      "1f,\"edges\":%zu,"
      "\"bytes_per_edge\":%.1f,\"graphs\":%zu,\"graph_entries\":%zu,"
      "\"bytes_per_graph_entry\":%.1f,\"symbols_mb\":%.1f,\"edges_mb\":%.1f,\"graphs_mb\":%.1f}\n",
      n, static_cast<double>(corpus.bytes) / 1048576, symbol_count, param_count,
      symbol_count == 0 ? 0.0 : static_cast<double>(doc_bytes) / static_cast<double>(symbol_count),
      static_cast<double>(doc_bytes_each) / 1048576, Per(h0, h1, symbol_count), again_per_symbol,
      sizeof(symbols::Symbol), sizeof(symbols::ParamInfo), Per(h1, h2, symbol_count),
      index.EdgeCount(), Per(h2, h3, index.EdgeCount()), graphs.size(), entries,
      Per(h3b, h4, entries), static_cast<double>(h2 - h0) / 1048576,
      static_cast<double>(h3 - h2) / 1048576, static_cast<double>(h4 - h3b) / 1048576);
  return 0;
}
