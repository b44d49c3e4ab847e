#!/bin/bash
# Compares the inline-HTML ranges of phpq-dump lookups with PHP's own
# T_INLINE_HTML tokens over every PHP file of Debian's wordpress.
#
# Usage: bench/lookups/inline_html_tokens.sh [PHPQ_DUMP] [ROOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dump=${1:-$here/../../build/release/bin/phpq-dump}
root=${2:-/usr/share/wordpress}
export XDEBUG_MODE=off
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$root" -name '*.php' | sort > "$work/files"
xargs -a "$work/files" php -d memory_limit=2G "$here/inline_html_tokens.php" > "$work/queries"
PHPQUENRIX_CACHE_DIR="$work/cache" "$dump" lookups "$root" < "$work/queries" 2> "$work/log" |
  grep -v '^{"queries":' > "$work/answers"
php -r '
  $q = file($argv[1], FILE_IGNORE_NEW_LINES);
  $a = file($argv[2], FILE_IGNORE_NEW_LINES);
  $files = 0; $same = 0; $ranges = 0; $shown = 0;
  foreach ($q as $i => $line) {
    $want = json_decode($line, true);
    $got = json_decode($a[$i] ?? "null", true);
    $files++;
    $ranges += count($want["want"]);
    if (is_array($got) && ($got["ranges"] ?? null) === $want["want"]) { $same++; continue; }
    if ($shown++ < 10) echo "  differs: ", $want["file"], "\n";
  }
  printf("wordpress: %d files, %d inline-HTML tokens, %d files agree (%.2f%%)\n",
    $files, $ranges, $same, $files ? 100.0 * $same / $files : 0);
' "$work/queries" "$work/answers"
