/*
 * Checks what the user gets to see of the debugged program: file URIs from PHP turned into local
 * paths and back with the same mappings, and a property turned into one line of display text. Both
 * parts are tables of input and expected output.
 */
#include <gtest/gtest.h>

#include "debugadapter/path_map.h"
#include "debugadapter/value_display.h"

namespace phpq::debugadapter {
namespace {

TEST(PathMapTest, BothWays) {
  // The first remote prefix contains the second, so the order of the list must not decide. The
  // third pair ends in "/" on both sides, which must not lead to a doubled or a lost slash.
  std::vector<PathMapping> maps = {{"/var/www", "/home/me/site"},
                                   {"/var/www/vendor", "/opt/vendor"},
                                   {"/srv/app/", "/home/me/app/"}};
  struct Local {
    const char* uri;
    const char* path;
  } locals[] = {
      {"file:///var/www/index.php", "/home/me/site/index.php"},
      {"file:///var/www/vendor/a.php", "/opt/vendor/a.php"},  // longest prefix wins
      {"file:///var/wwwx/a.php", "/var/wwwx/a.php"},          // only at a "/" boundary
      {"file:///srv/app/x.php", "/home/me/app/x.php"},
      {"file:///var/www/my%20file.php", "/home/me/site/my file.php"},
      {"file:///tmp/a+b.php", "/tmp/a+b.php"},
      {"file:///tmp/bad%zz.php", "/tmp/bad%zz.php"},
      {"/plain/path.php", "/plain/path.php"},
  };
  for (const auto& l : locals) EXPECT_EQ(ToLocalPath(maps, l.uri), l.path) << l.uri;
  // The opposite direction encodes: a space becomes %20 and "#" becomes %23, as a bare "#" would
  // start a fragment. A path that no mapping covers keeps its own name, and a relative one gets a
  // leading "/".
  struct Remote {
    const char* path;
    const char* uri;
  } remotes[] = {
      {"/home/me/site/a.php", "file:///var/www/a.php"},
      {"/opt/vendor/b.php", "file:///var/www/vendor/b.php"},
      {"/home/me/sitex/a.php", "file:///home/me/sitex/a.php"},
      {"rel/a.php", "file:///rel/a.php"},
      {"", "file:///"},
      {"/home/me/site/my file#1.php", "file:///var/www/my%20file%231.php"},
  };
  for (const auto& r : remotes) EXPECT_EQ(ToRemoteUri(maps, r.path), r.uri) << r.path;
}

TEST(ValueDisplayTest, FormatValueTable) {
  auto prop = [](std::string type, std::string value, std::string encoding = "",
                 std::string classname = "", int64_t numchildren = 0) {
    DbgpProperty p;
    p.type = std::move(type);
    p.value = std::move(value);
    p.encoding = std::move(encoding);
    p.classname = std::move(classname);
    p.numchildren = numchildren;
    // Derived from the count, so the two members cannot contradict each other in the table.
    p.children = numchildren > 0;
    return p;
  };
  struct Case {
    DbgpProperty p;
    const char* display;
  } cases[] = {
      {prop("bool", "0"), "false"},
      {prop("bool", "1"), "true"},
      {prop("bool", ""), "true"},
      {prop("null", ""), "null"},
      {prop("int", "42"), "42"},
      {prop("float", "1.5"), "1.5"},
      {prop("array", "", "", "", 4), "array(4)"},
      {prop("object", "", "", "Foo", 2), "Foo {\u2026}"},
      {prop("object", ""), "object {\u2026}"},
      {prop("string", "\naGVsbG8=\n", "base64"), "\"hello\""},
      {prop("string", "not base64!", "base64"), "\"not base64!\""},
      {prop("string", "aMOpbGxvICJ3Ig==", "base64"), "\"h\u00e9llo \\\"w\\\"\""},
      {prop("string", "a\\b\tc\x01\x7f"), "\"a\\\\b\\tc\\x01\\x7f\""},
      {prop("string", "\xff\xC3\xA9"), "\"\\xff\u00e9\""},
      {prop("string", "\u00a0\u200b\U0001F600\U000E0001"),
       "\"\\u00a0\\u200b\U0001F600\\U000e0001\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatValue(c.p), c.display) << c.p.type << " " << c.p.value;
}

}  // namespace
}  // namespace phpq::debugadapter
