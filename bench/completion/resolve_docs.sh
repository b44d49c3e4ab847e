#!/bin/bash
# The resolve oracle: on a copy of Debian's PHP packages, completion after
# `$o->` for every class of Symfony Console, DependencyInjection and
# HttpKernel and of Laravel that PHP can load (member_reflection.php's
# probes), each item resolved as completionItem/resolve answers it; every
# method item whose doc comment has a description must come back with
# documentation holding that description. Prints the share.
#
# Usage: bench/completion/resolve_docs.sh [PHPQ_DUMP] [SAMPLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dump=${1:-$here/../../build/release/bin/phpq-dump}
samples=${2:-10}
export XDEBUG_MODE=off
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/php
cp -r /usr/share/php "$root"
for package in Symfony/Component/Console Symfony/Component/DependencyInjection \
  Symfony/Component/HttpKernel Illuminate; do
  [ -d "$root/$package" ] || continue
  find "$root/$package" -name '*.php' -not -path '*/Tests/*' -not -path '*/tests/*' \
    -not -path '*/Resources/*' -not -name 'autoload.php' -not -name 'helpers.php'
done | sort > "$work/files"
xargs -a "$work/files" php -d memory_limit=2G -d display_errors=stderr \
  "$here/member_reflection.php" probe "$root" "$root/phpq_probe.php" "$work/expect.jsonl" \
  2> "$work/probe.log" || { tail -5 "$work/probe.log" >&2; exit 1; }
args=()
while read -r offset; do args+=("--at=$offset"); done < <(php -r '
  foreach (file($argv[1]) as $l) { $e = json_decode($l, true);
    if ($e["access"] === "->") { echo $e["offset"], "\n"; } }' "$work/expect.jsonl")
PHPQUENRIX_CACHE_DIR="$work/cache" "$dump" completion --resolve "$root" "$root/phpq_probe.php" \
  "${args[@]}" > "$work/resolved.jsonl" 2> "$work/dump.log" || { tail -5 "$work/dump.log" >&2; exit 1; }
php -d memory_limit=2G "$here/resolve_docs.php" "$root" "$work/expect.jsonl" "$work/resolved.jsonl" "$samples"
