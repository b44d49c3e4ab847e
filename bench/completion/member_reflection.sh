#!/bin/bash
# The member-completion oracle: on a copy of Debian's PHP packages, for
# every class of Symfony Console, DependencyInjection and HttpKernel and of
# Laravel that PHP can load, completion after `$o->` ($o typed by a
# parameter) must offer every public method and public non-static property
# Reflection lists, and after `\Foo::` every public constant, static method
# and static property. Prints the share found.
#
# Usage: bench/completion/member_reflection.sh [PHPQ_DUMP] [SAMPLES]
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
cat "$work/probe.log" >&2
args=()
while read -r offset; do args+=("--at=$offset"); done < <(php -r '
  foreach (file($argv[1]) as $l) { echo json_decode($l, true)["offset"], "\n"; }' \
  "$work/expect.jsonl")
PHPQUENRIX_CACHE_DIR="$work/cache" "$dump" completion "$root" "$root/phpq_probe.php" "${args[@]}" \
  > "$work/answers.jsonl" 2> "$work/dump.log" || { tail -5 "$work/dump.log" >&2; exit 1; }
php "$here/member_reflection.php" compare "$work/expect.jsonl" "$work/answers.jsonl" "$samples"
