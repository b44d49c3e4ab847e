#!/usr/bin/env bash
# Builds and runs the tests: scripts/test.sh [release|asan|tsan]
#   release: every test, the corpus tests over real code bases included;
#   asan:    every test but the corpus tests, under ASan + UBSan;
#   tsan:    the tests labelled "concurrency", under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
scripts/build.sh "$flavour"
case "$flavour" in
  release) filter=() ;;
  asan) filter=(-LE corpus) ;;
  tsan) filter=(-L concurrency) ;;
esac
ctest --test-dir "build/$flavour" --output-on-failure -j"$(nproc)" "${filter[@]}"
