#!/usr/bin/env bash
# Builds and runs the tests: scripts/test.sh [release|asan|tsan]
#   release: every test, the corpus tests over real code bases included;
#   asan:    every test but the corpus tests, under ASan + UBSan;
#   tsan:    the tests labelled "concurrency", under ThreadSanitizer (only
#            their binaries are built).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
if [ "$flavour" = tsan ]; then
  # Only the binaries of the concurrency-labelled tests are built.
  mapfile -t targets < <(sed -nE \
    's/^[[:space:]]*gtest_discover_tests\(([A-Za-z0-9_]+)[^)]*LABELS[^)]*concurrency.*/\1/p' \
    tests/*/CMakeLists.txt)
  scripts/build.sh tsan "${targets[@]}"
else
  scripts/build.sh "$flavour"
fi
case "$flavour" in
  release) filter=() ;;
  asan) filter=(-LE corpus) ;;
  tsan) filter=(-L concurrency) ;;
esac
ctest --test-dir "build/$flavour" --output-on-failure -j"${PHPQ_JOBS:-$(nproc)}" "${filter[@]}"
