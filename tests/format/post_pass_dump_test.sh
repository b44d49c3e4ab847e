#!/usr/bin/env bash
# phpq-dump post-pass: the file after the post-pass on stdout, byte for byte.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '<?php\n$a = 1; //x\n$bbb = 2; //y\n\n\n\n$h = <<<EOT\n$c = 1\n$dddd = 2\n\n\nEOT;\n' > "$tmp/a.php"
# Everything off: the bytes come back.
"$dump" post-pass "$tmp/a.php" > "$tmp/out" || fail "exit $?"
cmp -s "$tmp/a.php" "$tmp/out" || fail "all off changed the file"
"$dump" post-pass --switches='{"alignVariableAssignments":true,"alignConsecutiveInlineComments":true,"spaceAfterDoubleSlash":"always","maxConsecutiveBlankLines":"1"}' \
  "$tmp/a.php" > "$tmp/out" || fail "exit $?"
printf '<?php\n$a   = 1; //x\n$bbb = 2; //y\n\n$h = <<<EOT\n$c = 1\n$dddd = 2\n\n\nEOT;\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "lexer regions"; }
# No regions: the heredoc body is aligned like code, its blank lines limited.
"$dump" post-pass --regions=none --switches='{"alignVariableAssignments":true,"maxConsecutiveBlankLines":"0"}' \
  "$tmp/a.php" > "$tmp/out" || fail "exit $?"
grep -q '^\$c    = 1$' "$tmp/out" || fail "none regions"
# A region file: a style region keeps the "//" lines as they are.
printf '[{"kind":"style","start":0,"end":1000}]' > "$tmp/regions.json"
"$dump" post-pass --regions="$tmp/regions.json" --switches='{"spaceAfterDoubleSlash":"always"}' \
  "$tmp/a.php" > "$tmp/out" || fail "exit $?"
cmp -s "$tmp/a.php" "$tmp/out" || fail "style region"
"$dump" post-pass --switches='[1]' "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "bad switches exit"
"$dump" post-pass --regions="$tmp/missing.json" "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "bad regions exit"
echo "phpq-dump post-pass: ok"
