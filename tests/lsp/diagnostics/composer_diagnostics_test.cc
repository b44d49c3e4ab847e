// composer.json diagnostics: invalid JSON where the decoder stopped,
// invalid constraints over their value, the platform names left alone, the
// inspection settings, and abandoned packages as a local registry says.
#include "lsp/diagnostics/composer_diagnostics.h"

#include <gtest/gtest.h>

#include "tests/composer/local_http_server.h"
#include "tests/support/annotations.h"

namespace phpq::lsp::diagnostics {
namespace {

using composer::testing::CannedResponse;
using composer::testing::LocalHttpServer;

// Marks count lines from 1, document positions from 0; the UTF-16 column is the same in both.
DocumentPosition At(const test::Point& p) { return {p.line - 1, p.utf16_column}; }

TEST(ComposerDiagnosticsTest, InvalidJsonAtTheDecodersPointAndNothingElse) {
  // The object is cut off before its closing braces, so decoding fails at the very end of the
  // text. The constraint is invalid too, but must not be reported from a document that does not
  // decode.
  const test::Annotations a("{\n  \"require\": {\n    \"a/b\": \"not valid!\"\n^");
  const auto list = ComposerDiagnostics(a.text(), true, nullptr, nullptr, {});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, kComposerInvalidJson);
  EXPECT_EQ(list[0].severity, 1);
  EXPECT_EQ(list[0].source, kComposerSource);
  EXPECT_EQ(list[0].start, At(a.point()));
  // The range is empty: start and end are both the point where decoding stopped.
  EXPECT_EQ(list[0].end, At(a.point()));
  EXPECT_TRUE(list[0].message.starts_with("Invalid JSON: ")) << list[0].message;
}

TEST(ComposerDiagnosticsTest, InvalidConstraintsOverTheirValue) {
  // The php, ext- and lib- entries carry values that would fail as constraints, which shows that
  // such names are skipped before their value is looked at. The marks include the quotes of the
  // value. In acme/größe two letters take two bytes each in UTF-8 but one UTF-16 unit, so a column
  // counted in bytes would be 2 too high.
  const test::Annotations a(R"({
  "require": {
    "php": "not a constraint",
    "ext-größe": "nope!",
    "lib-curl": "!!",
    "acme/größe": $bad[["1.0 ||| x"]],
    "acme/any": "*",
    "acme/empty": ""
  },
  "require-dev": {"acme/dev": $dev[["~~1"]]}
})");
  const auto list = ComposerDiagnostics(a.text(), false, nullptr, nullptr, {});
  // The star and the empty string are accepted, which leaves one report from require and one from
  // require-dev.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].code, kComposerInvalidVersion);
  EXPECT_EQ(list[0].severity, 2);
  EXPECT_EQ(list[0].start, At(a.range("bad").start));
  EXPECT_EQ(list[0].end, At(a.range("bad").end));
  EXPECT_EQ(list[0].message, "Invalid version constraint: 1.0 ||| x");
  EXPECT_EQ(list[1].start, At(a.range("dev").start));
  EXPECT_EQ(list[1].message, "Invalid version constraint: ~~1");
}

TEST(ComposerDiagnosticsTest, LevelDisabledCodeSuppressionAndOverride) {
  // The same text runs under three settings. Without settings such a constraint is reported with
  // severity 2, so each change below comes from the settings.
  const std::string text = "{\"require\": {\"a/b\": \"~~1\"}}";
  inspect::InspectionSettings low;
  low.Level = 8;
  EXPECT_TRUE(ComposerDiagnostics(text, false, &low, nullptr, {}).empty());
  inspect::InspectionSettings disabled;
  disabled.DisabledCodes = std::make_shared<const std::set<std::string>>(
      std::set<std::string>{"ComposerInvalidVersion"});
  EXPECT_TRUE(ComposerDiagnostics(text, false, &disabled, nullptr, {}).empty());
  // The override is keyed by the diagnostic code and replaces the severity 2 with 1; the report
  // itself stays.
  inspect::InspectionSettings overridden;
  overridden.SeverityOverrides = std::make_shared<const std::map<std::string, inspect::Severity>>(
      std::map<std::string, inspect::Severity>{{"ComposerInvalidVersion", 1}});
  const auto list = ComposerDiagnostics(text, false, &overridden, nullptr, {});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].severity, 1);
}

TEST(ComposerDiagnosticsTest, AbandonedPackagesOnSaveOnly) {
  // Plays the registry: abandoned holds either the name of a replacement or just true, and a
  // package that is not listed gets a 404.
  LocalHttpServer server([](const std::string& target) {
    if (target == "/p2/old/pkg.json") {
      return CannedResponse{
          200, R"({"packages":{"old/pkg":[{"version":"1.0.0","abandoned":"new/pkg"}]}})"};
    }
    if (target == "/p2/gone/pkg.json") {
      return CannedResponse{200,
                            R"({"packages":{"gone/pkg":[{"version":"1.0.0","abandoned":true}]}})"};
    }
    if (target == "/p2/kept/pkg.json") {
      return CannedResponse{200, R"({"packages":{"kept/pkg":[{"version":"1.0.0"}]}})"};
    }
    return CannedResponse{404, ""};
  });
  composer::RegistrySettings settings;
  // Both addresses point at the local server, so the test does not depend on a public registry.
  // The client adds the package name and .json to the base, as in /p2/old/pkg.json.
  settings.metadata_base = server.BaseUrl() + "/p2";
  settings.search_base = server.BaseUrl() + "/search.json";
  composer::RegistryClient registry(settings);
  // All constraints here are valid, so the list can hold nothing but reports from the registry.
  // The marks lie on the package names, not on the values.
  const test::Annotations a(R"({"require": {$old[["old/pkg"]]: "1.0", "kept/pkg": "1.0",
  "php": "8.1", "noslash": "1.0", "bad/na me?x=1": "1.0", "missing/pkg": "1.0"},
  "require-dev": {$gone[["gone/pkg"]]: "1.0"}})");
  // The flag is false for a run that is not a save: the registry is passed in, yet no request may
  // reach it.
  EXPECT_TRUE(ComposerDiagnostics(a.text(), false, nullptr, &registry, {}).empty());
  EXPECT_EQ(server.RequestCount(), 0);
  const auto list = ComposerDiagnostics(a.text(), true, nullptr, &registry, {});
  // kept/pkg is answered without an abandoned field and missing/pkg with a 404; neither gives a
  // report.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].code, kComposerAbandonedPackage);
  EXPECT_EQ(list[0].start, At(a.range("old").start));
  EXPECT_EQ(list[0].end, At(a.range("old").end));
  EXPECT_EQ(list[0].message, "Package old/pkg is abandoned; use new/pkg instead");
  EXPECT_EQ(list[0].tags, std::vector<int64_t>{kDeprecatedTag});
  EXPECT_EQ(list[1].start, At(a.range("gone").start));
  EXPECT_EQ(list[1].message, "Package gone/pkg is abandoned");
  // The platform name, the name without a slash and the one the registry
  // would not take were never asked for.
  EXPECT_EQ(server.RequestCount(), 4);
}

}  // namespace
}  // namespace phpq::lsp::diagnostics
