#pragma once

// Parsing a fragment and printing one of its expressions through the PHP
// expression printer, for the expression tests.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>

#include "ast/node.h"
#include "ast/nodes.h"
#include "ast/walk.h"
#include "format/formatconfig/format_options.h"
#include "format/php/expr_printer.h"
#include "format/php/format_state.h"
#include "parse_for_test.h"

namespace phpq::format::php::test {

inline FormatOptions DefaultOptions() {
  FormatOptions o;
  NormalizeFormatOptions(o);
  return o;
}

// The expression of the first expression statement found walking the tree
// in source order; null when there is none.
inline const ast::Node* FirstExpression(const ast::Node* n) {
  if (n == nullptr) return nullptr;
  if (const auto* s = ast::As<ast::StmtExpression>(n)) return s->Expr;
  const ast::Node* found = nullptr;
  ast::ForEachChild(const_cast<ast::Node*>(n), [&](ast::Node* c) {
    if (found == nullptr) found = FirstExpression(c);
  });
  return found;
}

// The first node of type T under n (n included), in source order.
template <class T>
const T* FindFirst(const ast::Node* n) {
  if (n == nullptr) return nullptr;
  if (const T* t = ast::As<T>(n)) return t;
  const T* found = nullptr;
  ast::ForEachChild(const_cast<ast::Node*>(n), [&](ast::Node* c) {
    if (found == nullptr) found = FindFirst<T>(c);
  });
  return found;
}

// Parses "<?php " + code and prints what `pick` chooses from the tree (the
// first expression statement's expression by default) at `indent`.
inline std::string PrintPicked(
    std::string_view code, const FormatOptions& options, std::string_view indent,
    const std::function<const ast::Node*(const ast::Node*)>& pick = FirstExpression) {
  const std::string text = std::string("<?php ") + std::string(code);
  auto parsed = phpq::test::ParseForTest(text);
  EXPECT_EQ(phpq::test::ErrorText(*parsed), "") << code;
  const std::string& source = *parsed->text;
  FormatState state(source, "    ", options);
  PrintExprIndented(state, source, pick(parsed->root), indent);
  return state.CodeBuffer->String();
}

// Deep and long input runs on a thread with the stack analysis threads get
// (more under AddressSanitizer, whose frames are larger).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kLargeStack = size_t{256} << 20;
#else
inline constexpr size_t kLargeStack = size_t{64} << 20;
#endif

inline void RunOnLargeStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kLargeStack), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace phpq::format::php::test
