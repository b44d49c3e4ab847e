#!/usr/bin/env bash
# phpq-dump language-level: one JSON object per report, exit 1 on syntax errors.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '<?php\nfunction f(int|string $a) {}\n' > "$tmp/a.php"
out=$("$dump" language-level --level=74 "$tmp/a.php"); code=$?
want='{"feature":"union_types","min_version":80,"message":"Union types (A|B) requires PHP 8.0 or later","severity":1,"start_line":2,"start_pos":17,"end_pos":27}'
[ "$code" = 0 ] && [ "$out" = "$want" ] || { echo "FAIL: $code $out" >&2; exit 1; }
printf '<?php\n$a ?? ;\n' > "$tmp/b.php"
"$dump" language-level "$tmp/b.php" > /dev/null; code=$?
[ "$code" = 1 ] || { echo "FAIL: syntax error exit $code" >&2; exit 1; }
echo "phpq-dump language-level: ok"
