#!/usr/bin/env bash
# Configures and builds into build/<flavour> (release by default; "asan" adds
# AddressSanitizer and UndefinedBehaviorSanitizer, "tsan" ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
case "$flavour" in
  release) flags=() ;;
  asan) flags=(-DPHPQ_SANITIZE=ON -DPHPQ_BENCH=OFF) ;;
  tsan) flags=(-DPHPQ_TSAN=ON -DPHPQ_BENCH=OFF) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
# PHPQ_JOBS caps the parallel jobs (default: all cores).
# Objects are shared between checkouts through ccache when it is installed.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# Debug information names the build folder; hits across checkouts need this.
export CCACHE_NOHASHDIR=1
cmake -S . -B "build/$flavour" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$flavour" -j"${PHPQ_JOBS:-$(nproc)}" ${2:+--target "${@:2}"}  # targets after the flavour: only those
