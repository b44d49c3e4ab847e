#include "debugadapter/dap_connection.h"

#include <errno.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "base/sched/executor.h"
#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/dap_handlers.h"
#include "debugadapter/log.h"
#include "debugadapter/process.h"

namespace phpq::debugadapter {

DapConnection::DapConnection(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DapConnection::~DapConnection() {
  std::unique_lock lock(handlers_mu_);
  handlers_done_.wait(lock, [&] { return running_handlers_ == 0; });
  lock.unlock();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void DapConnection::Wake() {
  uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

std::optional<base::Error> DapConnection::Serve(std::stop_token stop) {
  std::stop_callback on_stop(stop, [this] {
    stop_.request_stop();
    Wake();
  });
  FdSource source(in_fd_, wake_fd_);
  DapFrameReader reader(source);
  for (;;) {
    if (stop.stop_requested())
      return base::Error("dap: stopped by a signal", base::ErrorKind::kCancelled);
    auto frame = reader.ReadFrame();
    if (stop.stop_requested())
      return base::Error("dap: stopped by a signal", base::ErrorKind::kCancelled);
    if (closed_.load()) return std::nullopt;
    if (!frame) return base::Wrap(frame.error(), "dap: reading a message");
    if (!*frame) return std::nullopt;  // end of input
    auto message = DecodeDapMessage(**frame);
    if (!message) return base::Wrap(message.error(), "dap: reading a message");
    Spawn([this, m = std::move(*message)] { Dispatch(m); });
  }
}

void DapConnection::Spawn(std::function<void()> work) {
  {
    std::lock_guard lock(handlers_mu_);
    ++running_handlers_;
  }
  // A handler may wait seconds for the debugger engine: a stage thread each.
  base::Executor::Default().PostLong([this, work = std::move(work)] {
    work();
    std::lock_guard lock(handlers_mu_);
    if (--running_handlers_ == 0) handlers_done_.notify_all();
  });
}

namespace {

// The name the log gives a message kind: "SetExceptionBreakpointsRequest".
std::string KindName(const DapMessage& message) {
  std::string type = message.type.value_or("");
  std::string word = (type == "event" ? message.event : message.command).value_or("");
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 32);
  if (!type.empty()) type[0] = char(type[0] - 32);
  return word + type;
}

}  // namespace

void DapConnection::Dispatch(const DapMessage& message) {
  if (message.type == "request") {
    const std::string& command = message.command.value_or("");
    if (const RequestHandler* handler = FindRequestHandler(command)) {
      (*handler)(*this, message);
      return;
    }
    DA_LOG("dap: unhandled message type {}", KindName(message));
    SendErrorResponse(message, "unsupported request: " + command);
    return;
  }
  DA_LOG("dap: unhandled message type {}", KindName(message));
}

int64_t DapConnection::NextSeq() {
  std::lock_guard lock(mu_);
  return ++seq_;
}

void DapConnection::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      DA_LOG("dap: writing a message failed: {}", strerror(errno));
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void DapConnection::SendJson(std::string_view message) {
  std::string frame = DapFrame(message);
  std::lock_guard lock(mu_);
  WriteAll(frame);
}

void DapConnection::SendResponse(const DapMessage& request, bool success, RawJson body) {
  DapResponse response;
  response.seq = NextSeq();
  response.request_seq = request.seq.value_or(0);
  response.success = success;
  response.command = request.command.value_or("");
  response.body = std::move(body);
  Send(response);
}

void DapConnection::SendErrorResponse(int64_t request_seq, std::string_view command,
                                      std::string_view text) {
  DapResponse response;
  response.seq = NextSeq();
  response.request_seq = request_seq;
  response.success = false;
  response.command = std::string(command);
  response.body.bytes =
      WriteDapRecord(ErrorResponseBody{ErrorMessage{.id = 1, .format = std::string(text)}});
  Send(response);
}

void DapConnection::SendErrorResponse(const DapMessage& request, std::string_view text) {
  SendErrorResponse(request.seq.value_or(0), request.command.value_or(""), text);
}

void DapConnection::SendEvent(std::string_view event, RawJson body) {
  DapEvent message;
  message.seq = NextSeq();
  message.event = std::string(event);
  message.body = std::move(body);
  Send(message);
}

void DapConnection::Close() {
  if (closed_.exchange(true)) return;
  Wake();
}

void DapConnection::NoteProcess(const std::shared_ptr<ManagedProcess>& process, bool helper) {
  std::lock_guard lock(mu_);
  auto& list = helper ? helpers_ : processes_;
  std::erase_if(list, [](const auto& p) { return p.expired(); });
  list.push_back(process);
}

void DapConnection::ForgetProcesses() {
  std::lock_guard lock(mu_);
  processes_.clear();
}

ProcessResult DapConnection::StartNoted(const std::function<ProcessResult()>& start, bool helper) {
  std::shared_lock hold(starts_mu_);
  if (ending_) return base::Fail("the debug adapter is ending");
  auto process = start();
  if (process) NoteProcess(*process, helper);
  return process;
}

void DapConnection::KillProcesses() {
  std::vector<std::shared_ptr<ManagedProcess>> alive;
  std::unique_lock no_starts(starts_mu_);
  ending_ = true;
  {
    std::lock_guard lock(mu_);
    for (const auto* list : {&processes_, &helpers_}) {
      for (const auto& p : *list) {
        if (auto process = p.lock()) alive.push_back(std::move(process));
      }
    }
  }
  for (const auto& process : alive) process->Kill();
}

std::shared_ptr<DebugSession> DapConnection::CurrentSession() {
  std::lock_guard lock(mu_);
  return session_;
}

std::shared_ptr<DebugSession> DapConnection::SwapSession(std::shared_ptr<DebugSession> session) {
  std::lock_guard lock(mu_);
  session_.swap(session);
  return session;
}

base::Result<std::string_view> RequestArguments(const DapMessage& request) {
  const std::string& bytes = request.arguments.bytes;
  if (bytes.empty()) return std::string_view("{}");
  if (bytes.front() != '{') {
    return base::Fail("arguments are not an object", base::ErrorKind::kInvalidInput);
  }
  return std::string_view(bytes);
}

}  // namespace phpq::debugadapter
