#pragma once

// The built-in stubs store: the index of a stub directory for one PHP
// version text, kept in memory for the life of the process and in the
// cache directory across processes.

#include <string_view>

#include "base/error.h"
#include "stubs/stub_build.h"

namespace phpq::stubs {

// Where LoadStubIndex found its answer.
enum class StubSource { kMemo, kDiskCache, kBuilt };

// The index and usage counts of `stub_dir` for `version`. Calls with the
// same cleaned directory and the same version text (byte for byte) share one
// answer; `source`, when given, says where it came from.
base::Result<BuiltStubs> LoadStubIndex(std::string_view stub_dir, std::string_view version,
                                       StubSource* source = nullptr);

// Empties the memo; the cache files stay.
void ResetStubMemo();

// Empties the memo and removes every stub cache file of the cache directory.
void ClearStubCaches();

}  // namespace phpq::stubs
