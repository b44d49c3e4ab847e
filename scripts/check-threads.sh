#!/usr/bin/env bash
# Threads come from the scheduler (src/base/sched): lists every use of
# std::thread, std::jthread, std::async or pthread_create elsewhere under src/
# and tools/ and fails when there is one. std::this_thread and
# std::thread::hardware_concurrency are no thread. check-layering.sh runs it.
#   scripts/check-threads.sh [DIR...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=("$root/src" "$root/tools")
hits="$(grep -rnE 'std::j?thread\b([^:]|$)|std::async\b|\bpthread_create\b' "${dirs[@]}" --include='*.cc' --include='*.h' \
  | grep -v "/src/base/sched/" || true)"
if [ -n "$hits" ]; then
  echo "$hits" | sed "s|^$root/||; s|\$|  (start threads through base/sched)|" >&2
  exit 1
fi
