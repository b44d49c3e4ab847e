#!/usr/bin/env bash
# The vendor index of Debian's mediawiki package, built and then reloaded
# from the cache: the same files and symbols both times. Skips (77) when the
# package is not installed.
set -euo pipefail
dump=$1
mw=/usr/share/mediawiki
[ -f "$mw/vendor/composer.lock" ] && [ -f "$mw/composer.json" ] || exit 77
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PHPQUENRIX_CACHE_DIR=$tmp/cache
mkdir "$tmp/mw"
cp "$mw/composer.json" "$tmp/mw/"
cp "$mw/vendor/composer.lock" "$tmp/mw/"
ln -s "$mw/vendor" "$tmp/mw/vendor"
fail() { echo "FAIL: $*" >&2; exit 1; }
counts() { sed 's/.*"files":\([0-9]*\),"symbols":\([0-9]*\).*/\1 \2/'; }
cold=$("$dump" vendor "$tmp/mw" 2>/dev/null)
cached=$("$dump" vendor "$tmp/mw" 2>/dev/null)
echo "$cold" | grep -q '"from_cache":false' || fail "cold: $cold"
echo "$cached" | grep -q '"from_cache":true' || fail "cached: $cached"
[ "$(echo "$cold" | counts)" = "$(echo "$cached" | counts)" ] || fail "$cold / $cached"
[ "$(echo "$cold" | counts | cut -d' ' -f2)" -gt 10000 ] || fail "few symbols: $cold"
echo "$cold"
echo "$cached"
