#pragma once

// A tree of projects and a server whose session handlers a test calls
// directly, for the session tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lsp/document_paths.h"
#include "lsp/marshal.h"
#include "lsp/session/session.h"

namespace phpq::lsp::session::testing {

namespace fs = std::filesystem;

// A tree of projects in a temporary folder: `multi` without a manifest
// holding the projects a and b (three projects), `app` with a manifest and
// PHP files and a package below it.
class Tree {
 public:
  explicit Tree(const std::string& name) {
    root_ = (fs::temp_directory_path() / ("session-" + std::to_string(::getpid()) + "-" + name))
                .string();
    fs::remove_all(root_);
    Write("multi/a/composer.json", R"({"require":{"php":"^8.2"}})");
    Write("multi/a/A.php", "<?php\nclass A {}\n");
    Write("multi/b/composer.json", "{}");
    Write("multi/b/B.php", "<?php\nclass B {}\n");
    Write("multi/notes.txt", "no PHP");
    Write("app/composer.json", "{}");
    Write("app/App.php", "<?php\nclass App {}\n");
    Write("app/pkg/composer.json", "{}");
    Write("app/pkg/Pkg.php", "<?php\nclass Pkg {}\n");
    ::setenv("PHPQUENRIX_CACHE_DIR", Path("cache").c_str(), 1);
  }
  ~Tree() { fs::remove_all(root_); }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  std::string Uri(const std::string& rel) const { return PathToUri(Path(rel)); }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel)) << text;
  }

 private:
  std::string root_;
};

// A server whose handlers the test calls directly; its output is read back
// with a connection of the test's own.
class Harness {
 public:
  Harness() {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(out_), 0);
    conn_ = std::make_unique<RpcConn>(in_[0], out_[1]);
    server_ = std::make_unique<Server>(*conn_, "");
    events_ = std::make_unique<ServerEvents>(*server_);
    auto stored = std::make_unique<StoredProjectSettings>(state_.settings());
    projects_ = std::make_unique<projects::Projects>(server_->documents(), events_.get(),
                                                     std::move(stored));
    session_ = std::make_unique<Session>(Session{*server_, *projects_, state_, nullptr, nullptr});
    RegisterSessionHandlers(*session_);
    reader_ = std::make_unique<RpcConn>(out_[0], -1);
    reading_ = std::thread([this] {
      for (;;) {
        ReadOutcome r = reader_->ReadMessage();
        if (r.status != ReadOutcome::kMessage) break;
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(r.message));
        cv_.notify_all();
      }
    });
  }
  ~Harness() {
    projects_->Stop();
    projects_->Join();
    projects_->CloseAll();
    ::close(out_[1]);
    reading_.join();
    for (int fd : {in_[0], in_[1], out_[0]}) ::close(fd);
  }

  void Call(const std::string& body, const RequestContext& ctx = {}) {
    Message m;
    ASSERT_FALSE(UnmarshalJSON(body, &m)) << body;
    server_->Dispatch(ctx, m);
  }
  // The next frame written, waiting at most 30 s; none when nothing comes.
  std::optional<Message> Next(int timeout_ms = 30000) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return !frames_.empty(); })) {
      return std::nullopt;
    }
    Message m = std::move(frames_.front());
    frames_.pop_front();
    return m;
  }
  // Frames until the answer to `id`, the notifications before it kept.
  Message AnswerTo(std::string_view id, std::vector<Message>* before = nullptr) {
    for (;;) {
      std::optional<Message> m = Next();
      if (!m) {
        ADD_FAILURE() << "no answer to " << id;
        return {};
      }
      if (m->id && m->id->bytes == id && m->method.empty()) return *m;
      if (before) before->push_back(*m);
    }
  }
  void Initialize(const std::vector<std::string>& folder_uris) {
    std::string folders;
    for (const std::string& uri : folder_uris) {
      folders += std::string(folders.empty() ? "" : ",") + R"({"uri":")" + uri + R"(","name":"f"})";
    }
    Call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"workspaceFolders":[)" +
         folders + "]}}");
    (void)AnswerTo("1");
  }
  std::set<std::string> OpenRoots() {
    std::set<std::string> roots;
    projects_->registry().ForEach(
        [&](const projects::ProjectPtr& p) { roots.insert(p->ProjectRoot()); });
    return roots;
  }

  Server& server() { return *server_; }
  projects::Projects& projects() { return *projects_; }
  SessionState& state() { return state_; }
  Session& session() { return *session_; }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::unique_ptr<RpcConn> conn_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<ServerEvents> events_;
  SessionState state_;
  std::unique_ptr<projects::Projects> projects_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<RpcConn> reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Message> frames_;
  std::thread reading_;
};

}  // namespace phpq::lsp::session::testing
