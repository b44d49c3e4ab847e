// In reuse mode a lexer that has seen a text once allocates nothing when it
// scans an equal text again: every token, list and line entry comes from
// storage kept across the reset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "lex_helpers.h"

namespace {
std::atomic<long> g_allocations{0};

// Out of line, so that GCC does not see free() on a pointer from this file's
// operator new and warn of a mismatch (it does in the ASan build).
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace phpq::lexer {
namespace {

long CountAllocations(Lexer& lx, const std::string& text) {
  long before = g_allocations.load();
  lx.Reset(text, 0, false, false, nullptr);
  size_t n = 0;
  while (lx.Lex()->ID != 0) ++n;
  EXPECT_GT(n, 0u);
  return g_allocations.load() - before;
}

TEST(SteadyStateTest, SecondEqualCycleAllocatesNothing) {
  std::string text = "<html><?php\n";
  for (int i = 0; i < 3000; ++i) {
    text += "/** doc */ # line\n// two\nfunction f" + std::to_string(i) +
            "(A&B $x, &...$r) { return \"a {$x->y} $z[1] ${w}\" . <<<EOT\n  $q text\n  EOT . "
            "'s' . `ls $d`; }\n";
  }
  text += "?></html><?= $x ?>";
  Lexer lx;
  EXPECT_GT(CountAllocations(lx, text), 0);  // the counter does count
  CountAllocations(lx, text);
  EXPECT_EQ(CountAllocations(lx, text), 0);
  // A smaller text after a larger one needs nothing new either.
  EXPECT_EQ(CountAllocations(lx, "<?php /* a */ $a = \"$b\";"), 0);
}

}  // namespace
}  // namespace phpq::lexer
