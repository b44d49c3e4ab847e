#!/usr/bin/env bash
# Indexes the PHP code bases installed on this machine as one workspace with
# `phpq-dump workspace`: a cold start (empty cache directory) and a warm one,
# on all cores and on cores 0-7, beside PHP's own parse of the same files in
# one process (token_get_all with TOKEN_PARSE) as the floor.
#
#   bench/workspace/workspace_bench.sh [PHPQ_DUMP] [DIR...]
#
# Prints one line per run: the workspace's own line plus the source size,
# MB of source per second of wall time and peak RSS per byte of source.
set -euo pipefail
dump=${1:-build/release/bin/phpq-dump}
shift || true
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=(/usr/share/wordpress /usr/share/php/Symfony /usr/share/php/Illuminate
  /usr/share/php/Composer)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One project root linking every code base; the marker makes the nested
# packages part of it.
mkdir -p "$tmp/root"
echo '{}' > "$tmp/root/composer.json"
for d in "${dirs[@]}"; do
  [ -d "$d" ] && ln -s "$d" "$tmp/root/$(basename "$d")"
done
find -L "$tmp/root" -name '*.php' -type f -not -path '*/vendor/*' > "$tmp/files"
bytes=$(xargs -d '\n' cat < "$tmp/files" | wc -c)
echo "{\"source_files\":$(wc -l < "$tmp/files"),\"source_mb\":$(echo "scale=1; $bytes/1048576" | bc)}"

run() {  # label, then the command prefix
  local label=$1 line wall rss
  shift
  line=$("$@" "$dump" workspace "$tmp/root" 2>/dev/null | head -n 1)
  wall=$(echo "$line" | sed -E 's/.*"wall_ms":([0-9.]+).*/\1/')
  rss=$(echo "$line" | sed -E 's/.*"peak_rss_mb":([0-9.]+).*/\1/')
  echo "{\"run\":\"$label\",\"mb_per_s\":$(echo "scale=1; $bytes*1000/1048576/$wall" | bc),\"rss_per_byte\":$(echo "scale=2; $rss*1048576/$bytes" | bc),\"workspace\":$line}"
}

for cores in all 0-7; do
  prefix=()
  [ "$cores" = all ] || prefix=(taskset -c "$cores")
  export PHPQUENRIX_CACHE_DIR=$tmp/cache-$cores
  run "cold/$cores" "${prefix[@]}"
  run "warm/$cores" "${prefix[@]}"
done

# PHP's parser over the same files, in one process.
cat > "$tmp/floor.php" <<'PHP'
<?php
$start = hrtime(true);
$files = file($argv[1], FILE_IGNORE_NEW_LINES);
$bytes = 0;
foreach ($files as $f) {
    $src = file_get_contents($f);
    $bytes += strlen($src);
    try { token_get_all($src, TOKEN_PARSE); } catch (ParseError $e) {}
}
$ru = getrusage();
printf("{\"run\":\"php token_get_all\",\"files\":%d,\"wall_ms\":%.1f,\"cpu_ms\":%.1f,\"peak_mb\":%.1f}\n",
    count($files), (hrtime(true) - $start) / 1e6,
    ($ru['ru_utime.tv_sec'] + $ru['ru_stime.tv_sec']) * 1e3 + ($ru['ru_utime.tv_usec'] + $ru['ru_stime.tv_usec']) / 1e3,
    memory_get_peak_usage(true) / 1048576);
PHP
XDEBUG_MODE=off php -d memory_limit=-1 "$tmp/floor.php" "$tmp/files"
