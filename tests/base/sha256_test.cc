/*
 * Hashes the same inputs on four threads at once and compares the hex digests with known ones. The
 * threads share the read-only cases and each appends to its own result vector, so no lock is
 * needed; comparison waits until they are joined.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace phpq::base {
namespace {

// FIPS 180-2's examples; the first call of each thread fetches the digest.
TEST(Sha256Test, KnownDigestsOnSeveralThreadsAtOnce) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Sized before the threads start: each keeps a reference to its element, which growing the outer
  // vector would invalidate.
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (auto& out : got) {
    threads.emplace_back([&cases, &out] {
      for (const Case& c : cases) out.push_back(Sha256Hex(Sha256Of(c.bytes)));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& out : got) {
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(out[i], cases[i].digest) << i;
  }
}

}  // namespace
}  // namespace phpq::base
