#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "debugadapter/dap_marshal.h"
#include "debugadapter/dap_records.h"
#include "debugadapter/debug_session.h"

namespace phpq::debugadapter {

// The adapter's side of the Debug Adapter Protocol on two descriptors
// (standard input and output in the program). Every request is handled on a
// thread of its own, so answers may leave in another order than requests came.
class ManagedProcess;

class DapConnection {
 public:
  DapConnection(int in_fd, int out_fd);
  // Waits for the handlers and session threads still running.
  ~DapConnection();
  DapConnection(const DapConnection&) = delete;
  DapConnection& operator=(const DapConnection&) = delete;

  // The read loop. Returns nothing after the end of the input or Close, a
  // kCancelled error when `stop` was requested, and the failure when a frame
  // cannot be read.
  std::optional<base::Error> Serve(std::stop_token stop);

  // Runs the handler of one decoded message on the calling thread.
  void Dispatch(const DapMessage& message);

  // Writes one message as a whole frame; a failed write is logged.
  template <class Message>
  void Send(const Message& message) {
    SendJson(WriteDapRecord(message));
  }
  int64_t NextSeq();

  // The common frame of every response; without a body record the body is
  // left out.
  void SendResponse(const DapMessage& request, bool success, RawJson body = {});
  template <class Body>
  void SendResponse(const DapMessage& request, bool success, const Body& body) {
    SendResponse(request, success, RawJson{WriteDapRecord(body)});
  }
  void SendErrorResponse(int64_t request_seq, std::string_view command, std::string_view text);
  void SendErrorResponse(const DapMessage& request, std::string_view text);
  void SendEvent(std::string_view event, RawJson body = {});
  template <class Body>
  void SendEvent(std::string_view event, const Body& body) {
    SendEvent(event, RawJson{WriteDapRecord(body)});
  }

  // Ends the read loop; later calls do nothing.
  void Close();
  bool closed() const { return closed_.load(); }

  // Runs `work` on a thread of its own that the destructor waits for: the
  // session's loops, its process waiter and background requests use the
  // connection until they end.
  void Spawn(std::function<void()> work);

  // The I/O thread, for handlers that open sockets and start processes.
  void SetIo(boost::asio::io_context* io) { io_ = io; }
  boost::asio::io_context* io() const { return io_; }
  // Requested when Serve sees its own token requested (a signal).
  std::stop_token stop_token() const { return stop_.get_token(); }

  // Every process the adapter starts is noted here from its start, so the
  // adapter's end kills it even while no session holds it yet. A helper (the
  // interpreter's probe) is no debuggee: a disconnect never leaves it running.
  void NoteProcess(const std::shared_ptr<ManagedProcess>& process, bool helper = false);
  // Runs `start` and notes the process it started as one step: the adapter's
  // end waits for a start under way, and once it has begun no process starts
  // (an error is returned instead), so nothing started is left running.
  ProcessResult StartNoted(const std::function<ProcessResult()>& start, bool helper = false);
  // Leaves the noted debuggees running (a disconnect that keeps the debuggee).
  void ForgetProcesses();
  // The adapter's end: kills every noted process and refuses later starts.
  void KillProcesses();

  // The session slot.
  std::shared_ptr<DebugSession> CurrentSession();
  // Puts `session` in the slot and gives back what was there.
  std::shared_ptr<DebugSession> SwapSession(std::shared_ptr<DebugSession> session);

 private:
  void Wake();
  void SendJson(std::string_view message);
  void WriteAll(std::string_view bytes);

  const int in_fd_;
  const int out_fd_;
  int wake_fd_ = -1;

  std::mutex mu_;  // writes of frames, seq and the session slot
  int64_t seq_ = 0;
  std::shared_ptr<DebugSession> session_;
  boost::asio::io_context* io_ = nullptr;
  std::vector<std::weak_ptr<ManagedProcess>> processes_;  // under mu_
  std::vector<std::weak_ptr<ManagedProcess>> helpers_;    // under mu_
  std::shared_mutex starts_mu_;  // shared by starts, taken whole by the end
  bool ending_ = false;          // under starts_mu_
  std::stop_source stop_;
  std::atomic<bool> closed_{false};

  std::mutex handlers_mu_;
  std::condition_variable handlers_done_;
  int running_handlers_ = 0;
};

// A request's arguments as JSON text: "{}" when absent or null, an error when
// they are something other than an object.
base::Result<std::string_view> RequestArguments(const DapMessage& request);

// Reads a request's arguments into `out`: the error above, or a strict
// record's first member of the wrong kind.
template <class Arguments>
std::optional<base::Error> ReadArguments(const DapMessage& request, Arguments* out) {
  auto text = RequestArguments(request);
  if (!text) return text.error();
  return ReadDapRecord(*text, out);
}

}  // namespace phpq::debugadapter
