#!/usr/bin/env bash
# phpq-dump format --edits, --range, --on-type and --html: the answers of the
# formatting requests, one line per edit, a warning line, then the count.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
check() {  # name, want, command...
  local name=$1 want=$2
  shift 2
  local got
  got=$("$@") || fail "$name: exit $?"
  [ "$got" = "$want" ] || { printf 'got:\n%s\nwant:\n%s\n' "$got" "$want" >&2; fail "$name"; }
}
printf '<?php\n$a = 1;\nif($a){\necho 1;\n}\n' > "$tmp/a.php"
printf '<?php\nif (\n' > "$tmp/bad.php"
e() { printf '{"range":{"start":{"line":%d,"character":%d},"end":{"line":%d,"character":%d}},"newText":"%s"}' "$@"; }
check edits "$(e 0 0 5 0 '<?php\n$a = 1;\nif ($a) {\n    echo 1;\n}\n')
{\"edits\":1}" "$dump" format --edits "$tmp/a.php"
check range "$(e 2 0 4 0 'if ($a) {\n    echo 1;\n')
{\"edits\":1}" "$dump" format --range=2:3 "$tmp/a.php"
check on-type "$(e 2 0 4 0 'if ($a) {\n    echo 1;\n')
{\"edits\":1}" "$dump" format --on-type "$tmp/a.php"
check html-off '{"edits":0}' "$dump" format --html='{"html":{"enable":false}}' "$tmp/a.php"
check html-range "$(e 2 0 3 0 'if ($a) {\n')
{\"edits\":1}" "$dump" format --html='{}' --range=2:2 "$tmp/a.php"
check warning '{"warning":"Formatting skipped for bad.php: syntax error on line 2: syntax error: unexpected end of file"}
{"edits":0}' "$dump" format --edits "$tmp/bad.php"
# The edits applied give the formatted text; formatted again, nothing.
"$dump" format "$tmp/a.php" > "$tmp/formatted.php" || fail "format exit"
check formatted '{"edits":0}' "$dump" format --edits "$tmp/formatted.php"
"$dump" format --range=x "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "bad range exit"
"$dump" format --range=3:1 "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "reversed range exit"
"$dump" format --html='[' "$tmp/a.php" 2>/dev/null; [ $? = 2 ] || fail "bad html exit"
echo "phpq-dump format edits: ok"
