#!/usr/bin/env bash
# The language server's start on a project as an editor sees it: from
# initialize to the "finish" of its indexing session, through
# `lsp-session --wait-indexed --no-open`, with an empty cache folder (cold)
# and again with the cache the first run left (warm), on cores 0-7. Beside
# it, the same project through `phpq-dump workspace` (the index pass) and
# `phpq-dump vendor` (the installed packages) of the root, cold.
#
#   bench/langserver/langserver_bench.sh [BIN_DIR]
#
# Projects: Debian's WordPress, and a Laravel-like project built here (app/
# classes over vendor/ copies of /usr/share/php's Illuminate and Symfony
# packages with Composer's installed.json, and a root composer.lock).
# Goals: cold within the index pass's and the packages' times together, its
# peak within their peaks added; warm at most a quarter of cold.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/release/bin}
session=$here/../../tools/lsp-session/lsp-session
export XDEBUG_MODE=off
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cores=(taskset -c 0-7)

make_laravel() {  # DIR
  local root=$1
  mkdir -p "$root/app/Models" "$root/app/Http" "$root/vendor/composer" "$root/vendor/laravel"
  cp -r /usr/share/php/Illuminate "$root/vendor/laravel/framework"
  local packages='{"name":"laravel/framework","install-path":"../laravel/framework","autoload":{"psr-4":{"Illuminate\\":""}}}'
  for component in /usr/share/php/Symfony/Component/*/; do
    local name
    name=$(basename "$component")
    local lower
    lower=$(echo "$name" | sed -E 's/([a-z])([A-Z])/\1-\2/g' | tr 'A-Z' 'a-z')
    mkdir -p "$root/vendor/symfony"
    cp -r "$component" "$root/vendor/symfony/$lower"
    packages="$packages,{\"name\":\"symfony/$lower\",\"install-path\":\"../symfony/$lower\",\"autoload\":{\"psr-4\":{\"Symfony\\\\Component\\\\$name\\\\\":\"\"}}}"
  done
  echo "{\"packages\":[$packages]}" > "$root/vendor/composer/installed.json"
  cat > "$root/composer.json" <<'JSON'
{"name":"bench/laravel-like","require":{"php":"^8.2","laravel/framework":"*"},
 "autoload":{"psr-4":{"App\\":"app/"}}}
JSON
  echo '{"packages":[{"name":"laravel/framework","version":"10.0.0"}]}' > "$root/composer.lock"
  for i in $(seq 1 200); do
    cat > "$root/app/Models/Model$i.php" <<PHP
<?php
namespace App\Models;

use Illuminate\Support\Collection;
use Illuminate\Support\Str;

class Model$i
{
    /** @var Collection<int, string> */
    private Collection \$items;

    public function __construct()
    {
        \$this->items = new Collection(['a', 'b']);
    }

    public function slug(string \$title): string
    {
        return Str::slug(\$title) . \$this->items->count();
    }
}
PHP
    cat > "$root/app/Http/Controller$i.php" <<PHP
<?php
namespace App\Http;

use App\Models\Model$i;
use Symfony\Component\HttpFoundation\Response;

class Controller$i
{
    public function show(Model$i \$model): Response
    {
        return new Response(\$model->slug('Title $i'));
    }
}
PHP
  done
}

field() {  # JSON line, key
  echo "$1" | sed -E "s/.*\"$2\":([0-9.]+).*/\1/"
}

bench() {  # name, root
  local name=$1 root=$2 cache=$tmp/cache-$1
  rm -rf "$cache"
  export PHPQUENRIX_CACHE_DIR=$cache
  local cold warm
  cold=$("${cores[@]}" python3 "$session" --wait-indexed --no-open "$bin/langserver" "$root" \
    2>/dev/null | grep '"indexedMs"')
  warm=$("${cores[@]}" python3 "$session" --wait-indexed --no-open "$bin/langserver" "$root" \
    2>/dev/null | grep '"indexedMs"')
  export PHPQUENRIX_CACHE_DIR=$tmp/dump-cache-$name
  rm -rf "$PHPQUENRIX_CACHE_DIR"
  local ws vendor
  ws=$("${cores[@]}" "$bin/phpq-dump" workspace "$root" 2>/dev/null | head -n 1)
  vendor=$("${cores[@]}" /usr/bin/time -f '{"vendor_peak_kb":%M}' "$bin/phpq-dump" vendor "$root" \
    2>&1 >"$tmp/vendor.out" | tail -n 1)
  local vendor_ms
  vendor_ms=$(field "$(cat "$tmp/vendor.out")" ms)
  local cold_ms warm_ms cold_kb goal_ms goal_kb
  cold_ms=$(field "$cold" indexedMs)
  warm_ms=$(field "$warm" indexedMs)
  cold_kb=$(field "$cold" peakRssKb)
  goal_ms=$(echo "$(field "$ws" wall_ms) + $vendor_ms" | bc)
  goal_kb=$(echo "$(field "$ws" peak_rss_mb) * 1024 + $(field "$vendor" vendor_peak_kb)" | bc)
  echo "{\"project\":\"$name\",\"cold\":$cold,\"warm\":$warm,\"workspace\":$ws,\"vendor\":$(cat "$tmp/vendor.out"),$(echo "$vendor" | tr -d '{}')}"
  echo "{\"project\":\"$name\",\"cold_ms\":$cold_ms,\"goal_ms\":$goal_ms,\"cold_peak_kb\":$cold_kb,\"goal_peak_kb\":$goal_kb,\"warm_ms\":$warm_ms,\"warm_goal_ms\":$(echo "scale=1; $cold_ms / 4" | bc)}"
}

[ -d /usr/share/wordpress ] && bench wordpress /usr/share/wordpress
if [ -d /usr/share/php/Illuminate ] && [ -d /usr/share/php/Symfony/Component ]; then
  make_laravel "$tmp/laravel"
  bench laravel "$tmp/laravel"
fi
