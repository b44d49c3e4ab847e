#!/usr/bin/env bash
# phpq-dump css-format: one file on stdout byte for byte; several into a
# folder with a JSON line each and the totals.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'a,b>c{x:y;z:w}\n' > "$tmp/a.css"
"$dump" css-format "$tmp/a.css" > "$tmp/out" || fail "exit $?"
printf 'a,\nb>c { x: y; z: w }' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "defaults"; }
"$dump" css-format --level=1 --indent=tab \
  --css='{"braceStyle":" Expand ","newlineBetweenSelectors":false,"spaceAroundSelectorSeparator":true}' \
  "$tmp/a.css" > "$tmp/out" || fail "exit $?"
printf '\ta, b > c\n\t{ x: y; z: w }' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "options"; }
# Islands: a control pair shifts the rule between them.
printf '<?php if ($x): ?>\na{x:y}\n<?php endif; ?>\nb{color:<?= $c ?>}\n' > "$tmp/b.css"
"$dump" css-format --indent=2 --islands "$tmp/b.css" > "$tmp/out" || fail "exit $?"
printf '<?php if ($x): ?>\n  a { x: y }\n<?php endif; ?>\n\nb { color:<?= $c ?> }' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "islands"; }
mkdir "$tmp/o"
"$dump" css-format --repeat=3 --out="$tmp/o" "$tmp/a.css" "$tmp/b.css" > "$tmp/json" || fail "exit $?"
grep -qx "{\"file\":\"$tmp/a.css\",\"out\":\"$tmp/o/0.css\",\"bytes\":21}" "$tmp/json" || fail "first line"
grep -qx "{\"file\":\"$tmp/b.css\",\"out\":\"$tmp/o/1.css\",\"bytes\":[0-9]*}" "$tmp/json" || fail "second line"
grep -q '^{"files":2,"bytes":[0-9]*,"format_ms":[0-9.eE+-]*}$' "$tmp/json" || fail "totals"
[ "$(wc -l < "$tmp/json")" = 3 ] || fail "line count"
"$dump" css-format "$tmp/a.css" > "$tmp/out" && cmp -s "$tmp/o/0.css" "$tmp/out" || fail "out file"
"$dump" css-format "$tmp/a.css" "$tmp/b.css" 2>/dev/null; [ $? = 2 ] || fail "several files without --out"
"$dump" css-format --css='[1]' "$tmp/a.css" 2>/dev/null; [ $? = 2 ] || fail "bad css options"
"$dump" css-format --indent=x "$tmp/a.css" 2>/dev/null; [ $? = 2 ] || fail "bad indent"
"$dump" css-format "$tmp/missing.css" 2>/dev/null; [ $? = 2 ] || fail "missing file"
echo "phpq-dump css-format: ok"
