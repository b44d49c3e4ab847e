#!/usr/bin/env bash
# Runs phpq-dump lookup over the fixture project and its three outside
# folders and compares the answers, with the fixture's path as DATA.
set -euo pipefail
dump=$1
export PHPQUENRIX_CACHE_DIR=$(mktemp -d)
trap 'rm -rf "$PHPQUENRIX_CACHE_DIR"' EXIT
data=$(cd "$(dirname "$0")/testdata/lookup" && pwd -P)
out=$("$dump" lookup --vendor="$data/vendor" --stubs="$data/stubs" --include-path="$data/incl" \
  "$data/project" < "$data/queries.jsonl" | sed "s|$data|DATA|g")
diff <(echo "$out") "$data/expected.jsonl"
