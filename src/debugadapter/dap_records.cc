#include "debugadapter/dap_records.h"

namespace phpq::debugadapter {

#define DAP_MESSAGE_FIELDS(X)                       \
  X(seq, "seq", kWhenSet, ReadField)                \
  X(type, "type", kWhenSet, ReadField)              \
  X(request_seq, "request_seq", kAlways, ReadField) \
  X(success, "success", kAlways, ReadField)         \
  X(command, "command", kWhenSet, ReadField)        \
  X(event, "event", kWhenSet, ReadField)            \
  X(message, "message", kWhenSet, ReadField)        \
  X(arguments, "arguments", kWhenSet, ReadField)    \
  X(body, "body", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(DapMessage, DAP_MESSAGE_FIELDS, true)

#define DAP_REQUEST_FIELDS(X)               \
  X(seq, "seq", kAlways, ReadField)         \
  X(type, "type", kAlways, ReadField)       \
  X(command, "command", kAlways, ReadField) \
  X(arguments, "arguments", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(DapRequest, DAP_REQUEST_FIELDS, false)

#define DAP_RESPONSE_FIELDS(X)                      \
  X(seq, "seq", kAlways, ReadField)                 \
  X(type, "type", kAlways, ReadField)               \
  X(request_seq, "request_seq", kAlways, ReadField) \
  X(success, "success", kAlways, ReadField)         \
  X(command, "command", kAlways, ReadField)         \
  X(body, "body", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(DapResponse, DAP_RESPONSE_FIELDS, false)

#define DAP_EVENT_FIELDS(X)             \
  X(seq, "seq", kAlways, ReadField)     \
  X(type, "type", kAlways, ReadField)   \
  X(event, "event", kAlways, ReadField) \
  X(body, "body", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(DapEvent, DAP_EVENT_FIELDS, false)

#define ERROR_MESSAGE_FIELDS(X)   \
  X(id, "id", kAlways, ReadField) \
  X(format, "format", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ErrorMessage, ERROR_MESSAGE_FIELDS, false)

#define ERROR_RESPONSE_BODY_FIELDS(X) X(error, "error", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ErrorResponseBody, ERROR_RESPONSE_BODY_FIELDS, false)

#define CAPABILITIES_FIELDS(X)                                                                \
  X(supportsConfigurationDoneRequest, "supportsConfigurationDoneRequest", kAlways, ReadField) \
  X(supportsEvaluateForHovers, "supportsEvaluateForHovers", kAlways, ReadField)               \
  X(supportTerminateDebuggee, "supportTerminateDebuggee", kAlways, ReadField)                 \
  X(supportsSetVariable, "supportsSetVariable", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Capabilities, CAPABILITIES_FIELDS, false)

#define THREAD_FIELDS(X)          \
  X(id, "id", kAlways, ReadField) \
  X(name, "name", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Thread, THREAD_FIELDS, false)

#define THREADS_BODY_FIELDS(X) X(threads, "threads", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ThreadsBody, THREADS_BODY_FIELDS, false)

#define BREAKPOINT_FIELDS(X)                  \
  X(verified, "verified", kAlways, ReadField) \
  X(line, "line", kWhenSet, ReadField)        \
  X(message, "message", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(Breakpoint, BREAKPOINT_FIELDS, false)

#define SET_BREAKPOINTS_BODY_FIELDS(X) X(breakpoints, "breakpoints", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(SetBreakpointsBody, SET_BREAKPOINTS_BODY_FIELDS, false)

// Read forgivingly: it also comes in the setBreakpoints arguments.
#define SOURCE_FIELDS(X)               \
  X(name, "name", kWhenSet, ReadField) \
  X(path, "path", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Source, SOURCE_FIELDS, true)

#define STACK_FRAME_FIELDS(X)             \
  X(id, "id", kAlways, ReadField)         \
  X(name, "name", kAlways, ReadField)     \
  X(line, "line", kAlways, ReadField)     \
  X(column, "column", kAlways, ReadField) \
  X(source, "source", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(StackFrame, STACK_FRAME_FIELDS, false)

#define STACK_TRACE_BODY_FIELDS(X)                  \
  X(stackFrames, "stackFrames", kAlways, ReadField) \
  X(totalFrames, "totalFrames", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(StackTraceBody, STACK_TRACE_BODY_FIELDS, false)

#define SCOPE_FIELDS(X)                                           \
  X(name, "name", kAlways, ReadField)                             \
  X(variablesReference, "variablesReference", kAlways, ReadField) \
  X(expensive, "expensive", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Scope, SCOPE_FIELDS, false)

#define SCOPES_BODY_FIELDS(X) X(scopes, "scopes", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ScopesBody, SCOPES_BODY_FIELDS, false)

#define VARIABLE_FIELDS(X)              \
  X(name, "name", kAlways, ReadField)   \
  X(value, "value", kAlways, ReadField) \
  X(type, "type", kAlways, ReadField)   \
  X(variablesReference, "variablesReference", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(Variable, VARIABLE_FIELDS, false)

#define VARIABLES_BODY_FIELDS(X) X(variables, "variables", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(VariablesBody, VARIABLES_BODY_FIELDS, false)

#define EVALUATE_BODY_FIELDS(X)           \
  X(result, "result", kAlways, ReadField) \
  X(type, "type", kAlways, ReadField)     \
  X(variablesReference, "variablesReference", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(EvaluateBody, EVALUATE_BODY_FIELDS, false)

#define CONTINUE_BODY_FIELDS(X) X(allThreadsContinued, "allThreadsContinued", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ContinueBody, CONTINUE_BODY_FIELDS, false)

#define OUTPUT_EVENT_BODY_FIELDS(X)           \
  X(category, "category", kAlways, ReadField) \
  X(output, "output", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(OutputEventBody, OUTPUT_EVENT_BODY_FIELDS, false)

#define EXITED_EVENT_BODY_FIELDS(X) X(exitCode, "exitCode", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ExitedEventBody, EXITED_EVENT_BODY_FIELDS, false)

#define STOPPED_EVENT_BODY_FIELDS(X)      \
  X(reason, "reason", kAlways, ReadField) \
  X(threadId, "threadId", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(StoppedEventBody, STOPPED_EVENT_BODY_FIELDS, false)

#define SOURCE_BREAKPOINT_FIELDS(X) X(line, "line", kAlways, ReadTruncatedInt)
PHPQ_DAP_DEFINE_CODEC(SourceBreakpoint, SOURCE_BREAKPOINT_FIELDS, true)

#define SET_BREAKPOINTS_ARGUMENTS_FIELDS(X) \
  X(source, "source", kAlways, ReadField)   \
  X(breakpoints, "breakpoints", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(SetBreakpointsArguments, SET_BREAKPOINTS_ARGUMENTS_FIELDS, true)

#define SCOPES_ARGUMENTS_FIELDS(X) X(frameId, "frameId", kAlways, ReadTruncatedInt)
PHPQ_DAP_DEFINE_CODEC(ScopesArguments, SCOPES_ARGUMENTS_FIELDS, true)

#define VARIABLES_ARGUMENTS_FIELDS(X) \
  X(variablesReference, "variablesReference", kAlways, ReadTruncatedInt)
PHPQ_DAP_DEFINE_CODEC(VariablesArguments, VARIABLES_ARGUMENTS_FIELDS, true)

#define EVALUATE_ARGUMENTS_FIELDS(X) X(expression, "expression", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(EvaluateArguments, EVALUATE_ARGUMENTS_FIELDS, true)

#define DISCONNECT_ARGUMENTS_FIELDS(X) \
  X(terminateDebuggee, "terminateDebuggee", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(DisconnectArguments, DISCONNECT_ARGUMENTS_FIELDS, false)

#define SERVER_CONFIG_FIELDS(X)             \
  X(command, "command", kAlways, ReadField) \
  X(docRoot, "docRoot", kAlways, ReadField) \
  X(router, "router", kAlways, ReadField)   \
  X(urlPath, "urlPath", kAlways, ReadField) \
  X(webPort, "webPort", kAlways, ReadPort)  \
  X(openBrowser, "openBrowser", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(ServerConfig, SERVER_CONFIG_FIELDS, false)

#define LAUNCH_CONFIG_FIELDS(X)                         \
  X(mode, "mode", kAlways, ReadField)                   \
  X(phpBin, "phpBin", kAlways, ReadField)               \
  X(program, "program", kAlways, ReadField)             \
  X(args, "args", kAlways, ReadField)                   \
  X(cwd, "cwd", kAlways, ReadField)                     \
  X(env, "env", kAlways, ReadField)                     \
  X(port, "port", kAlways, ReadPort)                    \
  X(xdebugIniPath, "xdebugIniPath", kAlways, ReadField) \
  X(generateIni, "generateIni", kAlways, ReadField)     \
  X(pathMappings, "pathMappings", kAlways, ReadField)   \
  X(server, "server", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(LaunchConfig, LAUNCH_CONFIG_FIELDS, false)

#define ATTACH_CONFIG_FIELDS(X)               \
  X(port, "port", kAlways, ReadPort)          \
  X(hostname, "hostname", kAlways, ReadField) \
  X(pathMappings, "pathMappings", kAlways, ReadField)
PHPQ_DAP_DEFINE_CODEC(AttachConfig, ATTACH_CONFIG_FIELDS, false)

#define PHP_PROBE_OUTPUT_FIELDS(X)           \
  X(loaded, "loaded", kWhenSet, ReadField)   \
  X(version, "version", kWhenSet, ReadField) \
  X(ext_dir, "ext_dir", kWhenSet, ReadField)
PHPQ_DAP_DEFINE_CODEC(PhpProbeOutput, PHP_PROBE_OUTPUT_FIELDS, true)

namespace {

template <class T>
std::optional<base::Error> RoundTrip(std::string_view bytes, std::string* out) {
  T record;
  if (auto error = ReadDapRecord(bytes, &record)) return error;
  *out = WriteDapRecord(record);
  return std::nullopt;
}

}  // namespace

const std::vector<DapRecordCodec>& DapRecordCodecs() {
#define PHPQ_DAP_CODEC_ENTRY_(Type) DapRecordCodec{#Type, &RoundTrip<Type>},
  static const std::vector<DapRecordCodec> kCodecs = {PHPQ_DAP_RECORDS_(PHPQ_DAP_CODEC_ENTRY_)};
#undef PHPQ_DAP_CODEC_ENTRY_
  return kCodecs;
}

}  // namespace phpq::debugadapter
