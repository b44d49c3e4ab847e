/*
 * Checks how template documents are recognised, how their semantic tokens are encoded, and when
 * their diagnostics are sent. The timer tests drive a manual clock, so delays are exact and no
 * test sleeps. The publishing tests use a real directory and workspace, because whether a list is
 * stored as well as sent depends on the state of the index.
 */
#include "lsp/formatting/template_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "lsp/diagnostics/pipeline.h"

namespace phpq::lsp::formatting {
namespace {

namespace fs = std::filesystem;
using templates::TemplateTokenSpan;

// The language id alone is enough, and so is the suffix, even when the editor reports "php".
// Suffixes match in any case, but "/p/tpl" has no dot and therefore no suffix.
TEST(TemplateDocumentTest, LanguageOrSuffix) {
  const struct {
    const char* language;
    const char* path;
    bool is_template;
  } cases[] = {
      {"tessary", "/p/notes.txt", true},
      {"", "/p/views/home.tpl", true},
      {"", "/p/views/HOME.TPL", true},
      {"", "C:\\p\\views\\home.Tessary", true},
      {"php", "/p/views/page.tessary.html", true},
      {"php", "/p/a.php", false},
      {"", "/p/tpl", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemplateDocument(c.language, c.path), c.is_template) << c.path;
  }
}

TEST(TemplateTokensTest, EncodedInLineAndStartOrder) {
  // Out of order: a later line first, then two tokens of one line reversed.
  const std::vector<TemplateTokenSpan> spans = {{3, 4, 2, 5}, {1, 10, 3, 2}, {1, 2, 2, 0}};
  EXPECT_EQ(EncodeTokenSpans(spans),
            (std::vector<uint32_t>{1, 2, 2, 0, 0,     // line 1, absolute start
                                   0, 8, 3, 2, 0,     // same line: relative start
                                   2, 4, 2, 5, 0}));  // later line: absolute start
  EXPECT_TRUE(EncodeTokenSpans({}).empty());
  EXPECT_TRUE(EncodeTemplateSemanticTokens("plain text, no tags\n").empty());
  EXPECT_FALSE(EncodeTemplateSemanticTokens("{{ name }}\n").empty());
}

// Publications the timers made, with the text each carried.
struct Published {
  // Guards texts, so that Add and Get may run on different threads; Get returns a copy, which the
  // caller can compare without the lock.
  std::mutex mu;
  std::vector<std::string> texts;
  void Add(std::string text) {
    std::lock_guard lock(mu);
    texts.push_back(std::move(text));
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(mu);
    return texts;
  }
};

class TemplateTimersTest : public ::testing::Test {
 protected:
  // The order of these members matters: timers_ is built from clock_ and table_ from timers_, and
  // destruction runs in reverse, so table_ goes first.
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  base::Timers timers_{clock_};
  Published published_;
  TemplateDiagnosticsTimers table_{timers_};

  void Change(const std::string& path, const std::string& text) {
    // The text is captured by value because the callback runs later, when the caller's string may
    // be gone.
    table_.Schedule(path, [this, text] { published_.Add(text); });
  }
};

// Each change restarts a wait of 250 ms. The changes come at 0, 200 and 400 ms, so nothing is out
// at 649 and "three" alone is published at 650. Pending stays at one since a path has a single
// timer.
TEST_F(TemplateTimersTest, BurstPublishesOnceAfterTheLastChange) {
  Change("/p/a.tpl", "one");
  clock_->Advance(std::chrono::milliseconds(200));
  Change("/p/a.tpl", "two");
  clock_->Advance(std::chrono::milliseconds(200));
  Change("/p/a.tpl", "three");
  clock_->Advance(std::chrono::milliseconds(249));
  EXPECT_TRUE(published_.Get().empty());
  EXPECT_EQ(table_.Pending(), 1u);
  clock_->Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(published_.Get(), (std::vector<std::string>{"three"}));
  EXPECT_EQ(table_.Pending(), 0u);
  clock_->Advance(std::chrono::seconds(5));
  EXPECT_EQ(published_.Get().size(), 1u);
}

TEST_F(TemplateTimersTest, CloseBeforeFiringPublishesNothing) {
  Change("/p/a.tpl", "one");
  Change("/p/b.tpl", "other");
  clock_->Advance(std::chrono::milliseconds(100));
  // The result tells whether a timer was waiting, so a second cancel of the same path gives false.
  // The other path keeps its timer.
  EXPECT_TRUE(table_.Cancel("/p/a.tpl"));
  EXPECT_FALSE(table_.Cancel("/p/a.tpl"));
  clock_->Advance(std::chrono::seconds(1));
  EXPECT_EQ(published_.Get(), (std::vector<std::string>{"other"}));
}

TEST_F(TemplateTimersTest, StopCancelsAndRefusesNewTimers) {
  Change("/p/a.tpl", "one");
  table_.Stop();
  Change("/p/a.tpl", "two");
  clock_->Advance(std::chrono::seconds(1));
  EXPECT_TRUE(published_.Get().empty());
  // Asks the underlying timers rather than the table, to show that Stop left nothing scheduled
  // there.
  EXPECT_EQ(timers_.Pending(), 0u);
}

class TemplatePublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("tmpldocs-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& rel, const std::string& text) {
    const fs::path path = root_ + "/" + rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
  }
  std::string root_;
};

// The "if" has no closing tag, which must yield at least one diagnostic.
constexpr std::string_view kUnclosed = "{% if shown %}\n<p>{{ title }}</p>\n";

TEST_F(TemplatePublishTest, SentAndStoredThenOnlySentWithTheMarker) {
  const std::string path = Write("views/page.tpl", std::string(kUnclosed));
  auto created = workspace::Workspace::CreateWithoutCache(root_, "8.3");
  ASSERT_TRUE(created.has_value());
  auto ws = *created;
  ws->MarkVendorReady();
  std::vector<std::pair<std::string, size_t>> sent;
  // Records the URI and the length of each list sent; sent must outlive the sink, which refers to
  // it.
  const DiagnosticsSink sink = [&](std::string_view uri, const auto& list) {
    sent.emplace_back(std::string(uri), list.size());
  };

  // The dependencies' marker and no index yet: published, not stored.
  Write(std::string(diagnostics::kComposerMarkerPath), "{}");
  ASSERT_TRUE(diagnostics::IndexPendingWithDependencies(ws.get()));
  PublishTemplateDiagnostics(ws.get(), "file://" + path, path, kUnclosed, nullptr, sink);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "file://" + path);
  EXPECT_GT(sent[0].second, 0u);
  EXPECT_FALSE(ws->DiagnosticsOf(path).second);

  // The call returns an error or nothing, so an empty result means the index is built. From here
  // on a publication is stored too.
  ASSERT_FALSE(ws->EnsureIndexed({}).has_value());
  PublishTemplateDiagnostics(ws.get(), "file://" + path, path, kUnclosed, nullptr, sink);
  ASSERT_EQ(sent.size(), 2u);
  const auto [cached, found] = ws->DiagnosticsOf(path);
  EXPECT_TRUE(found);
  EXPECT_EQ(cached.size(), sent[1].second);

  // Fixed: an empty list is stored and sent too.
  PublishTemplateDiagnostics(ws.get(), "file://" + path, path, "<p>fine</p>\n", nullptr, sink);
  ASSERT_EQ(sent.size(), 3u);
  // An empty list still has to be sent, since a client keeps showing the previous diagnostics
  // until a new list replaces them.
  EXPECT_EQ(sent[2].second, 0u);
  EXPECT_TRUE(ws->DiagnosticsOf(path).first.empty());
}

TEST_F(TemplatePublishTest, OutsideEveryWorkspaceTheTextsOwnNamesCount) {
  const std::string text = "{% set title = 'a' %}{{ title }}{{ missing }}\n";
  // With no workspace the variables come from the text itself, and the list of filters stays
  // empty.
  const templates::KnownNames names = CollectTemplateNames(nullptr, "/x/a.tpl", text, nullptr);
  EXPECT_NE(std::find(names.variables.begin(), names.variables.end(), "title"),
            names.variables.end());
  EXPECT_TRUE(names.filters.empty());
  const auto list = TemplateDocumentDiagnostics(nullptr, "/x/a.tpl", text, nullptr);
  // Counts the messages that name "missing": exactly one is expected, while title, set in the same
  // text, must appear in none.
  size_t about_missing = 0;
  for (const auto& d : list) about_missing += d.message.find("missing") != std::string::npos;
  for (const auto& d : list) EXPECT_EQ(d.message.find("title"), std::string::npos) << d.message;
  EXPECT_EQ(about_missing, 1u);
}

}  // namespace
}  // namespace phpq::lsp::formatting
