#!/usr/bin/env bash
# Builds and runs every test: scripts/test.sh [release|asan|tsan]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
scripts/build.sh "$flavour"
ctest --test-dir "build/$flavour" --output-on-failure -j"$(nproc)"
