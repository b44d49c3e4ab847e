/*
 * Checks what ComposerCursorContext reports for a cursor inside unfinished JSON. Each row marks
 * the cursor in the text; StripCursor turns that into plain text and an offset, and the four
 * result fields are compared.
 */
#include "composer/cursor_context.h"

#include <gtest/gtest.h>

#include <string>

namespace phpq::composer {
namespace {

// The text with its "<|>" marker removed and the marker's offset.
std::pair<std::string, long> StripCursor(std::string marked) {
  // The marker has to be present: without it find gives npos and erase throws.
  size_t at = marked.find("<|>");
  marked.erase(at, 3);
  return {marked, static_cast<long>(at)};
}

TEST(CursorContextTest, Kinds) {
  struct Case {
    const char* marked;
    int kind;
    const char* partial;
    const char* section;
    const char* key;
  };
  const Case cases[] = {
      {"<|>{", 0, "", "", ""},
      {R"("na<|>)", 0, "", "", ""},
      {R"({"na<|>)", 1, "na", "", ""},
      {R"({"name": "x", <|>)", 1, "", "", ""},
      {R"({"name": "ac<|>)", 2, "ac", "", "name"},
      {R"({"require": {"mono<|>)", 3, "mono", "require", ""},
      {R"({"require-dev": {"php": "*", "a<|>)", 4, "a", "require-dev", ""},
      {R"({"require": {"vendor/pkg": "^1<|>)", 5, "^1", "require", "vendor/pkg"},
      {R"({"require-dev": {"vendor/pkg": "~<|>)", 6, "~", "require-dev", "vendor/pkg"},
      {R"({"autoload": {"psr-4": {"App\\<|>)", 7, "App\\\\", "autoload", ""},
      {R"({"autoload-dev": {"psr-0": {"A\\": "sr<|>)", 8, "sr", "autoload-dev", "A\\"},
      {R"({"autoload": {"classmap": ["sr<|>)", 0, "sr", "autoload", ""},
      {R"({"autoload": {"ps<|>)", 0, "ps", "autoload", ""},
      {R"({"scripts": {"te<|>)", 9, "te", "scripts", ""},
      {R"({"scripts": {"test": ["php<|>)", 10, "php", "scripts", "test"},
      {R"({"extra": {<|>)", 0, "", "extra", ""},
      {R"({"require": {"a/b": "1"}, "req<|>)", 1, "req", "", ""},
      {R"({"require": {"a/b": "1"}}<|>)", 0, "", "", ""},
      {R"({"name": "a\"b<|>)", 2, "a\\\"b", "", "name"},
  };
  for (const Case& c : cases) {
    auto [text, offset] = StripCursor(c.marked);
    CursorContext got = ComposerCursorContext(text, offset);
    EXPECT_EQ(got.Kind, c.kind) << c.marked;
    EXPECT_EQ(got.Partial, c.partial) << c.marked;
    EXPECT_EQ(got.Section, c.section) << c.marked;
    EXPECT_EQ(got.Key, c.key) << c.marked;
  }
}

TEST(CursorContextTest, OffsetIsClamped) {
  const std::string text = R"({"require": {"mo)";
  // The text has 16 bytes, so 1000 acts as 16 and -5 as 0. Closing brackets with no opener give no
  // context either.
  EXPECT_EQ(ComposerCursorContext(text, 1000).Partial, "mo");
  EXPECT_EQ(ComposerCursorContext(text, -5).Kind, kCursorNone);
  EXPECT_EQ(ComposerCursorContext("]]}}", 4).Kind, kCursorNone);
}

}  // namespace
}  // namespace phpq::composer
