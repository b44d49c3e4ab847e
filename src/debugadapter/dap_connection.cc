#include "debugadapter/dap_connection.h"

#include <errno.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "debugadapter/byte_source.h"
#include "debugadapter/dap_codec.h"
#include "debugadapter/dap_handlers.h"
#include "debugadapter/log.h"
#include "debugadapter/process.h"

namespace phpq::debugadapter {

namespace json = boost::json;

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
  std::thread([this, work = std::move(work)] {
    work();
    std::lock_guard lock(handlers_mu_);
    if (--running_handlers_ == 0) handlers_done_.notify_all();
  }).detach();
}

namespace {

// The name the log gives a message kind: "SetExceptionBreakpointsRequest".
std::string KindName(const json::object& message) {
  std::string word(message.at("type").get_string() == "event" ? message.at("event").get_string()
                                                              : message.at("command").get_string());
  std::string type(message.at("type").get_string());
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 32);
  if (!type.empty()) type[0] = char(type[0] - 32);
  return word + type;
}

}  // namespace

void DapConnection::Dispatch(const json::object& message) {
  if (message.at("type").get_string() == "request") {
    std::string_view command = message.at("command").get_string();
    if (const RequestHandler* handler = FindRequestHandler(command)) {
      (*handler)(*this, message);
      return;
    }
    DA_LOG("dap: unhandled message type {}", KindName(message));
    SendErrorResponse(message, "unsupported request: " + std::string(command));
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

void DapConnection::Send(const json::object& message) {
  std::string frame = EncodeDapFrame(message);
  std::lock_guard lock(mu_);
  WriteAll(frame);
}

void DapConnection::SendResponse(const json::object& request, bool success, json::value body) {
  json::object response;
  response["seq"] = NextSeq();
  response["type"] = "response";
  response["request_seq"] = request.at("seq");
  response["success"] = success;
  response["command"] = request.at("command");
  if (!body.is_null()) response["body"] = std::move(body);
  Send(response);
}

void DapConnection::SendErrorResponse(int64_t request_seq, std::string_view command,
                                      std::string_view text) {
  json::object response;
  response["seq"] = NextSeq();
  response["type"] = "response";
  response["request_seq"] = request_seq;
  response["success"] = false;
  response["command"] = command;
  response["body"] = json::object{{"error", json::object{{"id", 1}, {"format", text}}}};
  Send(response);
}

void DapConnection::SendErrorResponse(const json::object& request, std::string_view text) {
  const json::value& seq = request.at("seq");
  int64_t n = seq.is_int64() ? seq.get_int64() : static_cast<int64_t>(seq.get_uint64());
  SendErrorResponse(n, request.at("command").get_string(), text);
}

void DapConnection::SendEvent(std::string_view event, json::value body) {
  json::object message;
  message["seq"] = NextSeq();
  message["type"] = "event";
  message["event"] = event;
  if (!body.is_null()) message["body"] = std::move(body);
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

void DapConnection::KillProcesses() {
  std::vector<std::shared_ptr<ManagedProcess>> alive;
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

base::Result<json::object> RequestArguments(const json::object& request) {
  const json::value* args = request.if_contains("arguments");
  if (args == nullptr || args->is_null()) return json::object();
  if (!args->is_object())
    return base::Fail("arguments are not an object", base::ErrorKind::kInvalidInput);
  return args->get_object();
}

}  // namespace phpq::debugadapter
