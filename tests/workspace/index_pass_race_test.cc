// The whole index pass under concurrency: lookups racing the pass, and a
// cancellation in each stage, after which the workspace still finishes a
// later pass.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "workspace/log.h"
#include "workspace/workspace.h"

namespace phpq::workspace {
namespace {

namespace fs = std::filesystem;

// Requests the stop when a log line starts with the trigger text after the
// root.
class StopOnLine final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  StopOnLine(std::string trigger, std::stop_source stop)
      : trigger_(std::move(trigger)), stop_(std::move(stop)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.find(trigger_) != std::string_view::npos) stop_.request_stop();
  }
  void flush_() override {}

 private:
  std::string trigger_;
  std::stop_source stop_;
};

class IndexPassRaceTest : public ::testing::Test {
 protected:
  IndexPassRaceTest() {
    root_ = fs::temp_directory_path() / ("phpq-index-race-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    for (int i = 0; i < 60; ++i) {
      const std::string n = std::to_string(i);
      std::ofstream(root_ / ("f" + n + ".php"))
          << "<?php\nrequire_once __DIR__ . '/f" << (i + 1) % 60 << ".php';\nclass C" << n
          << " extends C" << (i + 1) % 60
          << " {\n  public function m($a) { $b = $a; return $b; }\n}\n"
          << "function f" << n << "() { return new C" << n << "(); }\n// TODO: item " << n << "\n";
    }
  }
  ~IndexPassRaceTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(IndexPassRaceTest, LookupsRaceThePass) {
  auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
  std::atomic<bool> done{false};
  std::vector<std::jthread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        (void)ws->LookupSymbol("C7");
        (void)ws->EdgesTo("C8");
        (void)ws->ScopeAt((root_ / "f3.php").string(), 20);
        (void)ws->AffectedFiles();
        (void)ws->TodoMarkersSnapshot();
      }
    });
  }
  IndexOutcome outcome = ws->IndexProject({});
  ws->ReferencesDone()->Wait();
  done = true;
  readers.clear();
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(ws->LastPassCounts().parsed, 60u);
  EXPECT_NE(ws->LookupSymbol("C59"), nullptr);
  EXPECT_FALSE(ws->EdgesTo("C0").empty());
}

TEST_F(IndexPassRaceTest, CancelledInEachStage) {
  // The first line of each stage, or the line that ends the one before.
  for (const char* trigger : {"index pass:", "parse stage:", "include pass:", "include stage:"}) {
    SCOPED_TRACE(trigger);
    auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
    std::stop_source stop;
    auto sink = std::make_shared<StopOnLine>(trigger, stop);
    Log().sinks().push_back(sink);
    IndexOutcome outcome = ws->IndexProject(stop.get_token());
    Log().sinks().pop_back();
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->Is(base::ErrorKind::kCancelled));
    EXPECT_TRUE(ws->IndexDone()->Fired());
    EXPECT_FALSE(ws->IsIndexUpToDate());
    // The inference stage starts with the include pass: from there on its
    // edge writer signals, also when the include pass is the one cancelled.
    if (std::string_view(trigger).starts_with("include")) ws->ReferencesDone()->Wait();
    // A later pass over the same workspace completes.
    ws->ResetReadiness();
    IndexOutcome again = ws->IndexProject({});
    ASSERT_FALSE(again.error);
    ws->ReferencesDone()->Wait();
    EXPECT_NE(ws->LookupSymbol("C30"), nullptr);
    EXPECT_EQ(ws->TodoMarkersSnapshot().size(), 60u);
  }
}

TEST_F(IndexPassRaceTest, CancelledFromAnotherThread) {
  for (int delay_us : {0, 200, 1000, 5000}) {
    auto ws = Workspace::CreateWithoutCache(root_.string(), "").value();
    std::stop_source stop;
    std::jthread canceller([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      stop.request_stop();
    });
    (void)ws->IndexProject(stop.get_token());
    canceller.join();
    EXPECT_TRUE(ws->IndexDone()->Fired());
  }
}

}  // namespace
}  // namespace phpq::workspace
