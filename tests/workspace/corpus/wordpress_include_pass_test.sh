#!/usr/bin/env bash
# Indexes Debian's WordPress with phpq-dump workspace: its include cycles keep
# changing their records, so the include pass must refuse each member after
# ten re-queues, with one log line per member, and still end.
set -euo pipefail
dump=$1
wp=/usr/share/wordpress
[ -d "$wp/wp-includes" ] || { echo "no WordPress at $wp"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PHPQUENRIX_CACHE_DIR=$tmp/cache
"$dump" workspace --lookup=WP_Query "$wp" > "$tmp/out" 2> "$tmp/log"
grep -q '"lookup":"WP_Query","found":true' "$tmp/out" || { cat "$tmp/out"; exit 1; }
grep -q "include pass done: .* refused" "$tmp/log" || { echo "no end of the include pass"; exit 1; }
limits=$(grep -c "re-queued 10 times" "$tmp/log" || true)
members=$(grep "re-queued 10 times" "$tmp/log" | sed -E 's/.*include pass: (.*) re-queued.*/\1/' | sort -u | wc -l)
[ "$limits" -ge 1 ] || { echo "no include cycle reached the limit"; exit 1; }
[ "$limits" = "$members" ] || { echo "a member was logged twice: $limits lines, $members members"; exit 1; }
echo "ok: $limits members refused"
