#!/usr/bin/env bash
# phpq-dump php-islands: one JSON line per PHP island, as the formatter's tag
# scanner finds them.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '<p><?php echo 1; ?></p><?= $x ?>\n<?php // c ?>\n<?php $s = "?>";\n' > "$tmp/a.php"
"$dump" php-islands "$tmp/a.php" > "$tmp/out" || fail "exit $?"
printf '%s\n' '{"open":3,"tag":"php","close":17}' '{"open":23,"tag":"echo","close":30}' \
  '{"open":33,"tag":"php","close":44}' '{"open":47,"tag":"php","close":-1}' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "islands"; }
"$dump" php-islands --php=80 "$tmp/a.php" | cmp -s "$tmp/want" - || fail "--php"
printf '<p>no php</p>\n' > "$tmp/b.php"
"$dump" php-islands "$tmp/b.php" > "$tmp/out" || fail "exit $? without islands"
[ ! -s "$tmp/out" ] || fail "islands in a file without PHP"
"$dump" php-islands "$tmp/missing.php" 2>/dev/null; [ $? = 2 ] || fail "missing file exit"
echo "phpq-dump php-islands: ok"
