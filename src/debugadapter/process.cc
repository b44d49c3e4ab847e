#include "debugadapter/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Boost.Process 1.81 uses boost::optional without including it.
#include <boost/optional.hpp>
// clang-format off
#include <boost/asio/post.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/process/v2/posix/default_launcher.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/start_dir.hpp>
#include <boost/process/v2/stdio.hpp>
// clang-format on
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

extern char** environ;

namespace phpq::debugadapter {

namespace asio = boost::asio;
namespace bp = boost::process::v2;

namespace {

// Runs in the child before exec, after the standard streams were set up.
// The child leads a process group of its own, so ending it also ends what it
// started (a server a wrapper script or a framework command runs). Ignored signals would stay
// ignored across exec, and a blocked one blocked, so both go back to their defaults. Every
// descriptor but 0-2 (and the launcher's own close-on-exec error pipe) is closed here: Boost 1.81's
// own close_all skips the gaps between its whitelist entries.
struct CleanChild {
  template <class Launcher>
  boost::system::error_code on_exec_setup(Launcher& launcher, const std::filesystem::path&,
                                          const char* const*&) {
    ::setpgid(0, 0);
    std::vector<int> keep = launcher.fd_whitelist;
    std::sort(keep.begin(), keep.end());
    int next = 0;
    for (int fd : keep) {
      if (fd > next) ::syscall(SYS_close_range, next, fd - 1, 0);
      next = std::max(next, fd + 1);
    }
    ::syscall(SYS_close_range, next, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
      if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
    }
    return {};
  }
};

std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 255;
}

}  // namespace

// What the I/O thread keeps of a child until it ended: the process handle,
// both pipes and their buffers.
struct ProcessStarter : std::enable_shared_from_this<ProcessStarter> {
  ProcessStarter(asio::io_context& io, std::shared_ptr<ManagedProcess> p, OutputWriter o,
                 OutputWriter e)
      : process(std::move(p)), out_pipe(io), err_pipe(io), out(std::move(o)), err(std::move(e)) {}

  std::shared_ptr<ManagedProcess> process;
  std::optional<bp::basic_process_handle<asio::any_io_executor>> handle;
  asio::readable_pipe out_pipe;
  asio::readable_pipe err_pipe;
  OutputWriter out, err;
  char out_buffer[4096];
  char err_buffer[4096];
  int remaining = 3;  // the exit and two ends of output
  int raw_status = 0;

  void Pump(asio::readable_pipe& pipe, char* buffer, const OutputWriter& writer) {
    pipe.async_read_some(asio::buffer(buffer, 4096),
                         [self = shared_from_this(), &pipe, buffer, &writer](
                             const boost::system::error_code& ec, size_t n) {
                           if (n > 0 && writer) writer(std::string_view(buffer, n));
                           if (ec) return self->Done();
                           self->Pump(pipe, buffer, writer);
                         });
  }

  // Before the wait is started nothing reaps the child, so its pid is its own.
  void Adopt(int pid) {
    // Also from this side, so a Kill right after the start reaches the group.
    ::setpgid(pid, pid);
    process->pid_ = pid;
    process->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  }

  void Start() {
    Pump(out_pipe, out_buffer, out);
    Pump(err_pipe, err_buffer, err);
    handle->async_wait([self = shared_from_this()](const boost::system::error_code& ec, int raw) {
      self->raw_status = ec ? (255 << 8) : raw;
      self->process->reaped_.store(true);
      self->Done();
    });
  }

  void Done() {
    if (--remaining == 0) process->status_.Put(StatusOf(raw_status));
  }
};

ManagedProcess::~ManagedProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

std::optional<base::Error> ManagedProcess::Kill() {
  if (pid_ <= 0 || pidfd_ < 0 || reaped_.load()) return std::nullopt;
  // The group first: while its unreaped leader holds the number, the group is
  // the one it started.
  ::kill(-pid_, SIGKILL);
  // Through the pidfd, so a reaped child's reused pid is never hit.
  if (::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) {
    return base::Error(std::string("killing process: ") + std::strerror(errno));
  }
  return std::nullopt;
}

std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  std::unordered_map<std::string, size_t> where;
  auto add = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    auto [it, fresh] = where.emplace(name, merged.size());
    if (fresh) {
      merged.push_back(entry);
    } else {
      merged[it->second] = entry;
    }
  };
  for (const auto& e : base) add(e);
  for (const auto& e : extra) add(e);
  return merged;
}

std::string FindExecutable(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  for (const std::string& dir : SplitAt(path ? path : "/usr/bin:/bin", ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

base::Result<std::shared_ptr<ManagedProcess>> StartProcess(
    asio::io_context& io, const std::string& program, const std::vector<std::string>& args,
    const std::string& cwd, const std::vector<std::string>& extra_env, OutputWriter out,
    OutputWriter err) {
  auto fail = [&](const std::string& cause) {
    return base::Fail("starting " + program + ": " + cause);
  };
  std::string exe = FindExecutable(program);
  if (exe.empty()) return fail("not found on the search path");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env = MergeEnvironment(env, extra_env);
  std::vector<const char*> env_pointers;
  for (const auto& e : env) env_pointers.push_back(e.c_str());
  env_pointers.push_back(nullptr);

  auto process = std::make_shared<ManagedProcess>();
  auto starter = std::make_shared<ProcessStarter>(io, process, std::move(out), std::move(err));
  boost::system::error_code ec;
  std::filesystem::path start_dir =
      cwd.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(cwd);
  if (ec) return fail(ec.message());
  bp::posix::default_launcher launcher;
  launcher.env = env_pointers.data();
  // The launcher announces the fork to its executor's context, and the child
  // then registers that context's descriptors anew. The adapter's context
  // is run by other threads meanwhile, which is unsafe, and under load a
  // child died there ("epoll re-registration: Bad file descriptor") before
  // it could start. A context of its own, with nothing registered, is told.
  asio::io_context fork_context;
  bp::basic_process<asio::any_io_executor> child =
      launcher(fork_context.get_executor(), ec, std::filesystem::path(exe), args,
               bp::process_stdio{nullptr, starter->out_pipe, starter->err_pipe},
               bp::process_start_dir(start_dir), CleanChild{});
  if (ec) return fail(ec.message());
  const int pid = child.id();
  starter->Adopt(pid);
  // Detached, so no destructor kills it; until it is waited for nothing
  // reaps it, so the adapter's own handle of the pid finds this child.
  (void)child.detach();
  starter->handle.emplace(io.get_executor(), pid);
  asio::post(io, [starter] { starter->Start(); });
  return process;
}

base::Result<std::shared_ptr<ManagedProcess>> StartCommand(
    asio::io_context& io, std::string_view command_line, const std::string& cwd,
    const std::vector<std::string>& extra_env, OutputWriter out, OutputWriter err) {
  std::vector<std::string> words = SplitWords(command_line);
  if (words.empty()) return base::Fail("starting a command: the command line is empty");
  std::string program = words.front();
  words.erase(words.begin());
  return StartProcess(io, program, words, cwd, extra_env, std::move(out), std::move(err));
}

base::Result<std::shared_ptr<ManagedProcess>> StartPhp(
    asio::io_context& io, const std::string& interpreter, const std::string& ini_path,
    const std::vector<std::string>& options, const std::string& program,
    const std::vector<std::string>& args, const std::string& cwd,
    const std::vector<std::string>& extra_env, OutputWriter out, OutputWriter err) {
  std::vector<std::string> argv;
  if (!ini_path.empty()) {
    argv.push_back("-c");
    argv.push_back(ini_path);
  }
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProcess(io, interpreter, argv, cwd, extra_env, std::move(out), std::move(err));
}

}  // namespace phpq::debugadapter
