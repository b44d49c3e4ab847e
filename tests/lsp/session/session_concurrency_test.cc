// Configuration and folder changes on one thread while eight request
// threads read the settings: every reader sees whole records.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "session_harness.h"

namespace phpq::lsp::session {
namespace {

TEST(SessionConcurrencyTest, ChangesRaceRequestsReadingSettings) {
  testing::Tree tree("race");
  testing::Harness h;
  // The rounds keep switching the PHP version; the empty hook keeps those switches from scheduling
  // project refreshes.
  h.session().schedule_refresh = [](const std::string&) {};
  h.Initialize({});
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      size_t seen = 0;
      while (!done.load()) {
        // One pointer is taken per pass and both checks use it. Two calls of Current could lie on
        // either side of a change and differ without a torn record.
        const settings::SettingsPtr s = h.state().settings().Current();
        // A configuration change is one record: never half of one.
        EXPECT_EQ(s->include_paths.empty(), s->extra_php_extensions.empty());
        // Paths, extension and version 8.1 are set together on even rounds and replaced together
        // on odd ones, so a mix of the two would break one of the equalities. The settings before
        // the first round fit as well.
        EXPECT_EQ(s->include_paths.empty(), s->php_version != "8.1");
        seen += s->include_paths.size() + s->diagnostics_disabled_rules.size();
        // These reads go through the other lookups while the writer changes what they depend on;
        // the sum only gives their results a use.
        seen += h.state().settings().PhpVersionFor(tree.Path("multi/a")).size();
        seen += h.state().settings().IncludePathsFor(tree.Path("multi")).size();
        seen += h.server().WorkspaceFolders().size();
        seen += h.state().formatting().ResolveFormattingSettings(tree.Path("multi"))->align[0];
      }
      EXPECT_GT(seen, 0u);
    });
  }
  // Takes frames off the harness's queue during the run, waiting at most 50 ms at a time so that
  // it notices the end soon.
  std::thread drain([&] {
    while (!done.load()) (void)h.Next(50);
  });
  const std::string include = tree.Path("app");
  for (int round = 0; round < 200; ++round) {
    // Round 0 sets the values and adds the folder, round 1 takes both back; the last round, 199,
    // leaves them off.
    const bool on = round % 2 == 0;
    h.Call(
        R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{)" +
        std::string(on ? R"("phpQuenrix":{"phpVersion":"8.1","includePaths":[")" + include +
                             R"("],"extraPhpExtensions":["inc"]},)"
                       : R"("phpQuenrix":{"phpVersion":"8.3","includePaths":[],)"
                         R"("extraPhpExtensions":[]},)") +
        R"("diagnostics":{"disabledRules":["r)" + std::to_string(round) +
        R"("]},"alignArrayArrows":)" + (on ? "true" : "false") + "}}}");
    const std::string folder = tree.Uri("multi/b");
    h.Call(
        R"({"jsonrpc":"2.0","method":"workspace/didChangeWorkspaceFolders","params":{"event":{)" +
        std::string(on ? R"("added":[{"uri":")" + folder + R"(","name":"b"}],"removed":[])"
                       : R"("added":[],"removed":[{"uri":")" + folder + R"(","name":"b"}])") +
        "}}}");
  }
  // Must come before the joins: the readers and the drain thread loop until they see it.
  done.store(true);
  for (std::thread& t : readers) t.join();
  drain.join();
}

}  // namespace
}  // namespace phpq::lsp::session
