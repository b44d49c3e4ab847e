#include "large_stack.h"

#include <pthread.h>

#include <cstddef>

namespace phpq::tools {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kAnalysisStack = size_t{256} << 20;
#else
constexpr size_t kAnalysisStack = size_t{64} << 20;
#endif

void* RunBody(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void RunOnAnalysisStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kAnalysisStack) == 0 &&
              pthread_create(&thread, &attr, RunBody, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    fn();
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace phpq::tools
