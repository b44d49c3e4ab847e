#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

#include "base/sched/executor.h"

namespace phpq::debugadapter {

// The one I/O thread: it runs the io_context that owns sockets, child
// processes, pipes and timers. Nothing posted to it may block.
class IoLoop {
 public:
  IoLoop()
      : work_(boost::asio::make_work_guard(context_)),
        thread_(base::StartCountedThread([this] { context_.run(); })) {}
  ~IoLoop() {
    work_.reset();
    context_.stop();
    thread_.join();
  }
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  boost::asio::io_context& context() { return context_; }
  bool OnLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  base::CountedThread thread_;
};

// Marks a descriptor close-on-exec: Asio opens sockets without it, and no child
// may inherit the adapter's sockets.
void SetCloseOnExec(int fd);

}  // namespace phpq::debugadapter
