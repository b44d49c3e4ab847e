// dap-session [--adapter PATH] [--port N] [--break FILE:LINE]... [--eval EXPR]... [--next N]
//             PROGRAM [ARG]...
// Launches PROGRAM under debugadapter: initialize, launch, setBreakpoints,
// configurationDone; at each stop the stack, scopes, Locals and evaluations;
// `next` N times at the first stop, then continue; disconnect after
// terminated. Prints each message as {"dir":"out"|"in","msg":{...}}.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"

extern char** environ;

namespace {

namespace json = boost::json;
using namespace phpq::debugadapter;

constexpr auto kLimit = std::chrono::seconds(60);

class Adapter {
 public:
  bool Start(const std::string& path) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    bool ok = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    source_.emplace(out[0], -1);
    reader_.emplace(*source_);
    return ok;
  }

  void Send(json::object message) {
    message["seq"] = ++seq_;
    message["type"] = "request";
    Print("out", message);
    std::string frame = DapFrame(json::serialize(message));
    size_t done = 0;
    while (done < frame.size()) {
      ssize_t n = ::write(in_, frame.data() + done, frame.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  int64_t Request(std::string command, json::object arguments = {}) {
    Send(json::object{{"command", command}, {"arguments", std::move(arguments)}});
    return seq_;
  }

  // The next message from the adapter, printed; nullopt at its end.
  std::optional<json::object> Next() {
    auto frame = reader_->ReadFrame();
    if (!frame || !*frame) return std::nullopt;
    if (!DecodeDapMessage(**frame)) return std::nullopt;
    json::object message = json::parse(**frame).as_object();
    Print("in", message);
    return message;
  }

  // Reads until the response to `seq`; events on the way are kept for later.
  std::optional<json::object> Await(int64_t seq) {
    for (;;) {
      auto m = Next();
      if (!m) return std::nullopt;
      if (m->at("type") == "response" && m->at("request_seq").to_number<int64_t>() == seq) return m;
      if (m->at("type") == "event") events_.push_back(*m);
    }
  }

  std::optional<json::object> NextEvent() {
    if (!events_.empty()) {
      auto e = events_.front();
      events_.pop_front();
      return e;
    }
    for (;;) {
      auto m = Next();
      if (!m) return std::nullopt;
      if (m->at("type") == "event") return m;
    }
  }

  int Finish() {
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static void Print(const char* dir, const json::object& message) {
    std::cout << json::serialize(json::object{{"dir", dir}, {"msg", message}}) << std::endl;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int64_t seq_ = 0;
  std::optional<FdSource> source_;
  std::optional<DapFrameReader> reader_;
  std::deque<json::object> events_;
};

int Usage() {
  std::cerr << "usage: dap-session [--adapter PATH] [--port N] [--break FILE:LINE]... "
               "[--eval EXPR]... [--next N] PROGRAM [ARG]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::string adapter_path = DEBUGADAPTER_BIN;
  int64_t port = 0;
  int next = 0;
  std::map<std::string, json::array> breaks;
  std::vector<std::string> evals;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (!program.empty()) {
      program.push_back(arg);
    } else if (arg == "--adapter" || arg == "--port" || arg == "--break" || arg == "--eval" ||
               arg == "--next") {
      auto v = value();
      if (!v) return Usage();
      try {
        if (arg == "--adapter") adapter_path = *v;
        if (arg == "--port") port = std::stoll(*v);
        if (arg == "--next") next = std::stoi(*v);
      } catch (const std::exception&) {
        return Usage();
      }
      if (arg == "--eval") evals.push_back(*v);
      if (arg == "--break") {
        size_t colon = v->rfind(':');
        if (colon == std::string::npos) return Usage();
        std::string file = std::filesystem::absolute(v->substr(0, colon)).lexically_normal();
        breaks[file].push_back(json::object{{"line", std::atoll(v->c_str() + colon + 1)}});
      }
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      program.push_back(arg);
    }
  }
  if (program.empty()) return Usage();

  Adapter adapter;
  if (!adapter.Start(adapter_path)) {
    std::cerr << "dap-session: cannot start " << adapter_path << "\n";
    return 1;
  }
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  adapter.Await(adapter.Request("initialize", {{"adapterID", "phpquenrix"}}));
  json::array args;
  for (size_t i = 1; i < program.size(); ++i) args.push_back(json::string(program[i]));
  json::object launch{
      {"program", std::filesystem::absolute(program[0]).lexically_normal().string()},
      {"args", std::move(args)}};
  if (port != 0) launch["port"] = port;
  auto launched = adapter.Await(adapter.Request("launch", std::move(launch)));
  bool ok = launched && launched->at("success").as_bool();
  if (ok) {
    for (auto& [file, lines] : breaks) {
      adapter.Await(adapter.Request("setBreakpoints",
                                    {{"source", {{"path", file}}}, {"breakpoints", lines}}));
    }
    adapter.Await(adapter.Request("configurationDone"));
    bool first = true;
    int steps_left = next;
    while (std::chrono::steady_clock::now() < deadline) {
      auto event = adapter.NextEvent();
      if (!event) break;
      std::string_view name = event->at("event").as_string();
      if (name == "terminated") break;
      if (name != "stopped") continue;
      auto stack = adapter.Await(adapter.Request("stackTrace", {{"threadId", 1}}));
      int64_t frame = 1000;
      if (stack && stack->at("success").as_bool()) {
        const auto& frames = stack->at("body").at("stackFrames").as_array();
        if (!frames.empty()) frame = frames[0].at("id").to_number<int64_t>();
      }
      auto scopes = adapter.Await(adapter.Request("scopes", {{"frameId", frame}}));
      if (scopes && scopes->at("success").as_bool()) {
        int64_t locals = scopes->at("body")
                             .at("scopes")
                             .as_array()[0]
                             .at("variablesReference")
                             .to_number<int64_t>();
        adapter.Await(adapter.Request("variables", {{"variablesReference", locals}}));
      }
      for (const auto& e : evals) {
        adapter.Await(adapter.Request("evaluate", {{"expression", e}, {"frameId", frame}}));
      }
      if (first && steps_left > 0) {
        --steps_left;
        adapter.Await(adapter.Request("next", {{"threadId", 1}}));
        continue;
      }
      first = false;
      adapter.Await(adapter.Request("continue", {{"threadId", 1}}));
    }
  }
  adapter.Await(adapter.Request("disconnect", {{"terminateDebuggee", true}}));
  int status = adapter.Finish();
  return ok && status == 0 ? 0 : 1;
}
