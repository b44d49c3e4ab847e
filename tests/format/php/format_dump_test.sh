#!/usr/bin/env bash
# phpq-dump format: the formatted text byte for byte (the core's with
# --core, the whole pipeline's without), which PHP accepts and which formats
# to itself; exit 1 with the errors on stderr for a file with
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
  "$dump" format --core "$tmp/$name" > "$tmp/again" || fail "$name again: exit $?"
  cmp -s "$tmp/$name" "$tmp/again" || { diff "$tmp/$name" "$tmp/again" >&2; fail "$name changes again"; }
  # The whole pipeline formats its own output to itself too.
  "$dump" format "$f" > "$tmp/whole" || fail "$name whole: exit $?"
  "$dump" format "$tmp/whole" > "$tmp/again" || fail "$name whole again: exit $?"
  cmp -s "$tmp/whole" "$tmp/again" || { diff "$tmp/whole" "$tmp/again" >&2; fail "$name whole changes again"; }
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
# Several files in turn: one line each, then the totals; --out=DIR gets the
# k-th file's text as DIR/k.php, none for a file with syntax errors.
printf '<?php\nf( 1 );\n' > "$tmp/a.php"
printf '<?php\nf(1);\n' > "$tmp/b.php"
"$dump" format --out="$tmp/batch" --repeat=2 "$tmp/a.php" "$tmp/b.php" "$tmp/bad.php" \
  > "$tmp/lines"; rc=$?
[ $rc = 1 ] || fail "batch with a syntax error: exit $rc"
want="{\"file\":\"$tmp/a.php\",\"out\":\"$tmp/batch/1.php\",\"changed\":true,\"errors\":0}
{\"file\":\"$tmp/b.php\",\"out\":\"$tmp/batch/2.php\",\"changed\":false,\"errors\":0}
{\"file\":\"$tmp/bad.php\",\"out\":null,\"changed\":false,\"errors\":1}"
[ "$(head -3 "$tmp/lines")" = "$want" ] || { cat "$tmp/lines" >&2; fail "batch lines"; }
tail -1 "$tmp/lines" | grep -Eq '^\{"files":3,"bytes":37,"ms":[0-9]+\.[0-9]{3},"mb_per_s":[0-9]+\.[0-9]{2}\}$' ||
  { tail -1 "$tmp/lines" >&2; fail "batch totals"; }
printf '<?php\nf(1);\n' | cmp -s - "$tmp/batch/1.php" || fail "batch output 1"
cmp -s "$tmp/b.php" "$tmp/batch/2.php" || fail "batch output 2"
[ ! -e "$tmp/batch/3.php" ] || fail "output of a file with syntax errors"
"$dump" format "$tmp/a.php" "$tmp/b.php" | head -1 | grep -q '"out":null' || fail "batch without --out"
"$dump" format --repeat=0 "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "--repeat=0 exit"
"$dump" format --regions "$tmp/a.php" "$tmp/b.php" 2>/dev/null; [ $? = 2 ] || fail "--regions batch exit"
"$dump" format --bogus "$tmp/a.php" "$tmp/b.php" 2>/dev/null; [ $? = 2 ] || fail "batch unknown flag"
echo "phpq-dump format: ok"
