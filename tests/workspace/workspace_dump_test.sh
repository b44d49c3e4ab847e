#!/usr/bin/env bash
# Runs phpq-dump workspace on a scratch project: a cold start, a warm start
# that parses nothing, then one edited file, then one re-indexed after the
# pass; checks the counts and lookups.
# A pass this small parses each file it indexes once: its trees serve the
# inference stage too.
set -euo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PHPQUENRIX_CACHE_DIR=$tmp/cache
mkdir -p "$tmp/proj/src"
printf '<?php\nnamespace App;\nclass User {}\n' > "$tmp/proj/src/User.php"
printf '<?php\nrequire __DIR__ . "/src/User.php";\nfunction main() {}\n' > "$tmp/proj/index.php"

fail() { echo "FAIL: $*" >&2; exit 1; }
# The line without its measured figures.
counts() { sed -E 's/,"wall_ms":.*$//'; }

out=$("$dump" workspace --lookup='App\User' --lookup=missing "$tmp/proj" 2>/dev/null)
[ "$(echo "$out" | head -n 1 | counts)" = \
  "{\"root\":\"$tmp/proj\",\"files\":2,\"symbols\":2,\"indexed\":2,\"parses\":2,\"from_cache\":0,\"removed\":0,\"up_to_date\":false" ] ||
  fail "cold: $out"
# The first line alone, with no pipe: under pipefail, a reader that stops
# early would fail the writer before it.
grep -Eq '"wall_ms":[0-9]+\.[0-9],"cpu_ms":[0-9]+\.[0-9],"save_ms":[0-9]+\.[0-9],"peak_rss_mb":[0-9]+\.[0-9],"threads_created":[0-9]+,"threads_peak":[0-9]+}$' <<<"${out%%$'\n'*}" ||
  fail "figures: $out"
[ "$(echo "$out" | sed -n 2p)" = "{\"lookup\":\"App\\\\User\",\"found\":true,\"kind\":\"class\",\"file\":\"$tmp/proj/src/User.php\",\"line\":3}" ] ||
  fail "lookup: $out"
[ "$(echo "$out" | sed -n 3p)" = '{"lookup":"missing","found":false,"kind":"","file":"","line":0}' ] ||
  fail "missing lookup: $out"

out=$("$dump" workspace "$tmp/proj" 2>/dev/null | counts)
[ "$out" = "{\"root\":\"$tmp/proj\",\"files\":2,\"symbols\":2,\"indexed\":0,\"parses\":0,\"from_cache\":2,\"removed\":0,\"up_to_date\":true" ] ||
  fail "warm: $out"

printf '<?php\nrequire __DIR__ . "/src/User.php";\nfunction main() {}\nfunction other() {}\n' > "$tmp/proj/index.php"
touch -d '+5 seconds' "$tmp/proj/index.php"
out=$("$dump" workspace --close "$tmp/proj" 2>/dev/null | counts)
[ "$out" = "{\"root\":\"$tmp/proj\",\"files\":2,\"symbols\":3,\"indexed\":1,\"parses\":1,\"from_cache\":2,\"removed\":0,\"up_to_date\":false" ] ||
  fail "edited: $out"

# A file re-indexed after the pass, as a save does: one parse, its
# declarations, then the lookups.
out=$("$dump" workspace --touch="$tmp/proj/index.php" --lookup=other "$tmp/proj" 2>/dev/null)
[ "$(echo "$out" | sed -n 2p | sed -E 's/"reindex_ms":[0-9]+\.[0-9],/T,/')" = \
  "{\"touched\":\"$tmp/proj/index.php\",T,\"parses\":1,\"symbols\":2}" ] || fail "touched: $out"
[ "$(echo "$out" | sed -n 3p | sed -E 's/"line":.*//')" = \
  "{\"lookup\":\"other\",\"found\":true,\"kind\":\"function\",\"file\":\"$tmp/proj/index.php\"," ] ||
  fail "lookup after touch: $out"
# --settled: the resident size once the pass's freed memory went back,
# after the touched file's line and before the lookups.
out=$("$dump" workspace --touch="$tmp/proj/index.php" --settled --lookup=other "$tmp/proj" 2>/dev/null)
grep -Eq '^\{"settled_rss_mb":[0-9]+\.[0-9]\}$' <<<"$(echo "$out" | sed -n 3p)" || fail "settled: $out"
[ "$(echo "$out" | sed -n 4p | sed -E 's/,"kind".*//')" = '{"lookup":"other","found":true' ] ||
  fail "lookup after settled: $out"
"$dump" workspace --close --touch="$tmp/proj/index.php" "$tmp/proj" 2>/dev/null &&
  fail "--touch with --close accepted"

"$dump" workspace 2>/dev/null && fail "no DIR accepted"
"$dump" workspace --bogus "$tmp/proj" 2>/dev/null && fail "bad flag accepted"
echo ok
