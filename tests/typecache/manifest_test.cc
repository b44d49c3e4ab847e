/*
 * Pins down how file times are read and printed, how a manifest's recorded files are compared with
 * the current ones, and the exact JSON a manifest is written as. The comparison and JSON tests
 * make their times from text, so they rest on the parsing that the first test covers. For a
 * comparison, the recorded side sits in the manifest's files and the current side is the argument.
 * The JSON tests write a manifest, read it back and compare it field by field.
 */
#include "typecache/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace phpq::typecache {
namespace {

// A text that does not parse fails the calling test but still yields a default time, so the empty
// optional is never dereferenced and the test runs on.
FileTime At(const char* text) {
  auto t = ParseFileTime(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(FileTime{});
}

// Offsets are taken off to reach UTC: 23:30 on 29 February at -01:00 is 00:30 on 1 March. Trailing
// zeros of a fraction are dropped in print, and a point with no digits or with ten is rejected.
TEST(FileTimeTest, FormatAndParse) {
  struct Case {
    const char* in;
    const char* out;  // null: rejected
  } cases[] = {
      {"2024-03-01T10:20:30Z", "2024-03-01T10:20:30Z"},
      {"2024-03-01T10:20:30.123456789Z", "2024-03-01T10:20:30.123456789Z"},
      {"2024-03-01T10:20:30.500000000Z", "2024-03-01T10:20:30.5Z"},
      {"2024-03-01T12:20:30.5+02:00", "2024-03-01T10:20:30.5Z"},
      {"2024-02-29T23:30:00-01:00", "2024-03-01T00:30:00Z"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999Z"},
      {"2024-03-01 10:20:30Z", nullptr},
      {"2024-02-30T10:20:30Z", nullptr},
      {"2024-03-01T10:20:30", nullptr},
      {"2024-03-01T10:20:30.Z", nullptr},
      {"2024-03-01T10:20:30.1234567891Z", nullptr},
      {"2024-03-01T10:20:30Zjunk", nullptr},
  };
  for (const Case& c : cases) {
    auto t = ParseFileTime(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(t) << c.in;
    } else {
      ASSERT_TRUE(t) << c.in;
      EXPECT_EQ(FormatFileTime(*t), c.out) << c.in;
    }
  }
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ManifestTest, ChangedFiles) {
  const FileTime t1 = At("2024-01-01T00:00:00.000000001Z");
  const FileTime t2 = At("2024-01-02T00:00:00Z");
  const FileTime t3 = At("2024-01-03T00:00:00Z");
  CacheManifest m;
  m.files = FileTimes{{"a", t1}, {"b", t2}};
  // b is recorded but gone and c is new, so both count as changed, while a keeps its time.
  EXPECT_EQ(m.ChangedFiles({{"a", t1}, {"c", t3}}), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(m.ChangedFiles({{"a", t3}, {"b", t2}}), (std::vector<std::string>{"a"}));
  // 05:30 at +05:30 is midnight UTC, the same instant as t1 to the nanosecond, so another spelling
  // of a time is no change.
  EXPECT_TRUE(
      m.ChangedFiles({{"a", At("2024-01-01T05:30:00.000000001+05:30")}, {"b", t2}}).empty());
  auto reasons = m.ChangeReasons({{"a", t3}, {"c", t3}});
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"a", kReasonModified}, {"b", kReasonRemoved}, {"c", kReasonAdded}}));
  // Either list may run out first, with additions and removals between.
  m.files = FileTimes{{"a", t1}, {"c", t1}, {"e", t1}};
  EXPECT_EQ(m.ChangeReasons({{"b", t1}, {"c", t2}, {"d", t1}, {"f", t1}}),
            (std::map<std::string, std::string>{{"a", kReasonRemoved},
                                                {"b", kReasonAdded},
                                                {"c", kReasonModified},
                                                {"d", kReasonAdded},
                                                {"e", kReasonRemoved},
                                                {"f", kReasonAdded}}));
  // "0" sorts before every recorded name, so the current list is used up first and all that is
  // left on the recorded side must still be reported as removed.
  EXPECT_EQ(m.ChangeReasons({{"0", t1}}),
            (std::map<std::string, std::string>{{"0", kReasonAdded},
                                                {"a", kReasonRemoved},
                                                {"c", kReasonRemoved},
                                                {"e", kReasonRemoved}}));
  // With files left unset, each current file counts as changed. Sorting the result keeps this
  // check independent of the order it comes in.
  CacheManifest none;
  EXPECT_EQ(Sorted(none.ChangedFiles({{"x", t1}, {"y", t1}})),
            (std::vector<std::string>{"x", "y"}));
}

TEST(ManifestTest, JsonShapeAndRoundTrip) {
  CacheManifest m;
  m.schema_version = kSchemaVersion;
  m.generator_version = "stamp";
  m.updated_at = At("2024-05-06T07:08:09.25Z");
  // b.php is given first but a.php is printed first, so the output is ordered by path. dirs is
  // still unset here, and the expected text has no key for it.
  m.files =
      FileTimes{{"/p/b.php", At("2024-01-01T00:00:00Z")}, {"/p/a.php", At("2024-01-01T00:00:01Z")}};
  EXPECT_EQ(ManifestJson(m),
            "{\n  \"schema_version\": 16,\n  \"generator_version\": \"stamp\",\n"
            "  \"updated_at\": \"2024-05-06T07:08:09.25Z\",\n  \"files\": {\n"
            "    \"/p/a.php\": \"2024-01-01T00:00:01Z\",\n"
            "    \"/p/b.php\": \"2024-01-01T00:00:00Z\"\n  }\n}\n");
  m.dirs = FileTimes{{"/p", At("2024-01-01T00:00:02Z")}};
  auto back = ParseManifestJson(ManifestJson(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->schema_version, kSchemaVersion);
  EXPECT_EQ(back->generator_version, "stamp");
  EXPECT_EQ(back->updated_at, m.updated_at);
  EXPECT_EQ(back->files, m.files);
  EXPECT_EQ(back->dirs, m.dirs);

  // An unset file list is written as null but reads back as a set, empty one, so callers cannot
  // tell the two apart after a round trip.
  CacheManifest no_files;
  const std::string text = ManifestJson(no_files);
  EXPECT_NE(text.find("\"files\": null"), std::string::npos);
  auto read = ParseManifestJson(text);
  ASSERT_TRUE(read && read->files);
  EXPECT_TRUE(read->files->empty());
  EXPECT_FALSE(ParseManifestJson("{\"files\": 3}"));
  EXPECT_FALSE(ParseManifestJson("not json"));
}

// A path is bytes, not always UTF-8 (a name in Latin-1, say): the writer
// copies it as it is, and the manifest reads back whole.
TEST(ManifestTest, PathsThatAreNotUtf8ReadBackAsWritten) {
  CacheManifest m;
  m.schema_version = kSchemaVersion;
  // 0xff and 0xfe occur nowhere in UTF-8, and 0xc3 opens a two-byte sequence that the "." after it
  // does not complete.
  m.files = FileTimes{{"/p/caf\xe9.php", At("2024-01-01T00:00:00Z")},
                      {"/p/\xff\xfe/\xc3.php", At("2024-01-01T00:00:01Z")}};
  m.dirs = FileTimes{{"/p/\xff\xfe", At("2024-01-01T00:00:02Z")}};
  auto back = ParseManifestJson(ManifestJson(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->files, m.files);
  EXPECT_EQ(back->dirs, m.dirs);
}

}  // namespace
}  // namespace phpq::typecache
