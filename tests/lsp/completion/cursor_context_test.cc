/*
 * Checks how the text before a cursor is split into the word being typed, the access operator in
 * front of it and the end of the receiver. Marked strings are scanned directly, without a parser
 * or a project, and the reported positions are checked against the offset of the mark.
 */
#include "lsp/completion/cursor_context.h"

#include <gtest/gtest.h>

#include <string>

#include "annotations.h"

namespace phpq::lsp::completion {
namespace {

TEST(ScanCursorContext, ReadsWordOperatorAndReceiver) {
  // Blanks before the operator are skipped, but a blank after it ends the scan, so "Foo :: bar"
  // has no operator. The nullsafe operator is read as "->" and its question mark stays with the
  // receiver. After a bracket the receiver is cut short: "foo()" leaves ")" and "$list[0]" leaves
  // "0]".
  const struct {
    const char* marked;
    const char* word;
    const char* op;
    const char* receiver;
  } cases[] = {
      {"<?php $us$c^", "$us", "", ""},
      {"<?php $$c^", "$", "", ""},
      {"<?php \\App\\Mod$c^", "\\App\\Mod", "", ""},
      {"<?php $this->na$c^", "na", "->", "$this"},
      {"<?php $this->$c^", "", "->", "$this"},
      {"<?php Foo :: bar$c^", "bar", "", ""},
      {"<?php Foo ::bar$c^", "bar", "::", "Foo"},
      {"<?php $obj::x$c^", "x", "::", "obj"},
      {"<?php $a?->b$c^", "b", "->", "$a?"},
      {"<?php foo()->b$c^", "b", "->", ")"},
      {"<?php $list[0]->b$c^", "b", "->", "0]"},
      {"<?php $a\n \t->b$c^", "b", "->", "$a"},
  };
  for (const auto& c : cases) {
    const test::Annotations a(c.marked);
    const int64_t at = a.point("c").offset;
    const CursorContext cx = ScanCursorContext(a.text(), at);
    EXPECT_EQ(cx.word, c.word) << c.marked;
    EXPECT_EQ(cx.op, c.op) << c.marked;
    EXPECT_EQ(cx.receiver, c.receiver) << c.marked;
    EXPECT_EQ(cx.word_start, at - static_cast<int64_t>(cx.word.size())) << c.marked;
    if (cx.op.empty()) {
      EXPECT_EQ(cx.operator_start, 0) << c.marked;
      EXPECT_EQ(cx.receiver_end, -1) << c.marked;
    } else {
      // Both operators are two bytes long and touch the word. The receiver's end is the index of
      // its last character, not one past it.
      EXPECT_EQ(cx.operator_start, cx.word_start - 2) << c.marked;
      EXPECT_EQ(a.text()[cx.receiver_end], cx.receiver.back()) << c.marked;
    }
  }
}

TEST(ScanCursorContext, OutOfRangeAndTextStart) {
  const CursorContext past = ScanCursorContext("abc", 9);
  EXPECT_EQ(past.word, "");
  // An offset outside the text is handed back unchanged and not clamped.
  EXPECT_EQ(past.word_start, 9);
  EXPECT_EQ(past.receiver_end, -1);
  EXPECT_EQ(ScanCursorContext("abc", -1).word_start, -1);
  // An operator at the very start has no receiver.
  const CursorContext bare = ScanCursorContext("->x", 3);
  EXPECT_EQ(bare.op, "->");
  EXPECT_EQ(bare.receiver_end, -1);
  EXPECT_EQ(bare.receiver, "");
  EXPECT_EQ(ScanCursorContext("", 0).word, "");
}

}  // namespace
}  // namespace phpq::lsp::completion
