#!/usr/bin/env bash
# phpq-dump style: findings as JSON lines; --fix prints the file with one
# edit, exit 3 without an edit, 1 with syntax errors.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '<?php\n$a = array(1);\n$b = $a == null;\n$c = isset($v) ? $v : 1;\n' > "$tmp/a.php"
out=$("$dump" style "$tmp/a.php") || fail "exit $?"
want='{"code":"CF001","message":"Use the short array syntax [] instead of array()","risky":false,"start_line":2,"start_pos":11,"end_pos":19}
{"code":"CF004","message":"Use === instead of == to compare with null (risky: 0, '"''"', false and [] are loosely equal to null)","risky":true,"start_line":3,"start_pos":26,"end_pos":36}
{"code":"CF002","message":"The isset() ternary can be written with the ?? operator","risky":false,"start_line":4,"start_pos":43,"end_pos":61}'
[ "$out" = "$want" ] || fail "scan: $out"
# The version text: 8.2 for --php=82; isset ternaries need 7.0.
[ "$("$dump" style --php=56 "$tmp/a.php" | grep -c CF002)" = 0 ] || fail "--php=56"
"$dump" style --fix=CF001:11:19 "$tmp/a.php" > "$tmp/out" || fail "fix exit $?"
printf '<?php\n$a = [1];\n$b = $a == null;\n$c = isset($v) ? $v : 1;\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || fail "fix output: $(cat "$tmp/out")"
"$dump" style --fix=CF004:26:36 "$tmp/a.php" | grep -q '^\$b = \$a === null;$' || fail "CF004 fix"
"$dump" style --fix=CF001:12:19 "$tmp/a.php" > /dev/null; [ $? = 3 ] || fail "no edit exit"
"$dump" style --fix=CF001 "$tmp/a.php" 2> /dev/null; [ $? = 2 ] || fail "bad --fix exit"
printf '<?php\n$a = array(1;\n' > "$tmp/bad.php"
"$dump" style "$tmp/bad.php" > /dev/null; [ $? = 1 ] || fail "syntax error exit"
"$dump" style --fix=CF001:11:19 "$tmp/bad.php" > /dev/null 2>&1; [ $? = 1 ] || fail "fix syntax error exit"
echo "phpq-dump style: ok"
