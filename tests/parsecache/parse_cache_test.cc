/*
 * Checks the rules of ParseCache from one thread, mostly over the fake parser: when it parses,
 * which parser it picks, and what drops or keeps an entry. A result carries its text and the kind
 * of parser that made it, and the call counter shows whether an answer came from the cache.
 * Comparing two results compares pointers, so equality means the same stored parse. The last test
 * runs the real parser to check text and positions.
 */
#include "parsecache/parse_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fake_parse.h"

namespace phpq::parsecache {
namespace {

using testing::FakeParser;
using testing::WriteFile;

class ParseCacheTest : public testing::CacheFixture {
 protected:
  ParseCacheTest() : CacheFixture("cache") {}
};

TEST_F(ParseCacheTest, MissingFileFailsButEditorTextAlwaysParses) {
  std::string path = (dir_ / "none.php").string();
  auto r = cache_.GetParse(path, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().NotFound());
  EXPECT_NE(r.error().Message.find(path), std::string::npos);
  // A failed read leaves no entry behind.
  EXPECT_EQ(cache_.Len(), 0u);

  // Editor text needs no file: the same path that was just not found now parses, and GetParse
  // returns that stored result.
  ParsedFilePtr p = cache_.SetTextAndParse(path, 0, "<?php 1;");
  EXPECT_EQ(FakeParser::TextOf(p), "<?php 1;");
  EXPECT_EQ(*cache_.GetParse(path, 0), p);
}

TEST_F(ParseCacheTest, ReadFailureHasItsOwnMessage) {
  // These pass the status query but are no files to read; a FIFO must not
  // block the reader.
  std::string fifo = (dir_ / "fifo.php").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir_.string(), fifo}) {
    SCOPED_TRACE(path);
    auto r = cache_.GetParse(path, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().Message.find("reading file " + path), std::string::npos);
    // The path exists, so the error must not look like that of a missing file.
    EXPECT_FALSE(r.error().NotFound());
  }
  EXPECT_EQ(cache_.Len(), 0u);
  // The read fails before any parser is called.
  EXPECT_EQ(fake_.calls, 0);
}

TEST_F(ParseCacheTest, EditorTextParsesOncePerText) {
  cache_.SetText("/m.php", 80, "a");
  EXPECT_EQ(fake_.calls, 0);
  EXPECT_EQ(cache_.Peek("/m.php", 80), std::nullopt);  // Peek never parses

  ParsedFilePtr a = *cache_.GetParse("/m.php", 80);
  EXPECT_EQ(FakeParser::TextOf(a), "a");
  EXPECT_EQ(*cache_.Peek("/m.php", 80), a);
  // Setting equal text again must keep the entry with its parse, or the count below would be 2.
  cache_.SetText("/m.php", 80, "a");  // unchanged buffer: no parse
  EXPECT_EQ(*cache_.GetParse("/m.php", 80), a);
  EXPECT_EQ(fake_.calls, 1);

  cache_.SetText("/m.php", 80, "b");
  ParsedFilePtr b = *cache_.GetParse("/m.php", 80);
  EXPECT_EQ(FakeParser::TextOf(b), "b");
  EXPECT_EQ(fake_.calls, 2);
  // The earlier result stays valid for its holder.
  EXPECT_EQ(FakeParser::TextOf(a), "a");

  // Another language level is another entry.
  EXPECT_EQ(cache_.Peek("/m.php", 74), std::nullopt);
}

TEST_F(ParseCacheTest, TouchedFileIsNotParsedAgain) {
  std::string path = File("t.php", "<?php echo 1;");
  ParsedFilePtr first = *cache_.GetParse(path, 0);
  EXPECT_EQ(*cache_.GetParse(path, 0), first);

  // The time is moved by hand because two quick writes could otherwise end up with the same file
  // time.
  auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
  std::filesystem::last_write_time(path, later);
  EXPECT_EQ(*cache_.GetParse(path, 0), first);
  EXPECT_EQ(fake_.calls, 1);

  // Both texts are 13 bytes long, so the size does not give the change away. The write itself
  // stamps the present time, which is why the next line moves it past the last one seen.
  WriteFile(path, "<?php echo 2;");
  std::filesystem::last_write_time(path, later + std::chrono::seconds(5));
  ParsedFilePtr second = *cache_.GetParse(path, 0);
  EXPECT_EQ(FakeParser::TextOf(second), "<?php echo 2;");
  EXPECT_EQ(fake_.calls, 2);
  EXPECT_EQ(*cache_.CachedDiskText(path, 0), "<?php echo 2;");
  // Disk text is held for each language level, and level 81 was never asked for.
  EXPECT_EQ(*cache_.CachedDiskText(path, 81), "");
}

TEST_F(ParseCacheTest, BufferWithDiskContentTakesOverTheDiskParse) {
  std::string path = File("s.php", "<?php same;");
  ParsedFilePtr disk = *cache_.GetParse(path, 0);
  cache_.SetText(path, 0, "<?php same;");
  // Peek never parses, so getting the disk result here shows that SetText kept it for the equal
  // buffer.
  EXPECT_EQ(*cache_.Peek(path, 0), disk);
  cache_.SetText(path, 0, "<?php other;");
  EXPECT_EQ(FakeParser::TextOf(*cache_.GetParse(path, 0)), "<?php other;");
  // One parse was for the disk text and one for the other buffer; the equal buffer in between cost
  // none.
  EXPECT_EQ(fake_.calls, 2);
}

TEST_F(ParseCacheTest, OpenFilesGetFreshParsesOthersPooled) {
  std::string path = File("o.php", "x");
  EXPECT_EQ(FakeParser::KindOf(*cache_.GetParse(path, 0)), "pooled");
  cache_.MarkOpen(path);
  cache_.SetText(path, 0, "y");
  EXPECT_EQ(FakeParser::KindOf(*cache_.GetParse(path, 0)), "fresh");

  // A caller's parser parses disk files whatever the open state, but not
  // editor text.
  int own = 0;
  // The wrapper below counts only the calls made through the caller's parser, while fake_ counts
  // all parses.
  ParseFn own_parse = fake_.Make("own");
  ParseFn mine = [&](std::shared_ptr<const std::string> text, int version, bool sot) {
    ++own;
    return own_parse(std::move(text), version, sot);
  };
  // Drops the editor text so that the next call reads the disk; the path itself still counts as
  // open.
  cache_.Invalidate(path);
  EXPECT_EQ(FakeParser::KindOf(*cache_.GetParseUsing(path, 0, mine)), "own");
  EXPECT_EQ(own, 1);
  cache_.SetText(path, 0, "z");
  // The file is open and has editor text, so the cache uses its own fresh parser and passes over
  // the caller's.
  EXPECT_EQ(FakeParser::KindOf(*cache_.GetParseUsing(path, 0, mine)), "fresh");
  EXPECT_EQ(own, 1);
}

TEST_F(ParseCacheTest, OpenCountsNeedOneCloseForEachOpen) {
  cache_.MarkClosed("/never.php");
  EXPECT_FALSE(cache_.IsOpen("/never.php"));
  cache_.MarkOpen("/a.php");
  cache_.MarkOpen("/a.php");
  // Two opens less one close leave one, so the file is still open.
  cache_.MarkClosed("/a.php");
  EXPECT_TRUE(cache_.IsOpen("/a.php"));
  cache_.MarkClosed("/a.php");
  EXPECT_FALSE(cache_.IsOpen("/a.php"));
  // A count that went back to zero starts again with the next open.
  cache_.MarkOpen("/a.php");
  EXPECT_TRUE(cache_.IsOpen("/a.php"));
}

TEST_F(ParseCacheTest, ShortOpenTagChangeEmptiesTheCache) {
  cache_.SetText("/a.php", 0, "a");
  // The setting is off from the start, so this changes nothing and the entry stays.
  cache_.SetShortOpenTag(false);
  EXPECT_EQ(cache_.Len(), 1u);
  cache_.SetShortOpenTag(true);
  EXPECT_EQ(cache_.Len(), 0u);
  cache_.SetText("/a.php", 0, "a");
  // The suffix shows that the new setting reached the parser.
  EXPECT_EQ(FakeParser::KindOf(*cache_.GetParse("/a.php", 0)), "pooled+short");
}

TEST_F(ParseCacheTest, InvalidateDropsEveryLevelOfOnePath) {
  std::string path = File("i.php", "i");
  std::string other = File("j.php", "j");
  ASSERT_TRUE(cache_.GetParse(path, 74));
  ASSERT_TRUE(cache_.GetParse(path, 84));
  ASSERT_TRUE(cache_.GetParse(other, 84));
  cache_.SetText(path, 80, "e");
  cache_.Invalidate(path);
  // Three entries belonged to the path, at levels 74 and 84 from disk and at 80 from the editor;
  // only the other file's entry is left.
  EXPECT_EQ(cache_.Len(), 1u);
  EXPECT_EQ(*cache_.CachedDiskText(path, 74), "");
  EXPECT_EQ(*cache_.CachedDiskText(other, 84), "j");
  EXPECT_NE(cache_.Peek(other, 84), std::nullopt);
}

TEST_F(ParseCacheTest, EvictionSparesOpenFiles) {
  // Editor text of a path that is not on disk: GetParse tells whether the
  // entry is still there.
  auto present = [&](int i) { return cache_.GetParse("/k" + std::to_string(i), 0).has_value(); };
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    cache_.Clear();
    if (open) cache_.MarkOpen("/k0");
    // The loop includes 1024 and so sets 1025 keys, one more than the table holds, which forces
    // exactly one out.
    for (int i = 0; i <= 1024; ++i) cache_.SetText("/k" + std::to_string(i), 0, "t");
    EXPECT_EQ(cache_.Len(), 1024u);
    // The least recently used key goes when its file is closed; an open one
    // goes back to the front and the next oldest goes instead.
    EXPECT_EQ(present(0), open);
    // With k0 closed, k0 is the one pushed out and k1 stays. With k0 open, k0 is spared and k1
    // goes in its place.
    EXPECT_EQ(present(1), !open);
    EXPECT_TRUE(present(1024));
    if (open) cache_.MarkClosed("/k0");
  }
}

TEST_F(ParseCacheTest, PruneClosedKeepsOpenFilesOnly) {
  std::string open = File("p.php", "p");
  std::string closed = File("q.php", "q");
  cache_.MarkOpen(open);
  ASSERT_TRUE(cache_.GetParse(open, 0));
  ASSERT_TRUE(cache_.GetParse(closed, 0));
  cache_.SetText("/buf.php", 0, "b");
  // The count covers the closed disk file and the buffer, whose path was never marked open.
  EXPECT_EQ(cache_.PruneClosed(), 2);
  EXPECT_EQ(cache_.Len(), 1u);
  EXPECT_EQ(*cache_.CachedDiskText(open, 0), "p");
  EXPECT_EQ(*cache_.CachedDiskText(closed, 0), "");
}

// A pass's parse of a closed disk file keeps neither tree nor bytes, but uses
// a stored parse of the same file time; open files and editor text go the
// storing way.
TEST_F(ParseCacheTest, UnstoredParsesKeepNothingOfClosedFiles) {
  ParseFn own = fake_.Make("own");
  std::string closed = File("u.php", "<?php u;");
  ParsedFilePtr first = *cache_.ParseUnstored(closed, 0, own);
  EXPECT_EQ(FakeParser::KindOf(first), "own");
  EXPECT_EQ(FakeParser::TextOf(first), "<?php u;");
  EXPECT_EQ(cache_.Len(), 0u);
  EXPECT_EQ(*cache_.CachedDiskText(closed, 0), "");
  // The first result is still held, so a new parse cannot reuse its address and the pointers must
  // differ.
  EXPECT_NE(*cache_.ParseUnstored(closed, 0, own), first);
  EXPECT_EQ(fake_.calls, 2);

  ParsedFilePtr stored = *cache_.GetParse(closed, 0);
  // The stored parse matches the file time, so it is used and the caller's parser does not run:
  // the three calls are two unstored parses and one stored.
  EXPECT_EQ(*cache_.ParseUnstored(closed, 0, own), stored);
  EXPECT_EQ(fake_.calls, 3);

  std::string open = File("v.php", "<?php v;");
  cache_.MarkOpen(open);
  ParsedFilePtr kept = *cache_.ParseUnstored(open, 0, own);
  EXPECT_EQ(FakeParser::KindOf(kept), "own");
  // For an open file the caller's parser runs too, but its result is stored, so Peek finds it.
  EXPECT_EQ(*cache_.Peek(open, 0), kept);
  cache_.SetText(open, 0, "<?php edited;");
  EXPECT_EQ(FakeParser::TextOf(*cache_.ParseUnstored(open, 0, own)), "<?php edited;");

  auto missing = cache_.ParseUnstored((dir_ / "none.php").string(), 0, own);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().NotFound());
}

// An exception from the parser comes back as an error, and the entry must not stay marked as being
// parsed, or Peek would wait for ever. The path is not on disk, so the last parse succeeds only if
// the editor text outlived the failure.
TEST_F(ParseCacheTest, ThrowingParseLeavesNoStuckEntry) {
  bool fail = true;
  fake_.hook = [&](const std::string&) {
    if (fail) throw std::runtime_error("boom");
  };
  cache_.SetText("/x.php", 0, "x");
  auto r = cache_.GetParse("/x.php", 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message.find("boom"), std::string::npos);
  EXPECT_EQ(cache_.Peek("/x.php", 0), std::nullopt);
  fail = false;
  EXPECT_EQ(FakeParser::TextOf(*cache_.GetParse("/x.php", 0)), "x");
}

// The real parses: what the cache hands out is a whole parsed file, text and
// line table included, for disk files and editor text alike.
TEST(ParseCacheRealParse, CachedFilesGiveBackTheirTextAndPositions) {
  auto dir = testing::TempDir("real");
  std::string disk = (dir / "disk.php").string();
  const std::string text = "<?php\r\n$a = 1;\r\n$é = 'x';\n";
  WriteFile(disk, text);
  ParseCache cache;
  auto from_disk = cache.GetParse(disk, 0);
  ASSERT_TRUE(from_disk.has_value());
  ParsedFilePtr from_editor = cache.SetTextAndParse("/editor.php", 0, text);
  for (const ParsedFilePtr& file : {*from_disk, from_editor}) {
    ASSERT_NE(file->text, nullptr);
    EXPECT_EQ(*file->text, text);
    EXPECT_TRUE(file->errors.empty());
    base::LineColumn at = file->Locate(static_cast<int32_t>(text.find("'x'")));
    EXPECT_EQ(at.line, 3);
    EXPECT_EQ(at.column, 6);
    EXPECT_EQ(at.utf16_column, 5);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::parsecache
