#!/usr/bin/env bash
# Threads come from the scheduler (src/base/sched): lists every use of
# std::thread or std::jthread elsewhere under src/ and fails when there is
# one. std::this_thread and std::thread::hardware_concurrency are no thread.
# src/debugadapter is not checked yet.
#   scripts/check-threads.sh [SRC_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/src}"
hits="$(grep -rnE 'std::j?thread\b([^:]|$)' "$src" --include='*.cc' --include='*.h' \
  | grep -v "^$src/base/sched/" | grep -v "^$src/debugadapter/" || true)"
if [ -n "$hits" ]; then
  echo "$hits" | sed "s|^$root/||; s|\$|  (start threads through base/sched)|" >&2
  exit 1
fi
