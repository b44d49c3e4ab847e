// The element option sets and their caches in the settings record.
#include "format/html/element_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/formatconfig/format_blocks.h"

namespace phpq::format::html {
namespace {

// Sorting makes the comparisons independent of the order in which the set visits its names.
std::vector<std::string> Sorted(const NameSet& set) {
  std::vector<std::string> names;
  set.ForEach([&](const std::string& n, const auto&) { names.push_back(n); });
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

TEST(ElementSets, NoOptions) {
  FormatSettingsLease s = AcquireFormatOptions();
  EXPECT_EQ(Sorted(RawContentTags(*s)), (Names{"pre", "script", "style", "textarea"}));
  // "pre" is raw content by a built-in rule, but this check asks about the names from the options,
  // and there are none yet.
  EXPECT_FALSE(IsUnformattedTag(*s, "pre"));
  EXPECT_FALSE(IsUnformattedTag(*s, ""));
  EXPECT_EQ(Sorted(NonIndentingTags(*s)), Names{"html"});
  EXPECT_FALSE(IsExtraLinerTag(*s, "head", false));
  EXPECT_EQ(UnformattedContentDelimiter(*s), "");
}

TEST(ElementSets, MissingSetsHoldNothing) {
  // The set pointers are null in such a record. The queries must treat that as an empty set and
  // still supply the built-in names.
  FormatSettings s;  // not from the pool: no sets at all
  EXPECT_FALSE(IsUnformattedTag(s, "code"));
  EXPECT_FALSE(IsExtraLinerTag(s, "head", false));
  EXPECT_EQ(Sorted(RawContentTags(s)), (Names{"pre", "script", "style", "textarea"}));
  EXPECT_EQ(Sorted(NonIndentingTags(s)), Names{"html"});
  // The two queries above took these cache sets from the pool. With no lease to return them, the
  // test hands them back itself.
  FormatSettingsSetPool().Put(std::move(s.UnformattedTagCache));
  FormatSettingsSetPool().Put(std::move(s.NonIndentingTagCache));
}

TEST(ElementSets, FromOptions) {
  FormatSettingsLease s = AcquireFormatOptions();
  HtmlFormatOptions h;
  h.unformatted = {"Code", " "};
  h.contentUnformatted = {" Xmp "};
  // A leading slash asks for the extra line at the end tag, so "/html" answers for the closing
  // form and "head" for the opening one.
  h.extraLiners = {"head", "body", "/html"};
  h.nonIndentingTags = {"Body"};
  ApplyHtmlFormatOptions(*s, h);
  EXPECT_TRUE(IsUnformattedTag(*s, "code"));
  EXPECT_TRUE(IsUnformattedTag(*s, " code "));
  EXPECT_TRUE(IsUnformattedTag(*s, "xmp"));
  EXPECT_FALSE(IsUnformattedTag(*s, "CODE"));  // callers pass lower case
  // Both option lists join the four built-in names, and the blank entry adds nothing.
  EXPECT_EQ(Sorted(RawContentTags(*s)),
            (Names{"code", "pre", "script", "style", "textarea", "xmp"}));
  EXPECT_EQ(Sorted(NonIndentingTags(*s)), (Names{"body", "html"}));
  EXPECT_TRUE(IsExtraLinerTag(*s, "head", false));
  // This check trims and folds case itself, unlike IsUnformattedTag, which just trims.
  EXPECT_TRUE(IsExtraLinerTag(*s, " BODY ", false));
  EXPECT_TRUE(IsExtraLinerTag(*s, "html", true));
  EXPECT_FALSE(IsExtraLinerTag(*s, "html", false));
  EXPECT_FALSE(IsExtraLinerTag(*s, "body", true));
  EXPECT_FALSE(IsExtraLinerTag(*s, "  ", false));
}

TEST(ElementSets, IndentInnerHtml) {
  FormatSettingsLease s = AcquireFormatOptions();
  // Must be set before the first query, because the set is kept once it has been built.
  s->HtmlIndentInnerHtml = true;
  EXPECT_TRUE(Sorted(NonIndentingTags(*s)).empty());
}

TEST(ElementSets, CachedOnceAndReturnedWithTheRecord) {
  FormatSettingsLease s = AcquireFormatOptions();
  // Addresses are kept to show that later calls return the very same set and not an equal copy.
  const NameSet* raw = &RawContentTags(*s);
  const NameSet* non = &NonIndentingTags(*s);
  // Built once: later option changes do not rebuild the sets.
  s->HtmlUnformatted->Set("code", {}, false);
  s->HtmlIndentInnerHtml = true;
  EXPECT_EQ(&RawContentTags(*s), raw);
  EXPECT_EQ(&NonIndentingTags(*s), non);
  // The option was added after the set was built, so this record doesn't see it. Options therefore
  // have to be complete before the first query.
  EXPECT_FALSE(raw->Contains("code"));
  EXPECT_EQ(s->UnformattedTagCache.get(), raw);
  EXPECT_EQ(s->NonIndentingTagCache.get(), non);
  // From here on raw and non must not be used, since their sets have left the record.
  ReleaseFormatOptions(s);
  FormatSettingsLease again = AcquireFormatOptions();
  EXPECT_EQ(again->UnformattedTagCache, nullptr);
  EXPECT_EQ(again->NonIndentingTagCache, nullptr);
}

TEST(UnformattedContentDelimiter, BlanksCountAsUnset) {
  FormatSettingsLease s = AcquireFormatOptions();
  s->HtmlUnformattedContentDelimiter = " \t ";
  EXPECT_EQ(UnformattedContentDelimiter(*s), "");
  s->HtmlUnformattedContentDelimiter = " <!-- raw --> ";
  // Blanks matter just for the emptiness test; a real delimiter is returned with its outer blanks
  // intact.
  EXPECT_EQ(UnformattedContentDelimiter(*s), " <!-- raw --> ");
}

}  // namespace
}  // namespace phpq::format::html
