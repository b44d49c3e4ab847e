#pragma once

// The Debug Adapter Protocol's messages, the arguments the adapter reads and
// the bodies it writes. Every record has one field list (dap_records.cc) from
// which its reader and writer are generated; the list's order is the order
// members are written in.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugadapter/dap_marshal.h"

namespace phpq::debugadapter {

// Any message as read: the members of requests, responses and events.
struct DapMessage {
  std::optional<int64_t> seq;
  std::optional<std::string> type, command, event;
  RawJson arguments;  // requests
  int64_t request_seq = 0;
  bool success = false;
  std::optional<std::string> message;
  RawJson body;  // responses and events
};

struct DapRequest {
  int64_t seq = 0;
  std::string type = "request";
  std::string command;
  RawJson arguments;
};

struct DapResponse {
  int64_t seq = 0;
  std::string type = "response";
  int64_t request_seq = 0;
  bool success = false;
  std::string command;
  RawJson body;
};

struct DapEvent {
  int64_t seq = 0;
  std::string type = "event";
  std::string event;
  RawJson body;
};

// Bodies.
struct ErrorMessage {
  int64_t id = 0;
  std::string format;
};
struct ErrorResponseBody {
  ErrorMessage error;
};
struct Capabilities {
  bool supportsConfigurationDoneRequest = false;
  bool supportsEvaluateForHovers = false;
  bool supportTerminateDebuggee = false;
  bool supportsSetVariable = false;
};
struct Thread {
  int64_t id = 0;
  std::string name;
};
struct ThreadsBody {
  std::vector<Thread> threads;
};
struct Breakpoint {
  bool verified = false;
  std::optional<int64_t> line;
  std::optional<std::string> message;
};
struct SetBreakpointsBody {
  std::vector<Breakpoint> breakpoints;
};
struct Source {
  std::optional<std::string> name;
  std::string path;
};
struct StackFrame {
  int64_t id = 0;
  std::string name;
  int64_t line = 0;
  int64_t column = 0;
  Source source;
};
struct StackTraceBody {
  std::vector<StackFrame> stackFrames;
  int64_t totalFrames = 0;
};
struct Scope {
  std::string name;
  int64_t variablesReference = 0;
  bool expensive = false;
};
struct ScopesBody {
  std::vector<Scope> scopes;
};
struct Variable {
  std::string name;
  std::string value;
  std::string type;
  int64_t variablesReference = 0;
};
struct VariablesBody {
  std::vector<Variable> variables;
};
struct EvaluateBody {
  std::string result;
  std::string type;
  int64_t variablesReference = 0;
};
struct ContinueBody {
  bool allThreadsContinued = false;
};
struct OutputEventBody {
  std::string category;
  std::string output;
};
struct ExitedEventBody {
  int64_t exitCode = 0;
};
struct StoppedEventBody {
  std::string reason;
  int64_t threadId = 0;
};

// Arguments. The breakpoint, scope, variable and evaluate arguments are read
// forgivingly: a member of the wrong kind counts as absent.
struct SourceBreakpoint {
  int64_t line = 0;
};
struct SetBreakpointsArguments {
  Source source;
  std::vector<SourceBreakpoint> breakpoints;
};
struct ScopesArguments {
  int64_t frameId = 0;
};
struct VariablesArguments {
  int64_t variablesReference = 0;
};
struct EvaluateArguments {
  std::string expression;
};
struct DisconnectArguments {
  std::optional<bool> terminateDebuggee;
};

struct ServerConfig {
  std::string command, docRoot, router, urlPath, openBrowser;
  int64_t webPort = 0;
};

// The launch request's arguments (the editor's launch configuration).
struct LaunchConfig {
  std::string mode, phpBin, program, cwd, xdebugIniPath;
  std::vector<std::string> args;
  std::map<std::string, std::string> env, pathMappings;
  int64_t port = 0;
  bool generateIni = false;
  ServerConfig server;
};

struct AttachConfig {
  int64_t port = 0;
  std::string hostname;
  std::map<std::string, std::string> pathMappings;
};

// What the interpreter probe prints.
struct PhpProbeOutput {
  std::optional<bool> loaded;
  std::optional<std::string> version;
  std::optional<std::string> ext_dir;
};

#define PHPQ_DAP_RECORDS_(X) \
  X(DapMessage)              \
  X(DapRequest)              \
  X(DapResponse)             \
  X(DapEvent)                \
  X(ErrorMessage)            \
  X(ErrorResponseBody)       \
  X(Capabilities)            \
  X(Thread)                  \
  X(ThreadsBody)             \
  X(Breakpoint)              \
  X(SetBreakpointsBody)      \
  X(Source)                  \
  X(StackFrame)              \
  X(StackTraceBody)          \
  X(Scope)                   \
  X(ScopesBody)              \
  X(Variable)                \
  X(VariablesBody)           \
  X(EvaluateBody)            \
  X(ContinueBody)            \
  X(OutputEventBody)         \
  X(ExitedEventBody)         \
  X(StoppedEventBody)        \
  X(SourceBreakpoint)        \
  X(SetBreakpointsArguments) \
  X(ScopesArguments)         \
  X(VariablesArguments)      \
  X(EvaluateArguments)       \
  X(DisconnectArguments)     \
  X(ServerConfig)            \
  X(LaunchConfig)            \
  X(AttachConfig)            \
  X(PhpProbeOutput)

PHPQ_DAP_RECORDS_(PHPQ_DAP_DECLARE_CODEC)

// Each record by name, read from bytes and written back (for the codec's tests).
struct DapRecordCodec {
  std::string_view name;
  // `out` gets the written bytes, or the read's first error returns.
  std::optional<base::Error> (*round_trip)(std::string_view bytes, std::string* out);
};
const std::vector<DapRecordCodec>& DapRecordCodecs();

}  // namespace phpq::debugadapter
