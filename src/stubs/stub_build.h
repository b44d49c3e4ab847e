#pragma once

// Building the index of the built-in stubs from the stub files: declarations
// and reference edges, each file parsed in parallel.

#include <memory>
#include <string_view>

#include "base/error.h"
#include "symbols/symbol_index.h"

namespace phpq::stubs {

using StubIndexPtr = std::shared_ptr<symbols::SymbolIndex>;
using CountsPtr = std::shared_ptr<const symbols::CountTable>;

struct BuiltStubs {
  StubIndexPtr index;
  CountsPtr counters;
};

// The declarations of every stub file below `stub_dir`, parsed at PHP 8.5
// whatever `version` asks, then filtered for `version`; locale class added.
base::Result<StubIndexPtr> CollectStubDeclarations(std::string_view stub_dir,
                                                   std::string_view version);

// Files the reference edges of every stub file, parsed at `level`.
void AddStubEdges(symbols::SymbolIndex& index, std::string_view stub_dir, int level);

// CollectStubDeclarations, AddStubEdges, and the usage counts of the edges.
base::Result<BuiltStubs> BuildStubIndex(std::string_view stub_dir, std::string_view version);

}  // namespace phpq::stubs
