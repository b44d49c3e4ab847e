/*
 * Checks the state that a formatting call works in: PHP code is written to one buffer, the text
 * around it to another, and a list of regions tells which bytes of the code belong at which offset
 * of the host text. Splicing joins the two buffers by that list. The buffers and the span list are
 * borrowed from pools shared by the whole process, so the pool tests compare counts with an
 * earlier snapshot and put back by hand what they take out. The island tests depend on order: a
 * region is added with its base level, code is written, the level changes, and only then is the
 * island closed.
 */
#include "format/php/format_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/formatconfig/format_options.h"
#include "format/textbuf/pools.h"
#include "parse_for_test.h"

namespace phpq::format::php {
namespace {

// Each test keeps the result in a local declared before the state, because the state holds a
// pointer to the options and not a copy, so they have to outlive it.
FormatOptions Options() {
  FormatOptions o;
  NormalizeFormatOptions(o);
  return o;
}

TEST(FormatStateTest, NewStateTakesPooledBuffersAndStartsEmpty) {
  const FormatOptions options = Options();
  FormatState state = NewFormatState("<?php\n", "    ", options);
  ASSERT_NE(state.CodeBuffer, nullptr);
  ASSERT_NE(state.HostBuffer, nullptr);
  ASSERT_NE(state.LanguageSpans, nullptr);
  // Regions hold offsets into each buffer separately, which would mean nothing if code and host
  // text shared one.
  EXPECT_NE(state.CodeBuffer, state.HostBuffer);
  EXPECT_EQ(state.CodeBuffer->Len(), 0u);
  // A lower bound and not an exact size, because a buffer that comes from the pool keeps the
  // capacity it grew to in earlier use.
  EXPECT_GE(state.CodeBuffer->Capacity(), 4096u);
  EXPECT_GE(state.LanguageSpans->regions.capacity(), 128u);
  EXPECT_EQ(state.IndentUnit, "    ");
  EXPECT_EQ(state.IndentLevel, 0);
  EXPECT_FALSE(state.InPhp);
  EXPECT_EQ(state.Options, &options);
  EXPECT_EQ(state.Settings, nullptr);
  EXPECT_EQ(state.Source, "<?php\n");
  EXPECT_TRUE(state.Regions.empty());
}

// Counts what is idle in the core's two pools.
struct Idle {
  // The initializers run when an object is made, so declaring an Idle takes a snapshot that later
  // pool traffic does not change.
  size_t buffers = FormatterCoreBufferPool().IdleCount();
  size_t spans = FormatterSpanListPool().IdleCount();
};

// What a formatting call does when its text does not parse: it returns
// early, and the state's buffers go back on that way out too.
std::string FormatOrKeep(const std::string& text, const FormatOptions& options, Idle* during) {
  FormatState state = NewFormatState(text, "\t", options);
  state.CodeBuffer->Write("<?php ");
  state.HostBuffer->Write("<p>");
  *during = Idle();
  auto parsed = test::ParseForTest(state.Source);
  if (!parsed->errors.empty()) return text;
  return SpliceRegions(state);
}

TEST(FormatStateTest, SyntaxErrorReturnsBuffersAndSpansToThePools) {
  const FormatOptions options = Options();
  { FormatState warm = NewFormatState("", "\t", options); }  // the pools hold some now
  // Taken after the warming state is gone, when at least two buffers and one list are idle. From
  // empty pools the call would have to make new ones, and the counts afterwards would be higher
  // than before.
  const Idle before;
  Idle during;
  EXPECT_EQ(FormatOrKeep("<?php if (", options, &during), "<?php if (");
  // One live state holds two buffers and one span list. The check adds to the smaller side because
  // the counts are unsigned and a subtraction could wrap.
  EXPECT_EQ(during.buffers + 2, before.buffers);
  EXPECT_EQ(during.spans + 1, before.spans);
  const Idle after;
  EXPECT_EQ(after.buffers, before.buffers);
  EXPECT_EQ(after.spans, before.spans);
  // What came back is empty, its capacity kept.
  auto buffer = FormatterCoreBufferPool().Get();
  EXPECT_EQ(buffer->Len(), 0u);
  EXPECT_GE(buffer->Capacity(), 4096u);
  FormatterCoreBufferPool().Put(std::move(buffer));
}

TEST(FormatStateTest, ReleaseReturnsTheReplacementSpanList) {
  const FormatOptions options = Options();
  auto longer = std::make_unique<FormatRegionList>();
  longer->regions.push_back({"script", 0, 4});
  // The address is kept because the pointer itself is moved into the state below, and the checks
  // are about which list object ends up where.
  FormatRegionList* replacement = longer.get();
  std::unique_ptr<FormatRegionList> taken;
  {
    FormatState state = NewFormatState("", "\t", options);
    FormatRegionList* original = state.LanguageSpans;
    // Ownership changes hands both ways: the state takes the new list, and the caller becomes the
    // owner of the old one. Release then gives back the list held at that time, not the one the
    // state began with.
    taken = state.ReplaceLanguageSpans(std::move(longer));
    EXPECT_EQ(taken.get(), original);
    EXPECT_EQ(state.LanguageSpans, replacement);
    state.Release();
    EXPECT_EQ(state.LanguageSpans, nullptr);
    state.Release();  // twice is harmless
  }
  // The replacement is the list most recently returned, emptied.
  auto next = FormatterSpanListPool().Get();
  EXPECT_EQ(next.get(), replacement);
  EXPECT_TRUE(next->regions.empty());
  FormatterSpanListPool().Put(std::move(next));
  FormatterSpanListPool().Put(std::move(taken));
}

TEST(FormatStateTest, ClosingTheLastIslandSetsItsEndAndDeltas) {
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "\t", options);
  state.IndentLevel = 3;
  CodeRegion open = NewOpenedIslandRegion();
  EXPECT_EQ(open.Language, "php");
  // An end of -1 marks an island as still open. Closing replaces it with the length of the code
  // written so far.
  EXPECT_EQ(open.CodeEnd, -1);
  EXPECT_TRUE(open.Opened);
  open.BaseLevel = 3;
  state.Regions.push_back(open);
  state.CodeBuffer->Write("<?php } ?>");
  state.IndentLevel = 1;
  // The end is 10, the length of the code written. The net delta is the current level less the
  // base level, 1 - 3 = -2, and as it is negative the pre delta takes the same value.
  state.CloseLastIsland();
  EXPECT_EQ(state.Regions.back().CodeEnd, 10);
  EXPECT_EQ(state.Regions.back().NetDelta, -2);
  EXPECT_EQ(state.Regions.back().PreDelta, -2);
  // Closed once, it stays as it is.
  state.CodeBuffer->Write("x");
  state.CloseLastIsland();
  EXPECT_EQ(state.Regions.back().CodeEnd, 10);

  // An island that raises the level keeps a zero PreDelta.
  CodeRegion gap = NewGapIslandRegion();
  EXPECT_FALSE(gap.Opened);
  gap.CodeStart = 11;
  gap.BaseLevel = 1;
  state.Regions.push_back(gap);
  state.IndentLevel = 2;
  state.CloseLastIsland();
  EXPECT_EQ(state.Regions.back().NetDelta, 1);
  EXPECT_EQ(state.Regions.back().PreDelta, 0);

  // At the end of the document only the end is set.
  CodeRegion last = NewGapIslandRegion();
  last.CodeStart = 11;
  state.Regions.push_back(last);
  state.CodeBuffer->Write("yz");
  // Two more bytes after 11 give an end of 13. The net delta stays 0 although the level is 2 by
  // now.
  state.EndOpenIsland();
  EXPECT_EQ(state.Regions.back().CodeEnd, 13);
  EXPECT_EQ(state.Regions.back().NetDelta, 0);
  // The end is 0 and not -1, so the island counts as closed from the start, and its maker fills in
  // the real end.
  EXPECT_EQ(NewClosedIslandRegion().CodeEnd, 0);
}

TEST(FormatStateTest, IndentationRepeatsTheUnit) {
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "  ", options);
  EXPECT_EQ(state.Indentation(), "");
  // A level below zero gives no indentation, just as level 0 does.
  state.IndentLevel = -1;
  EXPECT_EQ(state.Indentation(), "");
  state.IndentLevel = 3;
  EXPECT_EQ(state.Indentation(), "      ");
  state.WriteIndentation();
  EXPECT_EQ(state.CodeBuffer->Bytes(), "      ");
}

TEST(FormatStateTest, ScratchBufferStandsInForTheCodeStream) {
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "\t", options);
  TextBuffer* code = state.CodeBuffer;
  code->Write("a");
  // Declared outside the block because the scratch text has to be fetched before the scratch
  // object ends. From then on the state points to its own code stream again, which has seen none
  // of the scratch writes.
  std::string rendered;
  {
    ScratchCodeBuffer scratch(state);
    EXPECT_NE(state.CodeBuffer, code);
    state.CodeBuffer->Write("[1, 2]");
    rendered = scratch.Text();
  }
  EXPECT_EQ(rendered, "[1, 2]");
  EXPECT_EQ(state.CodeBuffer, code);
  EXPECT_EQ(code->Bytes(), "a");
}

// The code range runs from the start up to but not including the end, and an end of -1 means up to
// the end of the code.
CodeRegion Region(int64_t code_start, int64_t code_end, int64_t host_offset) {
  CodeRegion r;
  r.CodeStart = code_start;
  r.CodeEnd = code_end;
  r.HostOffset = host_offset;
  return r;
}

TEST(FormatStateTest, SpliceTable) {
  // With no regions the result is the host text, or the code if the host text is empty. A region
  // whose range does not fit in the code is left out whole and not cut short: an end of 9 in five
  // bytes of code leaves just "<a>".
  struct Case {
    const char* name;
    std::string host;
    std::string code;
    std::vector<CodeRegion> regions;
    std::string want;
  };
  // In the row with three regions the code splits at 10 and 18, and the pieces go in after "<a>"
  // (3), after "</a>" (7) and at the end of the host text (10). The last piece is open and takes
  // the rest.
  const std::vector<Case> cases = {
      {"no regions, host", "<p>x</p>", "<?php", {}, "<p>x</p>"},
      {"no regions, empty host", "", "<?php echo 1;", {}, "<?php echo 1;"},
      {"three regions, the last open",
       "<a></a><b>",
       "<?php A ?><?= B ?><?php C",
       {Region(0, 10, 3), Region(10, 18, 7), Region(18, -1, 10)},
       "<a><?php A ?></a><?= B ?><b><?php C"},
      {"a host offset beyond the host",
       "<a>",
       "<?php A ?><?php B ?>",
       {Region(0, 10, 1), Region(10, 20, 9)},
       "<<?php A ?><?php B ?>"},
      {"a code start beyond the code",
       "<a></a>",
       "<?php A ?>",
       {Region(0, 10, 3), Region(40, -1, 5)},
       "<a><?php A ?></a>"},
      {"a code end beyond the code", "<a>", "<?php", {Region(0, 9, 0)}, "<a>"},
      {"a negative host offset and code start",
       "<a>",
       "<?php",
       {Region(-3, 5, -2), Region(0, 5, 1)},
       "<<?phpa>"},
      {"regions at the host's start and end",
       "x",
       "<?php",
       {Region(0, 5, 0), Region(0, 5, 1)},
       "<?phpx<?php"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpliceRegions(c.host, c.code, c.regions), c.want) << c.name;
  }
}

TEST(FormatStateTest, SpliceOfAStateJoinsItsBuffers) {
  const FormatOptions options = Options();
  FormatState state = NewFormatState("", "\t", options);
  state.HostBuffer->Write("<div></div>");
  state.CodeBuffer->Write("<?= $x ?>");
  CodeRegion r = NewClosedIslandRegion();
  r.CodeEnd = 9;
  // Offset 5 is the place between "<div>" and "</div>", and the end of 9 above is the full length
  // of the code.
  r.HostOffset = 5;
  state.Regions.push_back(r);
  EXPECT_EQ(SpliceRegions(state), "<div><?= $x ?></div>");
}

TEST(FormatStateTest, ClampOffset) {
  EXPECT_EQ(ClampOffset(-5, 3), 0);
  EXPECT_EQ(ClampOffset(2, 3), 2);
  // The limit itself is a valid result: as an offset it is the place after the last byte.
  EXPECT_EQ(ClampOffset(9, 3), 3);
}

}  // namespace
}  // namespace phpq::format::php
