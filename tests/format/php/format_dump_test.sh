#!/usr/bin/env bash
# phpq-dump format: the formatted text byte for byte, which PHP accepts and
# which formats to itself; exit 1 with the errors on stderr for a file with
# syntax errors, 2 for a usage error.
set -uo pipefail
dump=$1
fixtures=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
have_php=0
XDEBUG_MODE=off php -v >/dev/null 2>&1 && have_php=1
for f in "$fixtures"/*.php; do
  name=$(basename "$f")
  "$dump" format --core "$f" > "$tmp/$name" || fail "$name: exit $?"
  "$dump" format "$tmp/$name" > "$tmp/again" || fail "$name again: exit $?"
  cmp -s "$tmp/$name" "$tmp/again" || { diff "$tmp/$name" "$tmp/again" >&2; fail "$name changes again"; }
  if [ $have_php = 1 ]; then
    XDEBUG_MODE=off php -l "$tmp/$name" >/dev/null 2>&1 || fail "$name: php -l rejects the output"
  fi
done
# Markup that the HTML pass leaves on its lines: only the breaks change.
printf '<br>\r\n<?php\r\nfoo();\r\n' > "$tmp/crlf.php"
"$dump" format "$tmp/crlf.php" > "$tmp/out" || fail "crlf exit $?"
printf '<br>\n<?php\nfoo();\n' | cmp -s - "$tmp/out" || fail "line breaks not normalised"
printf '<?php\nif (\n' > "$tmp/bad.php"
"$dump" format "$tmp/bad.php" > "$tmp/out" 2> "$tmp/err"; rc=$?
[ $rc = 1 ] || fail "syntax error exit $rc"
[ ! -s "$tmp/out" ] || fail "output on a syntax error"
[ -s "$tmp/err" ] || fail "no errors on stderr"
"$dump" format 2>/dev/null; [ $? = 2 ] || fail "no file exit"
"$dump" format --bogus "$tmp/crlf.php" 2>/dev/null; [ $? = 2 ] || fail "unknown flag exit"
"$dump" format "$tmp/missing.php" 2>/dev/null; [ $? = 2 ] || fail "missing file exit"
"$dump" format --config='{"layout":' "$tmp/crlf.php" 2>/dev/null; [ $? = 2 ] || fail "bad config exit"
"$dump" format --php=80 --options='{"tabSize":2,"insertSpaces":true}' "$tmp/crlf.php" > /dev/null ||
  fail "--php and --options"
echo "phpq-dump format: ok"
