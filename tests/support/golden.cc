/*
 * Compares a test's output byte for byte with a stored file, or writes that file when the
 * environment variable is exactly "1".
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace phpq::test {

bool UpdatingGolden() {
  const char* update = std::getenv("PHPQ_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

void ExpectGolden(const std::string& path, const std::string& got) {
  if (UpdatingGolden()) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // ASSERT_TRUE returns from this function alone, so the calling test goes on.
  ASSERT_TRUE(in) << path << " missing; run with PHPQ_UPDATE_GOLDEN=1";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << "golden file " << path;
}

}  // namespace phpq::test
