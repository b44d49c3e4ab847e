#!/usr/bin/env bash
# Runs phpq-dump vendor, include-paths and meta on scratch trees with a
# cache directory of their own and checks their lines.
set -euo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd "$tmp" && pwd -P)
export PHPQUENRIX_CACHE_DIR=$tmp/cache
fail() { echo "FAIL: $*" >&2; exit 1; }
# The line without its time.
strip_ms() { sed 's/,"ms":[0-9.]*}$/}/'; }

p=$tmp/proj
mkdir -p "$p/vendor/composer" "$p/vendor/acme/lib/src" "$p/src"
echo '{}' > "$p/composer.json"
echo '{"packages":[]}' > "$p/composer.lock"
echo '[{"name":"acme/lib","autoload":{"psr-4":{"Acme\\":"src"}}}]' \
  > "$p/vendor/composer/installed.json"
printf '<?php\nnamespace Acme;\nclass Base {}\nfunction helper() {}\n' > "$p/vendor/acme/lib/src/Base.php"
hash=$(sha256sum "$p/composer.lock" | cut -d' ' -f1)

want="{\"root\":\"$p\",\"lock_hash\":\"$hash\",\"from_cache\":false,\"files\":1,\"symbols\":2}"
out=$("$dump" vendor "$p" 2>/dev/null)
echo "$out" | grep -Eq ',"ms":[0-9]+\.[0-9]}$' || fail "vendor ms: $out"
[ "$(echo "$out" | strip_ms)" = "$want" ] || fail "vendor cold: $out"
out=$("$dump" vendor "$p" 2>/dev/null | strip_ms)
[ "$out" = "${want/false/true}" ] || fail "vendor cached: $out"
out=$("$dump" vendor --force "$p" 2>/dev/null | strip_ms)
[ "$out" = "$want" ] || fail "vendor forced: $out"
"$dump" vendor --bogus "$p" >/dev/null 2>&1 && fail "vendor usage"
out=$("$dump" vendor "$tmp/cache" 2>/dev/null | strip_ms)
[ "$out" = "{\"root\":\"$tmp/cache\",\"lock_hash\":\"\",\"from_cache\":false,\"files\":0,\"symbols\":0}" ] ||
  fail "vendor without composer.json: $out"

lib=$tmp/lib
mkdir -p "$lib/sub"
printf '<?php\nclass Lib {}\n' > "$lib/Lib.php"
printf '<?php\nclass Sub {}\n' > "$lib/sub/Sub.php"
want="{\"paths\":[\"$lib\",\"$lib/sub\"],\"from_cache\":false,\"symbols\":2}"
out=$("$dump" include-paths "$lib" " $lib/ " "$lib/sub" 2>/dev/null | strip_ms)
[ "$out" = "$want" ] || fail "include-paths cold: $out"
out=$("$dump" include-paths "$lib" "$lib/sub" 2>/dev/null | strip_ms)
[ "$out" = "${want/false/true}" ] || fail "include-paths cached: $out"
touch -d '2001-01-01' "$lib/sub/Sub.php"
out=$("$dump" include-paths "$lib" "$lib/sub" 2>/dev/null | strip_ms)
[ "$out" = "$want" ] || fail "include-paths after touch: $out"
out=$("$dump" include-paths "$lib/sub" "$lib" 2>/dev/null | strip_ms)
[ "$out" = "{\"paths\":[\"$lib/sub\",\"$lib\"],\"from_cache\":false,\"symbols\":2}" ] ||
  fail "include-paths other order: $out"

cat > "$p/.phpstorm.meta.php" <<'PHP'
<?php
namespace PHPSTORM_META {
  override(\make(0), map(['a' => \A::class]));
  override(\Tessary::filter(), map(['Upper' => ['return' => 'string']]));
  override(\Tessary::function(), map(['now' => ['return' => 'int']]));
}
PHP
cat > "$p/src/Ext.php" <<'PHP'
<?php
class Ext {
  /** @tessary-filter upper */
  public function upper($s) {}
  /** @tessary-filter lower */
  public function lower($s) {}
  /** @tessary-block cache */
  public function cache() {}
}
PHP
want="{\"meta_files\":[\"$p/.phpstorm.meta.php\"],\"overrides\":1,\"filters\":[\"Upper\",\"lower\"],\"functions\":[\"now\"],\"blocks\":[\"cache\"]}"
for run in cold cached; do
  out=$("$dump" meta "$p" 2>/dev/null)
  [ "$out" = "$want" ] || fail "meta $run: $out"
done
[ -f "$tmp/cache/$(ls "$tmp/cache" | grep -v incpath | head -1)/meta_rules.json" ] || fail "meta cache"
echo "phpq-dump vendor, include-paths, meta: ok"
