// The PHP expression printer over real files: every expression statement's
// expression printed at its statement's indentation, the files parsed once
// beforehand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ast/nodes.h"
#include "ast/walk.h"
#include "format/formatconfig/format_options.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "format/php/source_text.h"
#include "format_inputs.h"
#include "parsecache/parse_text.h"

namespace phpq::bench {
namespace {

// Parses the inputs and gathers their expressions before the clock starts, so the loop times the
// printing and the lookup of each indentation. Collect() goes down the whole tree, so a statement
// inside a closure is gathered beside the statement that holds the closure: `$f = function () {
// g(); };` gives two entries.
void Collect(const ast::Node* n, std::vector<const ast::Node*>& out) {
  if (const auto* s = ast::As<ast::StmtExpression>(n)) {
    if (s->Expr != nullptr) out.push_back(s->Expr);
  }
  ast::ForEachChild(n, [&](ast::Node* c) { Collect(c, out); });
}

void BM_PrintPhpExpressions(benchmark::State& state) {
  const FormatInputs& inputs = PhpInputs();
  if (inputs.texts.empty()) {
    state.SkipWithError("no PHP files (--list=FILE)");
    return;
  }
  struct File {
    // Kept beside the expressions because their pointers lead into this tree.
    parsecache::ParsedFilePtr parsed;
    std::vector<const ast::Node*> expressions;
  };
  std::vector<File> files;
  for (const auto& text : inputs.texts) {
    File f{parsecache::ParseText(text), {}};
    // A file with parse errors is left out, so the "files" counter can be lower than the number of
    // inputs.
    if (!f.parsed->errors.empty()) continue;
    Collect(f.parsed->root, f.expressions);
    files.push_back(std::move(f));
  }
  format::FormatOptions options;
  format::NormalizeFormatOptions(options);
  size_t written = 0;
  for (auto _ : state) {
    for (const File& f : files) {
      const std::string_view source = *f.parsed->text;
      // One state per file collects the output of all its expressions, whose length is read once
      // at the end.
      format::php::FormatState fs(source, "    ", options);
      for (const ast::Node* e : f.expressions) {
        const std::string_view indent =
            format::php::LineIndentAt(source, e->GetPosition() ? e->GetPosition()->StartPos : 0);
        format::php::PrintExprIndented(fs, source, e, indent);
      }
      written += fs.CodeBuffer->Len();
    }
  }
  benchmark::DoNotOptimize(written);
  state.SetBytesProcessed(static_cast<int64_t>(inputs.bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_PrintPhpExpressions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phpq::bench
