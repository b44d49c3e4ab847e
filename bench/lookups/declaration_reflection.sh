#!/bin/bash
# Asks phpq-dump lookups for the declaration text of every public method and
# function of Debian's Laravel and Symfony that PHP can load, and counts
# where its parameter names, "&", "..." and declared types differ from what
# PHP's Reflection says.
#
# Usage: bench/lookups/declaration_reflection.sh [PHPQ_DUMP] [SAMPLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dump=${1:-$here/../../build/release/bin/phpq-dump}
samples=${2:-10}
root=/usr/share/php
export XDEBUG_MODE=off
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for corpus in Illuminate Symfony; do
  [ -d "$root/$corpus" ] || continue
  find "$root/$corpus" -name '*.php' -not -path '*/Tests/*' -not -path '*/tests/*' \
    -not -path '*/Resources/*' -not -name 'bootstrap*.php' | sort > "$work/files"
  xargs -a "$work/files" php -d memory_limit=2G -d display_errors=stderr \
    "$here/declaration_reflection.php" "$root" > "$work/$corpus.queries" 2> "$work/$corpus.log" ||
    { tail -5 "$work/$corpus.log" >&2; exit 1; }
  # The answers without the closing timing line.
  PHPQUENRIX_CACHE_DIR="$work/cache" "$dump" lookups "$root" < "$work/$corpus.queries" |
    grep -v '^{"queries":' > "$work/$corpus.answers" 2> "$work/$corpus.lookups.log" ||
    { tail -5 "$work/$corpus.lookups.log" >&2; exit 1; }
  php "$here/declaration_compare.php" "$corpus" "$work/$corpus.queries" "$work/$corpus.answers" \
    "$samples"
done
