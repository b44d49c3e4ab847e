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
#include "debugadapter/dap_records.h"

extern char** environ;

namespace phpq::debugadapter::session_tool {

// What the tool sends that the adapter's records do not write as it wants:
// requests list their command first, as this tool always printed them.
struct ToolRequest {
  std::string command;
  RawJson arguments;
  // Filled in by Send, which overwrites whatever the caller put here.
  int64_t seq = 0;
  std::string type = "request";
};
struct InitializeArguments {
  std::string adapterID;
};
struct LaunchArguments {
  std::string program;
  std::vector<std::string> args;
  // The one field of these records written under kWhenSet; without a port the launch request does
  // not mention it.
  std::optional<int64_t> port;
};
struct ThreadArguments {
  int64_t threadId = 0;
};
struct EvaluateInFrame {
  std::string expression;
  int64_t frameId = 0;
};
// Each message printed with the way it went.
struct Printed {
  std::string dir;
  RawJson msg;
};

PHPQ_DAP_DECLARE_CODEC(ToolRequest)
PHPQ_DAP_DECLARE_CODEC(InitializeArguments)
PHPQ_DAP_DECLARE_CODEC(LaunchArguments)
PHPQ_DAP_DECLARE_CODEC(ThreadArguments)
PHPQ_DAP_DECLARE_CODEC(EvaluateInFrame)
PHPQ_DAP_DECLARE_CODEC(Printed)

#define TOOL_REQUEST_FIELDS(X)                  \
  X(command, "command", kAlways, ReadField)     \
  X(arguments, "arguments", kAlways, ReadField) \
  X(seq, "seq", kAlways, ReadField)             \
  X(type, "type", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ToolRequest, TOOL_REQUEST_FIELDS, false)
#define INITIALIZE_ARGUMENTS_FIELDS(X) X(adapterID, "adapterID", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(InitializeArguments, INITIALIZE_ARGUMENTS_FIELDS, false)
#define LAUNCH_ARGUMENTS_FIELDS(X)          \
  X(program, "program", kAlways, ReadField) \
  X(args, "args", kAlways, ReadField)       \
  X(port, "port", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(LaunchArguments, LAUNCH_ARGUMENTS_FIELDS, false)
#define THREAD_ARGUMENTS_FIELDS(X) X(threadId, "threadId", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ThreadArguments, THREAD_ARGUMENTS_FIELDS, false)
#define EVALUATE_IN_FRAME_FIELDS(X)               \
  X(expression, "expression", kAlways, ReadField) \
  X(frameId, "frameId", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(EvaluateInFrame, EVALUATE_IN_FRAME_FIELDS, false)
#define PRINTED_FIELDS(X)           \
  X(dir, "dir", kAlways, ReadField) \
  X(msg, "msg", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Printed, PRINTED_FIELDS, false)

}  // namespace phpq::debugadapter::session_tool

namespace {

using namespace phpq::debugadapter;
using namespace phpq::debugadapter::session_tool;

// Compared with the clock once per turn of the event loop in main, before the next event is taken.
constexpr auto kLimit = std::chrono::seconds(60);

// Runs the adapter as a child process and talks to it over two pipes, on one thread. Start must
// succeed before anything else is called; then requests are sent and awaited in turn, and Finish
// is called once at the end. Events that arrive while a response is awaited go into events_, from
// which NextEvent takes them first.
class Adapter {
 public:
  bool Start(const std::string& path) {
    int in[2], out[2];
    // Close-on-exec leaves the child with just the copies made on descriptors 0 and 1. If it also
    // inherited the write end of its own input, it would not see end of file when Finish closes
    // in_.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    // The path is used as given, with no search through PATH. The child gets no arguments, and
    // shares this tool's environment and standard error.
    bool ok = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) == 0;
    // The child's pipe ends are closed here in the parent too, so that the adapter's exit shows up
    // in Next as the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    source_.emplace(out[0], -1);
    reader_.emplace(*source_);
    return ok;
  }

  void Send(ToolRequest message) {
    message.seq = ++seq_;
    std::string body = WriteDapRecord(message);
    Print("out", body);
    std::string frame = DapFrame(body);
    size_t done = 0;
    // A write may take just part of the frame: if 60 of 100 bytes go out, the next turn starts at
    // byte 60 with 40 left.
    while (done < frame.size()) {
      ssize_t n = ::write(in_, frame.data() + done, frame.size() - done);
      // With SIGPIPE ignored in main, writing to an adapter that has gone gives -1 here and does
      // not kill the tool.
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Requests without arguments send an empty object.
  int64_t Request(std::string command, RawJson arguments = {"{}"}) {
    Send(ToolRequest{.command = std::move(command), .arguments = std::move(arguments)});
    // The number Send has just given out, which is what Await needs to find the response.
    return seq_;
  }
  template <class Arguments>
  int64_t Request(std::string command, const Arguments& arguments) {
    // The argument is already a RawJson, so the plain overload is chosen over this template and
    // the call does not recurse.
    return Request(std::move(command), RawJson{WriteDapRecord(arguments)});
  }

  // The next message from the adapter, printed; nullopt at its end.
  std::optional<DapMessage> Next() {
    auto frame = reader_->ReadFrame();
    // A failed read, the end of the stream and a message that does not decode all come back as
    // nullopt, so callers have one case to test.
    if (!frame || !*frame) return std::nullopt;
    auto message = DecodeDapMessage(**frame);
    if (!message) return std::nullopt;
    Print("in", **frame);
    return *message;
  }

  // Reads until the response to `seq`; events on the way are kept for later.
  std::optional<DapMessage> Await(int64_t seq) {
    // An event may overtake a response: a stop can be reported before configurationDone is
    // answered, and would be lost if it were not queued. Responses to other requests are printed
    // by Next and then dropped.
    for (;;) {
      auto m = Next();
      if (!m) return std::nullopt;
      if (m->type == "response" && m->request_seq == seq) return m;
      if (m->type == "event") events_.push_back(*m);
    }
  }

  // Queued events come first because they arrived before anything still unread. Responses met on
  // the way are skipped.
  std::optional<DapMessage> NextEvent() {
    if (!events_.empty()) {
      auto e = events_.front();
      events_.pop_front();
      return e;
    }
    for (;;) {
      auto m = Next();
      if (!m) return std::nullopt;
      if (m->type == "event") return m;
    }
  }

  // Closing the pipe tells the adapter that its input is over, and has to come before the wait, or
  // an adapter reading to end of file would not exit. Returns the exit status in the way of a
  // shell: exit 3 gives 3, death by signal 9 gives 137.
  int Finish() {
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static void Print(const char* dir, std::string_view message) {
    // The message is JSON already and is embedded as it stands, not quoted as a string. The flush
    // lets a reader of the output follow the session live.
    std::cout << WriteDapRecord(Printed{dir, RawJson{std::string(message)}}) << std::endl;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int64_t seq_ = 0;
  // Declared before reader_, which is built on it, so that it is destroyed after it.
  std::optional<FdSource> source_;
  std::optional<DapFrameReader> reader_;
  std::deque<DapMessage> events_;
};

int Usage() {
  std::cerr << "usage: dap-session [--adapter PATH] [--port N] [--break FILE:LINE]... "
               "[--eval EXPR]... [--next N] PROGRAM [ARG]...\n";
  return 2;
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the adapter does not start, the launch fails or the
// adapter ends with a nonzero status, and 0 otherwise.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::string adapter_path = DEBUGADAPTER_BIN;
  int64_t port = 0;
  int next = 0;
  std::map<std::string, std::vector<SourceBreakpoint>> breaks;
  std::vector<std::string> evals;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      // Moves i forward as well, so the loop does not meet the value again as an argument.
      return std::string(argv[++i]);
    };
    // Once PROGRAM is known, the rest belongs to it, even words that look like options of this
    // tool.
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
        // One spelling per file: src/../f.php:3 and f.php:8 land in the same entry. A
        // setBreakpoints request replaces the earlier breakpoints of its source, so a file's lines
        // have to go out together.
        std::string file = std::filesystem::absolute(v->substr(0, colon)).lexically_normal();
        breaks[file].push_back({std::atoll(v->c_str() + colon + 1)});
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
  adapter.Await(adapter.Request("initialize", InitializeArguments{"phpquenrix"}));
  LaunchArguments launch;
  launch.program = std::filesystem::absolute(program[0]).lexically_normal().string();
  launch.args.assign(program.begin() + 1, program.end());
  if (port != 0) launch.port = port;
  auto launched = adapter.Await(adapter.Request("launch", launch));
  bool ok = launched && launched->success;
  if (ok) {
    // Breakpoints are sent before configurationDone, so they are in place when the program is let
    // go.
    for (auto& [file, lines] : breaks) {
      SetBreakpointsArguments set;
      set.source.path = file;
      set.breakpoints = lines;
      adapter.Await(adapter.Request("setBreakpoints", set));
    }
    adapter.Await(adapter.Request("configurationDone"));
    bool first = true;
    int steps_left = next;
    while (std::chrono::steady_clock::now() < deadline) {
      auto event = adapter.NextEvent();
      if (!event) break;
      const std::string name = event->event.value_or("");
      if (name == "terminated") break;
      if (name != "stopped") continue;
      auto stack = adapter.Await(adapter.Request("stackTrace", ThreadArguments{1}));
      // Stays in use when the stack request fails or brings no frames; otherwise the id of the top
      // frame replaces it.
      int64_t frame = 1000;
      StackTraceBody frames;
      // ReadDapRecord returns an error, so a false result means that the body was read.
      if (stack && stack->success && !stack->body.empty() &&
          !ReadDapRecord(stack->body.bytes, &frames) && !frames.stackFrames.empty()) {
        frame = frames.stackFrames[0].id;
      }
      auto scopes = adapter.Await(adapter.Request("scopes", ScopesArguments{frame}));
      ScopesBody found;
      if (scopes && scopes->success && !scopes->body.empty() &&
          !ReadDapRecord(scopes->body.bytes, &found) && !found.scopes.empty()) {
        adapter.Await(
            adapter.Request("variables", VariablesArguments{found.scopes[0].variablesReference}));
      }
      for (const auto& e : evals) {
        adapter.Await(adapter.Request("evaluate", EvaluateInFrame{e, frame}));
      }
      // With --next 2 the first and second stops each send next, and the third sends continue.
      // After that, first is false and later stops just continue.
      if (first && steps_left > 0) {
        --steps_left;
        adapter.Await(adapter.Request("next", ThreadArguments{1}));
        continue;
      }
      first = false;
      adapter.Await(adapter.Request("continue", ThreadArguments{1}));
    }
  }
  // Sent after a failed launch too, so the adapter is asked to end before Finish closes its input.
  adapter.Await(adapter.Request("disconnect", DisconnectArguments{true}));
  int status = adapter.Finish();
  return ok && status == 0 ? 0 : 1;
}
