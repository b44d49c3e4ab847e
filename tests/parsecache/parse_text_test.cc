#include "parsecache/parse_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ast/nodes.h"
#include "base/line_table.h"

namespace phpq::parsecache {
namespace {

// Line 2 holds multi-byte text after a CRLF; "$b" stands after "ä€😀".
const std::string kCrlfText = "<?php\r\n$s = 'ä€😀'; $b = 1;\r\n";

TEST(ParseTextTest, KeepsItsTextAndMapsOffsetsToLinesAndColumns) {
  for (ParseMode mode : {ParseMode::kFresh, ParseMode::kPooled}) {
    auto text = std::make_shared<const std::string>(kCrlfText);
    ParsedFilePtr file = ParseText(text, ParseOptions{.mode = mode});
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->text, text);  // the very text, not a copy
    EXPECT_EQ(file->root->node_type, ast::NodeType::Root);
    EXPECT_TRUE(file->errors.empty());
    // The lexer's own table, equal to a plain walk over the bytes.
    EXPECT_EQ(file->lines.Data, base::LineTableOf(kCrlfText).Data);
    const int32_t b = static_cast<int32_t>(kCrlfText.find("$b"));
    // "$s = '" is 6 bytes, "ä€😀" 9 bytes and 4 UTF-16 units, "'; " 3.
    EXPECT_EQ(file->Locate(b), (base::LineColumn{2, 18, 13}));
    EXPECT_EQ(file->lines.OffsetAt(*file->text, 2, 13), b);
    EXPECT_EQ(file->Locate(static_cast<int32_t>(kCrlfText.size())), (base::LineColumn{3, 0, 0}));
  }
}

TEST(ParseTextTest, NullTextReadsAsEmptyAndErrorsComeWithTheFile) {
  ParsedFilePtr empty = ParseText(std::shared_ptr<const std::string>());
  ASSERT_NE(empty->text, nullptr);
  EXPECT_TRUE(empty->text->empty());
  EXPECT_NE(empty->root, nullptr);
  ParsedFilePtr bad = ParseText(std::string("<?php\nfunction ("), ParseOptions{.version = 80});
  ASSERT_FALSE(bad->errors.empty());
  ASSERT_TRUE(bad->errors[0].Position.has_value());
  EXPECT_EQ(bad->errors[0].Position->StartLine, 2);
}

}  // namespace
}  // namespace phpq::parsecache
