#!/usr/bin/env bash
# Indexes the PHP code bases installed on this machine as one workspace with
# `phpq-dump workspace`: a cold start (empty cache directory), a warm one, and
# a warm one after one file changed on disk, which then also re-indexes that
# file as a save in the editor does; on all cores and on cores 0-7, beside
# PHP's own parse of the same files in one process (token_get_all with
# TOKEN_PARSE) as the floor.
#
#   bench/workspace/workspace_bench.sh [--before=OLD_PHPQ_DUMP] [PHPQ_DUMP] [DIR...]
#
# Without DIRs: the four-project corpus (WordPress, Symfony, Laravel,
# Composer), then WordPress alone. With --before, every run goes twice, the
# old build first, then the new one, each with a cache directory of its own.
#
# Prints one line per run: the workspace's own line plus the source size,
# MB of source per second of wall time, peak RSS per byte of source, the
# resident size once the pass's freed memory went back (settled_rss_mb, what
# a long-running server keeps), and for the touched run the re-index of the
# one file.
set -euo pipefail
before=
if [[ ${1:-} == --before=* ]]; then
  before=${1#--before=}
  shift
fi
dump=${1:-build/release/bin/phpq-dump}
shift || true
export XDEBUG_MODE=off
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

builds=(new)
[ -z "$before" ] || builds=(old new)
dump_of() { if [ "$1" = old ]; then echo "$before"; else echo "$dump"; fi; }

# One project root linking every code base; the marker makes the nested
# packages part of it. The touched file is a copy of a large WordPress file,
# so that changing it changes no installed file.
make_root() {  # root, then the dirs
  local root=$1 d
  shift
  mkdir -p "$root"
  echo '{}' > "$root/composer.json"
  for d in "$@"; do
    [ -d "$d" ] && ln -s "$d" "$root/$(basename "$d")"
  done
  local big=/usr/share/wordpress/wp-includes/class-wp-query.php
  [ -f "$big" ] || big=$(find -L "$root" -name '*.php' -type f -size +20k | head -n 1)
  [ -z "$big" ] || cp "$big" "$root/touched.php"
}

run() {  # label, root, bytes, build, then the command prefix
  local label=$1 root=$2 bytes=$3 build=$4 line first wall rss extra
  shift 4
  extra=()
  # A build from before --touch only starts after the change.
  local usage
  usage=$("$(dump_of "$build")" 2>&1 || true)
  if [[ $label == touched/* && $usage == *--touch=* ]]; then
    extra=(--touch="$root/touched.php")
  fi
  # What the process keeps once the pass's memory went back, where the
  # build can tell.
  [[ $usage != *--settled* ]] || extra+=(--settled)
  line=$("$@" "$(dump_of "$build")" workspace "${extra[@]}" "$root" 2>/dev/null)
  first=${line%%$'\n'*}
  wall=$(echo "$first" | sed -E 's/.*"wall_ms":([0-9.]+).*/\1/')
  rss=$(echo "$first" | sed -E 's/.*"peak_rss_mb":([0-9.]+).*/\1/')
  local touched= settled=
  touched=$(echo "$line" | grep '"touched"' || true)
  [ -z "$touched" ] || touched=",\"touch\":$touched"
  settled=$(echo "$line" | grep -o '"settled_rss_mb":[0-9.]*' || true)
  [ -z "$settled" ] || settled=",$settled"
  echo "{\"run\":\"$label\",\"build\":\"$build\",\"mb_per_s\":$(echo "scale=1; $bytes*1000/1048576/$wall" | bc),\"rss_per_byte\":$(echo "scale=2; $rss*1048576/$bytes" | bc)$settled,\"workspace\":$first$touched}"
}

corpus() {  # name, then the dirs
  local name=$1 root=$tmp/$1/root cores build
  shift
  make_root "$root" "$@"
  find -L "$root" -name '*.php' -type f -not -path '*/vendor/*' > "$tmp/$name/files"
  local bytes
  bytes=$(xargs -d '\n' cat < "$tmp/$name/files" | wc -c)
  echo "{\"corpus\":\"$name\",\"source_files\":$(wc -l < "$tmp/$name/files"),\"source_mb\":$(echo "scale=1; $bytes/1048576" | bc)}"
  for cores in all 0-7; do
    prefix=()
    [ "$cores" = all ] || prefix=(taskset -c "$cores")
    for build in "${builds[@]}"; do
      export PHPQUENRIX_CACHE_DIR=$tmp/$name/cache-$cores-$build
      run "cold/$cores" "$root" "$bytes" "$build" "${prefix[@]}"
      run "warm/$cores" "$root" "$bytes" "$build" "${prefix[@]}"
      # One file changed on disk since the cache was saved.
      echo "// touched $build $cores" >> "$root/touched.php"
      touch -d '+2 seconds' "$root/touched.php"
      run "touched/$cores" "$root" "$bytes" "$build" "${prefix[@]}"
    done
  done
  # PHP's parser over the same files, in one process.
  php -d memory_limit=-1 "$tmp/floor.php" "$tmp/$name/files"
}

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

if [ $# -gt 0 ]; then
  corpus given "$@"
else
  corpus four /usr/share/wordpress /usr/share/php/Symfony /usr/share/php/Illuminate \
    /usr/share/php/Composer
  corpus wordpress /usr/share/wordpress
fi
