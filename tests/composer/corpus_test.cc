// Every composer.json the installed Debian PHP packages carry, and the
// fixtures here: the scanner sees the sections and spans a JSON decoder sees,
// and keeps what lies before a cut.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "composer/composer_document.h"

namespace phpq::composer {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// A root that is not installed sets ec, which skips its loop. The clear afterwards lets the next
// root start fresh, so a missing package directory only makes the corpus smaller.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char* root :
       {"/usr/share/php", "/usr/share/wordpress", "/usr/share/composer", PHPQ_COMPOSER_TESTDATA}) {
    // With skip_permission_denied an unreadable directory is passed over instead of ending the
    // walk of its root.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().filename() == "composer.json") {
        files.push_back(it->path());
      }
    }
    ec.clear();
  }
  return files;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The JSON value the bytes of a span hold.
json::value SpanValue(const std::string& text, int start, int end) {
  // The error_code overload reports bad input without throwing. The marker string then takes the
  // place of the value, so a span that is off by one fails the caller's comparison and is visible
  // in its message.
  boost::system::error_code ec;
  json::value v = json::parse(std::string_view(text).substr(start, end - start), ec);
  return ec ? json::value("<not json>") : v;
}

void ExpectStringSpan(const std::string& text, const json::value& want, const TextSpan& got,
                      const std::string& where) {
  EXPECT_EQ(SpanValue(text, got.Start, got.End), want) << where;
  if (want.is_string() &&
      std::string_view(text).substr(got.Start, got.End - got.Start).find("\\u") ==
          std::string_view::npos) {
    EXPECT_EQ(got.Text, std::string(want.get_string())) << where;
  }
}

// Compares one require section in both directions: equal sizes rule out surplus entries, and the
// loop finds each expected one. A section that is absent or not an object must give an empty map.
void ExpectRequire(const std::string& text, const json::object& root, const char* section,
                   const std::map<std::string, RequireEntry>& got, const std::string& where) {
  const json::value* want = root.if_contains(section);
  if (!want || !want->is_object()) {
    EXPECT_TRUE(got.empty()) << where << section;
    return;
  }
  EXPECT_EQ(got.size(), want->get_object().size()) << where << section;
  for (const auto& member : want->get_object()) {
    std::string name(member.key());
    auto it = got.find(name);
    // A failed ASSERT leaves this helper only; the calling test goes on with its next section. It
    // is needed here because the lines below dereference the iterator.
    ASSERT_NE(it, got.end()) << where << section << " " << name;
    EXPECT_EQ(SpanValue(text, it->second.KeyStart, it->second.KeyEnd), json::value(member.key()));
    ExpectStringSpan(text, member.value(), it->second.Constraint, where + name);
    EXPECT_EQ(it->second.ValueEnd, it->second.Constraint.End);
  }
}

// Null and values that are not objects give an empty set, so callers can pass the result of
// if_contains directly.
std::set<std::string> Keys(const json::value* v) {
  std::set<std::string> keys;
  if (v && v->is_object()) {
    for (const auto& m : v->get_object()) keys.emplace(m.key());
  }
  return keys;
}

TEST(ComposerCorpusTest, ScannerAgreesWithJsonDecoder) {
  std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  // A fixed seed makes the cuts repeatable from run to run as long as the files and their order
  // stay the same.
  std::mt19937 random(7);
  for (const fs::path& path : files) {
    std::string text = ReadFile(path);
    boost::system::error_code ec;
    json::value root = json::parse(text, ec);
    // Without a decoded object there is nothing to compare with, so such files are left out.
    if (ec || !root.is_object()) continue;
    const json::object& o = root.get_object();
    std::string where = path.string() + ": ";
    auto doc = ParseComposerDocument(text);
    // The pairs hold pointers to the spans inside doc, so doc has to outlive the loop. Keys absent
    // from the JSON are not checked.
    for (auto [key, span] : {std::pair{"name", &doc->Name},
                             {"description", &doc->Description},
                             {"type", &doc->Type},
                             {"license", &doc->License}}) {
      if (const json::value* v = o.if_contains(key)) ExpectStringSpan(text, *v, *span, where + key);
    }
    ExpectRequire(text, o, "require", doc->Require, where);
    ExpectRequire(text, o, "require-dev", doc->RequireDev, where);
    std::set<std::string> scripts;
    for (const auto& [name, span] : doc->Scripts) scripts.insert(name);
    EXPECT_EQ(scripts, Keys(o.if_contains("scripts"))) << where;
    for (auto [key, section] :
         {std::pair{"autoload", &doc->Autoload}, {"autoload-dev", &doc->AutoloadDev}}) {
      const json::value* a = o.if_contains(key);
      std::set<std::string> want;
      if (a && a->is_object()) {
        want = Keys(a->get_object().if_contains("psr-4"));
        // Both maps feed one set, as the scanner feeds one Namespaces map; a prefix found in both
        // counts once.
        want.merge(Keys(a->get_object().if_contains("psr-0")));
      }
      std::set<std::string> got;
      for (const auto& [prefix, span] : section->Namespaces) got.insert(prefix);
      EXPECT_EQ(got, want) << where << key;
    }

    for (int round = 0; round < 40; ++round) {
      // Both bounds are included, so a cut can leave an empty text or the complete one.
      size_t cut = std::uniform_int_distribution<size_t>(0, text.size())(random);
      auto part = ParseComposerDocument(std::string_view(text).substr(0, cut));
      for (auto [full, cut_map] :
           {std::pair{&doc->Require, &part->Require}, {&doc->RequireDev, &part->RequireDev}}) {
        for (const auto& [name, entry] : *full) {
          // Only entries whose value ended at or before the cut are required to survive. What the
          // scanner makes of the entry being cut is left open here.
          if (static_cast<size_t>(entry.ValueEnd) > cut) continue;
          auto it = cut_map->find(name);
          ASSERT_NE(it, cut_map->end()) << where << name << " cut at " << cut;
          EXPECT_EQ(it->second.ValueStart, entry.ValueStart);
          EXPECT_EQ(it->second.Constraint.Text, entry.Constraint.Text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace phpq::composer
