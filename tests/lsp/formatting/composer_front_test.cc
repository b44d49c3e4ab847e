/*
 * Checks the editor features for composer.json: completion, hover, code lenses and quick fixes.
 * Registry answers come from a local HTTP server inside the fixture, so package names, versions
 * and failures are under the test's control and requests can be counted. Most tests pass a text
 * with a caret at the cursor; At and HoverAt split it into plain text and offset and call the
 * feature. The quick-fix test instead feeds real diagnostics back in, as an editor would.
 */
#include "lsp/formatting/composer_front.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "local_http_server.h"
#include "lsp/diagnostics/composer_diagnostics.h"
#include "tests/support/annotations.h"

namespace phpq::lsp::formatting {
namespace {

using composer::testing::CannedResponse;
using composer::testing::LocalHttpServer;

// Builds a registry answer by joining strings. The extra fields go into the first version entry
// alone and must start with a comma, since they follow the version field directly. Names "2.0.0"
// and "1.0.0" for a/b give {"packages":{"a/b":[{"version":"2.0.0"},{"version":"1.0.0"}]}}.
std::string Metadata(const std::string& name, const std::vector<std::string>& versions,
                     const std::string& extra = "") {
  std::string body = R"({"packages":{")" + name + R"(":[)";
  for (size_t i = 0; i < versions.size(); ++i) {
    if (i > 0) body += ",";
    body += R"({"version":")" + versions[i] + R"(")" + (i == 0 ? extra : "") + "}";
  }
  return body + "]}}";
}

// Lists versions from newest to oldest: 3 gives 1.3.0, 1.2.0, 1.1.0. A lead that is not empty goes
// in front of them.
std::vector<std::string> Releases(int n, const std::string& lead = "") {
  std::vector<std::string> out;
  if (!lead.empty()) out.push_back(lead);
  for (int i = n; i > 0; --i) out.push_back("1." + std::to_string(i) + ".0");
  return out;
}

// A registry in the test: answers by request target, counted per target.
class ManifestTest : public ::testing::Test {
 protected:
  // The server must be up before the client is built, because Settings asks it for its base URL.
  // Members are initialised in the order they are declared, so server_ has to stay above client_.
  ManifestTest()
      : server_([this](const std::string& target) { return Answer(target); }),
        client_(Settings()) {}

  composer::RegistrySettings Settings() {
    composer::RegistrySettings s;
    s.search_base = server_.BaseUrl() + "/search.json";
    s.metadata_base = server_.BaseUrl() + "/p2";
    return s;
  }
  // Serves one request. It holds the same lock as Package, so a lookup never meets the package map
  // half changed.
  CannedResponse Answer(const std::string& target) {
    std::lock_guard lock(mu_);
    ++asked_[target];
    // A search target carries a query string, so it is matched by prefix. The same three packages
    // come back whatever was searched for: one in use, one abandoned, and one abandoned with a
    // replacement.
    if (target.starts_with("/search.json")) {
      if (fail_search_) return {500, "down"};
      return {200, R"({"results":[{"name":"mono/log","description":"Logs"},)"
                   R"({"name":"old/gone","description":"Old","abandoned":true},)"
                   R"({"name":"old/moved","description":"Moved","abandoned":"new/place"}]})"};
    }
    // Metadata targets must match in full, and a package that was not registered gets a 404.
    const auto it = packages_.find(target);
    if (it != packages_.end()) return {200, it->second};
    return {404, ""};
  }
  void Package(const std::string& name, const std::string& body) {
    std::lock_guard lock(mu_);
    // The key is the request target the client will ask for, so a/dup is stored as /p2/a/dup.json.
    packages_["/p2/" + name + ".json"] = body;
  }
  int Asked(const std::string& target) {
    std::lock_guard lock(mu_);
    return asked_[target];
  }
  RegistryAccess Access() { return {&client_, {}}; }
  static std::vector<std::string> Labels(const std::vector<CompletionItem>& items) {
    std::vector<std::string> out;
    for (const CompletionItem& i : items) out.push_back(i.label);
    return out;
  }
  CompletionList At(std::string_view marked) {
    // The caret is a cursor mark and not part of the text. A caret constraint can therefore not be
    // written directly in a marked text.
    const test::Annotations a(marked);
    return ComposerCompletion(Access(), a.text(), a.point().offset);
  }
  std::optional<std::string> HoverAt(std::string_view marked) {
    const test::Annotations a(marked);
    return ComposerHover(Access(), a.text(), a.point().offset);
  }

  std::mutex mu_;
  std::map<std::string, int> asked_;
  std::map<std::string, std::string> packages_;
  bool fail_search_ = false;
  // Declared after the lock and the maps that its handler uses, so those exist before the first
  // request and outlive the server.
  LocalHttpServer server_;
  composer::RegistryClient client_;
};

// The last path segment must match exactly, letter case included, for URIs and plain paths alike.
TEST(ManifestNameTest, ExactBaseName) {
  EXPECT_TRUE(IsComposerManifest("file:///p/composer.json"));
  EXPECT_TRUE(IsComposerManifest("/p/composer.json"));
  EXPECT_FALSE(IsComposerManifest("file:///p/Composer.json"));
  EXPECT_FALSE(IsComposerManifest("file:///p/composer.json.bak"));
  EXPECT_FALSE(IsComposerManifest("file:///p/my-composer.json"));
}

TEST_F(ManifestTest, KeysLeaveOutWhatIsPresent) {
  const auto keys = Labels(
      At(R"({"name": "a/b", "require": {"php": "8.2"}, "require-dev": {}, "^"})").items.value());
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "name"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "require"), 0);
  // This key is in the text too, but its object is empty, and it is still offered.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "require-dev"), 1);
  // The count is taken after name and require are left out, so it changes when a key is added to
  // the offered list.
  EXPECT_EQ(keys.size(), 24u);

  const CompletionList dev = At(R"({"name": "a/b", "dev^"})");
  EXPECT_FALSE(dev.is_incomplete);
  // The typed text is looked for inside the key and not just at its start, so "dev" finds both.
  ASSERT_EQ(Labels(*dev.items), (std::vector<std::string>{"require-dev", "autoload-dev"}));
  // The number is the key's place in the full list, not in the filtered one, which would give 0000
  // and 0001. Leading zeros make text order agree with number order.
  EXPECT_EQ((*dev.items)[0].sort_text, "0010");
  EXPECT_EQ((*dev.items)[1].sort_text, "0016");
  EXPECT_EQ((*dev.items)[0].kind, 10);
  EXPECT_EQ((*dev.items)[0].detail, "Development dependencies");
}

// Each field has its own matching rule. Licenses and script events match anywhere in the word and
// ignore case, so "gpl" also finds the LGPL entries. The type is case-sensitive: "Lib" finds
// nothing where "lib" finds library. Stability lists its five values whatever is typed, and names
// below psr-4 get no proposals.
TEST_F(ManifestTest, ValuesAndScriptEvents) {
  const struct {
    const char* marked;
    std::vector<std::string> labels;
  } cases[] = {
      {R"({"license": "gpl^"})",
       {"GPL-2.0-only", "GPL-2.0-or-later", "GPL-3.0-only", "GPL-3.0-or-later", "LGPL-2.1-only",
        "LGPL-3.0-only"}},
      {R"({"type": "Lib^"})", {}},
      {R"({"type": "lib^"})", {"library"}},
      {R"({"minimum-stability": "zzz^"})", {"dev", "alpha", "beta", "RC", "stable"}},
      {R"({"scripts": {"AUTOLOAD^"}})", {"pre-autoload-dump", "post-autoload-dump"}},
      {R"({"autoload": {"psr-4": {"App^"}}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Labels(*At(c.marked).items), c.labels) << c.marked;
  const CompletionList stable = At(R"({"minimum-stability": "^"})");
  // Two digits here, against four for keys and packages.
  EXPECT_EQ((*stable.items)[4].sort_text, "04");
  EXPECT_EQ((*stable.items)[4].kind, 20);
}

TEST_F(ManifestTest, PackageNamesFromTheRegistry) {
  // One typed byte: no request, still incomplete.
  const CompletionList one = At(R"({"require": {"m^"}})");
  // The list is marked incomplete so that the editor asks again after the next byte, when a search
  // can be made.
  EXPECT_TRUE(one.is_incomplete);
  EXPECT_TRUE(one.items->empty());
  EXPECT_EQ(server_.RequestCount(), 0);

  const CompletionList two = At(R"({"require-dev": {"mo^"}})");
  // A search result holds for the typed text alone, so further typing must ask again.
  EXPECT_TRUE(two.is_incomplete);
  ASSERT_EQ(Labels(*two.items), (std::vector<std::string>{"mono/log", "old/gone", "old/moved"}));
  EXPECT_EQ((*two.items)[0].detail, "Logs");
  EXPECT_TRUE((*two.items)[0].tags.empty());
  EXPECT_EQ((*two.items)[1].tags, std::vector<int64_t>{1});
  // The registry gives either true or the name of a replacement, and the detail text shows which
  // of the two it was.
  EXPECT_EQ((*two.items)[1].detail, "[abandoned] Old");
  EXPECT_EQ((*two.items)[2].detail, "[abandoned, use new/place] Moved");
  EXPECT_EQ((*two.items)[2].sort_text, "0002");
  EXPECT_EQ((*two.items)[0].kind, 9);
}

TEST_F(ManifestTest, AFailedSearchIsNotCached) {
  fail_search_ = true;
  EXPECT_TRUE(At(R"({"require": {"mo^"}})").items->empty());
  fail_search_ = false;
  EXPECT_EQ(At(R"({"require": {"mo^"}})").items->size(), 3u);
  // The count proves that the second call went back to the registry. Had the empty answer been
  // kept, it would be 1 and the list above would still be empty.
  EXPECT_EQ(server_.RequestCount(), 2);
}

TEST_F(ManifestTest, VersionsFromTheRegistry) {
  Package("a/dup", Metadata("a/dup", {"v1.2.0", "1.2.0", "dev-main", "1.1.0"}));
  Package("a/many", Metadata("a/many", Releases(50)));
  Package("a/dev", Metadata("a/dev", {"dev-main", "dev-next"}));
  const auto dup = At(R"({"require": {"a/dup": "^"}})");
  // "v1.2.0" and "1.2.0" lead to the same range and are offered once, and dev-main is left out, so
  // four versions become two labels.
  ASSERT_EQ(Labels(*dup.items), (std::vector<std::string>{"^1.2.0", "^1.1.0"}));
  EXPECT_EQ((*dup.items)[1].sort_text, "0001");
  EXPECT_EQ((*dup.items)[0].detail, "Caret version range");
  EXPECT_FALSE(dup.is_incomplete);
  const auto many = At(R"({"require": {"a/many": "~2^"}})");
  // The list is cut to 20 of the 50 releases, starting at the newest. The typed "~2" does not
  // filter it, since the labels are whole ranges that replace the text.
  EXPECT_EQ(many.items->size(), 20u);
  EXPECT_EQ(many.items->front().label, "^1.50.0");
  // A known package with nothing but development branches gives an empty list, unlike an unknown
  // package, which falls back to the operators.
  EXPECT_TRUE(At(R"({"require": {"a/dev": "^"}})").items->empty());
  // Unknown to the registry: the operators, filtered by what is typed.
  EXPECT_EQ(Labels(*At(R"({"require": {"a/unknown": "^"}})").items),
            (std::vector<std::string>{"^", "~", ">=", "*", "<", "!="}));
  EXPECT_EQ(Labels(*At(R"({"require-dev": {"a/unknown": ">^"}})").items),
            (std::vector<std::string>{">="}));
}

TEST_F(ManifestTest, PackageHover) {
  // The extra fields sit in the 2.0.0 entry, the first one, which is where the hover takes them
  // from.
  Package("a/kept", Metadata("a/kept", {"2.0.0", "1.0.0"},
                             R"(,"description":"Keeps *all* <b>","license":["MIT","ISC"],)"
                             R"("homepage":"https://kept.example/x")"));
  Package("a/gone", Metadata("a/gone", {"1.0.0"}, R"(,"abandoned":true)"));
  Package("a/moved", Metadata("a/moved", {"1.0.0"}, R"(,"abandoned":"b/new")"));
  // The raw string needs its own delimiter because the text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  Package("a/odd", Metadata("a/odd", {"1.0.0"}, R"j(,"homepage":"javascript:alert(1)")j"));

  const std::optional<std::string> kept = HoverAt(R"({"require": {"a/k^ept": "2"}})");
  ASSERT_TRUE(kept);
  // Registry text is escaped so that Markdown shows it literally. In the homepage link just the
  // label is escaped, while the target keeps its plain dots so that it still works.
  EXPECT_EQ(*kept,
            "### a/kept\n\nKeeps \\*all\\* \\<b\\>\n\n**License:** MIT, ISC\n\n"
            "**Homepage:** [https://kept\\.example/x](https://kept.example/x)\n\n"
            "**Latest:** 2\\.0\\.0\n");
  const std::optional<std::string> gone = HoverAt(R"({"require": {"a/go^ne": "1"}})");
  ASSERT_TRUE(gone);
  EXPECT_NE(gone->find("**Abandoned**\n"), std::string::npos);
  const std::optional<std::string> moved = HoverAt(R"({"require": {"a/mo^ved": "1"}})");
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->find("**Abandoned**, use b/new"), std::string::npos);
  EXPECT_EQ(kept->find("Abandoned"), std::string::npos);
  // Not an http(s) homepage: shown as text, never a link.
  const std::optional<std::string> odd = HoverAt(R"({"require": {"a/o^dd": "1"}})");
  ASSERT_TRUE(odd);
  EXPECT_NE(odd->find("**Homepage:** javascript:alert\\(1\\)\n"), std::string::npos);

  // A platform requirement, a closing quote, an unknown package: null.
  const int before = server_.RequestCount();
  // The request count below stays the same, so a platform name must be turned away before the
  // registry is asked.
  EXPECT_FALSE(HoverAt(R"({"require": {"p^hp": "8"}})"));
  EXPECT_EQ(server_.RequestCount(), before);
  // The cursor is on the closing quote, which no longer belongs to the name.
  EXPECT_FALSE(HoverAt(R"({"require": {"a/kept^": "2"}})"));
  EXPECT_FALSE(HoverAt(R"({"require": {"a/nob^ody": "2"}})"));
  // The string under the cursor is a top-level key and not a package in a require block.
  EXPECT_FALSE(HoverAt(R"({"na^me": "a/kept"})"));
}

TEST_F(ManifestTest, VersionHoverCountsTheListableVersionsLeft) {
  Package("a/ten", Metadata("a/ten", Releases(10)));
  Package("a/eleven", Metadata("a/eleven", Releases(11)));
  Package("a/few", Metadata("a/few", Releases(3)));
  Package("a/devs",
          Metadata("a/devs", {"dev-a", "dev-b", "1.12.0", "1.11.0", "1.10.0", "1.9.0", "1.8.0",
                              "1.7.0", "1.6.0", "1.5.0", "1.4.0", "1.3.0", "1.2.0", "dev-c"}));
  // Returns the text from the first line that opens with a parenthesis, or an empty string when
  // there is none. The second case is how a missing count is told from a count of zero.
  const auto count_line = [](const std::string& md) {
    const size_t at = md.find("\n(");
    return at == std::string::npos ? std::string() : md.substr(at + 1);
  };
  // Counts hyphens, which equals the number of listed versions as long as neither the heading nor
  // the versions contain one, as with a/ten.
  const auto lines = [](const std::string& md) { return std::count(md.begin(), md.end(), '-'); };
  const std::optional<std::string> ten = HoverAt(R"({"require": {"a/ten": "1^"}})");
  ASSERT_TRUE(ten);
  // With exactly ten versions the line is still written, with a zero. The three versions of a/few
  // get no such line.
  EXPECT_EQ(count_line(*ten), "(0 more versions)\n");
  EXPECT_EQ(lines(*ten), 10);
  EXPECT_EQ(count_line(*HoverAt(R"({"require": {"a/eleven": "1^"}})")), "(1 more versions)\n");
  const std::optional<std::string> few = HoverAt(R"({"require": {"a/few": "1^"}})");
  EXPECT_EQ(count_line(*few), "");
  EXPECT_EQ(*few, "### a/few versions\n\n- 1\\.3\\.0\n- 1\\.2\\.0\n- 1\\.1\\.0\n");
  // Development branches are neither listed nor counted: 11 listable, 10 shown.
  const std::optional<std::string> devs = HoverAt(R"({"require": {"a/devs": "1^"}})");
  ASSERT_TRUE(devs);
  EXPECT_EQ(devs->find("dev\\-"), std::string::npos);
  EXPECT_NE(devs->find("- 1\\.12\\.0\n"), std::string::npos);
  EXPECT_EQ(count_line(*devs), "(1 more versions)\n");
}

TEST(StringLiteralTest, AroundTheOffset) {
  const std::string text = R"({"a/b": "x\"y", "c"})";
  EXPECT_EQ(StringLiteralAt(text, 3), "a/b");
  // Offset 10 is the backslash. The escaped quote after it must not end the literal, and the
  // result is the raw text with the escape still in it.
  EXPECT_EQ(StringLiteralAt(text, 10), R"(x\"y)");
  EXPECT_EQ(StringLiteralAt(text, 0), "");
  EXPECT_EQ(StringLiteralAt(text, -1), "");
  // An offset equal to the size is already outside the text and gives an empty result, as a
  // negative one does.
  EXPECT_EQ(StringLiteralAt(text, static_cast<int64_t>(text.size())), "");
  // A literal that is still being typed has no closing quote and runs to the end of the text.
  EXPECT_EQ(StringLiteralAt(R"("open)", 3), "open");
}

TEST(ManifestLensTest, FourFixedLensesAtTheTop) {
  const std::vector<CodeLens> lenses = ComposerCodeLenses("file:///p/composer.json");
  ASSERT_EQ(lenses.size(), 4u);
  // A set drops duplicates, so four entries at the end mean that the four lenses run different
  // commands.
  std::set<std::string> ids;
  for (const CodeLens& l : lenses) {
    EXPECT_EQ(l.range, Range{});
    ASSERT_TRUE(l.command);
    ids.insert(l.command->command);
    ASSERT_EQ(l.command->arguments.size(), 1u);
    EXPECT_EQ(l.command->arguments[0].as_string(), "file:///p/composer.json");
    EXPECT_TRUE(l.data.empty());
  }
  EXPECT_EQ(ids.size(), 4u);
}

TEST(ManifestQuickFixTest, OneActionPerInvalidConstraint) {
  // Two of the three constraints are invalid, so the valid one in the middle must yield no
  // diagnostic.
  const std::string text = R"({"require": {"a/b": "not valid", "c/d": "^1.0", "e/f": "nor this"}})";
  std::vector<Diagnostic> received;
  // The diagnostics come from the real checker, so a change to their source, message or code that
  // the quick fix no longer recognises shows up here.
  for (const auto& d : diagnostics::ComposerDiagnostics(text, false, nullptr, nullptr, {})) {
    Diagnostic p;
    p.range = {{d.start.line, d.start.character}, {d.end.line, d.end.character}};
    p.source = d.source;
    p.message = d.message;
    p.code.text = d.code;
    received.push_back(p);
  }
  ASSERT_EQ(received.size(), 2u);
  Diagnostic other = received[0];
  other.source = "phpQ";
  // A copy from another source goes in front. It must get no action, and it moves the real
  // diagnostics up by one, hence the i + 1 below.
  received.insert(received.begin(), other);
  const std::vector<CodeAction> actions = ComposerCodeActions("file:///p/composer.json", received);
  ASSERT_EQ(actions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(actions[i].title, "Replace with \"*\" (any version)");
    EXPECT_EQ(actions[i].kind, "quickfix");
    EXPECT_EQ(actions[i].diagnostics, std::vector<Diagnostic>{received[i + 1]});
    const auto& edits = actions[i].edit->changes.at("file:///p/composer.json");
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_EQ((*edits)[0].range, received[i + 1].range);
    EXPECT_EQ((*edits)[0].new_text, "\"*\"");
  }
  // The range covers the quotes: the edit leaves valid JSON.
  EXPECT_EQ(text.substr(received[1].range.start.character,
                        received[1].range.end.character - received[1].range.start.character),
            "\"not valid\"");
}

}  // namespace
}  // namespace phpq::lsp::formatting
