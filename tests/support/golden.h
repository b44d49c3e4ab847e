#pragma once

// Golden files of the C++ tests. PHPQ_UPDATE_GOLDEN=1 in the environment
// rewrites them instead of comparing, as it does for the dump tests
// (tests/scripts/dump_golden.cmake); review the diff.

#include <string>

namespace phpq::test {

// Whether this run rewrites golden files.
bool UpdatingGolden();

// Fails the test when `got` differs from the file at `path` (or the file is
// missing); rewrites the file instead when UpdatingGolden().
void ExpectGolden(const std::string& path, const std::string& got);

}  // namespace phpq::test
