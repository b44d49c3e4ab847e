#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "debugadapter/queues.h"

namespace phpq::debugadapter {

// Receives a child's output chunk by chunk, on the I/O thread.
using OutputWriter = std::function<void(std::string_view)>;

class ManagedProcess;
using ProcessResult = base::Result<std::shared_ptr<ManagedProcess>>;
// Runs a process start (the function it is given) and returns what it gave:
// the adapter's starter notes the process in the same step.
using StartThrough = std::function<ProcessResult(const std::function<ProcessResult()>&)>;

// One started child process. Its end is watched from the start: the wait ends
// once it exited and both its output pipes reached their end. Destroying it
// leaves a running child alone.
class ManagedProcess {
 public:
  // Sends the kill signal to the process and its process group (each child
  // leads one), until the process was reaped; the error of sending it.
  std::optional<base::Error> Kill();
  // The exit status: the code of a normal exit, 128 + the signal's number when
  // a signal ended it.
  int Wait() const { return status_.Wait(); }
  std::optional<int> WaitFor(std::chrono::steady_clock::duration limit) const {
    return status_.WaitFor(limit);
  }
  bool ended() const { return status_.TryGet().has_value(); }
  int pid() const { return pid_; }

  ManagedProcess() = default;
  ~ManagedProcess();
  ManagedProcess(const ManagedProcess&) = delete;
  ManagedProcess& operator=(const ManagedProcess&) = delete;

 private:
  friend struct ProcessStarter;
  int pid_ = -1;
  int pidfd_ = -1;
  std::atomic<bool> reaped_{false};
  OneShot<int> status_;
};

// Starts `program` (looked up on the search path when it holds no "/") with
// `args`. Standard input is empty; output goes to the writers, or nowhere.
// The working directory is `cwd` when not empty; `extra_env` entries
// ("NAME=VALUE") follow the adapter's own environment, a later one for the
// same name winning. Signals the adapter ignores or blocks are reset.
base::Result<std::shared_ptr<ManagedProcess>> StartProcess(
    boost::asio::io_context& io, const std::string& program, const std::vector<std::string>& args,
    const std::string& cwd, const std::vector<std::string>& extra_env, OutputWriter out,
    OutputWriter err);

// A command line split at runs of white space (no quoting): the program and its arguments.
base::Result<std::shared_ptr<ManagedProcess>> StartCommand(
    boost::asio::io_context& io, std::string_view command_line, const std::string& cwd,
    const std::vector<std::string>& extra_env, OutputWriter out, OutputWriter err);

// The interpreter with "-c INI" (when `ini_path` is not empty), the options,
// the program and its arguments.
base::Result<std::shared_ptr<ManagedProcess>> StartPhp(
    boost::asio::io_context& io, const std::string& interpreter, const std::string& ini_path,
    const std::vector<std::string>& options, const std::string& program,
    const std::vector<std::string>& args, const std::string& cwd,
    const std::vector<std::string>& extra_env, OutputWriter out, OutputWriter err);

// The environment a child gets: `base` entries, then `extra` ones, one entry
// per name, a later entry winning (in the place of the first).
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& extra);

// `name` itself when it holds a "/", else its first executable file on the
// search path; empty when there is none.
std::string FindExecutable(const std::string& name);

// Words of a command line, split at runs of white space.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace phpq::debugadapter
