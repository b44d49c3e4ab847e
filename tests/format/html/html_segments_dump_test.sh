#!/usr/bin/env bash
# phpq-dump html-segments: the segments of a page's host text with its
# formatted islands, one JSON line each, then whether the tokenizer took it;
# exit 1 for syntax errors, 2 for a usage error.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '<div class="<?= $c?>">\n<?php foo() ?>\n</div>\n' > "$tmp/page.php"
"$dump" html-segments "$tmp/page.php" > "$tmp/out" || fail "exit $?"
cat > "$tmp/want" <<'WANT'
{"i":0,"kind":"start","name":"div","self_closing":false,"raw":"<div class=\"\">","offset":0,"islands":[{"host_offset":12,"text":"<?= $c ?>"}]}
{"i":1,"kind":"text","name":"","self_closing":false,"raw":"\n","offset":0,"islands":[]}
{"i":2,"kind":"island","name":"","self_closing":false,"raw":"<?php foo(); ?>","offset":0,"islands":[]}
{"i":3,"kind":"text","name":"","self_closing":false,"raw":"\n","offset":0,"islands":[]}
{"i":4,"kind":"end","name":"div","self_closing":false,"raw":"</div>","offset":0,"islands":[]}
{"i":5,"kind":"text","name":"","self_closing":false,"raw":"\n","offset":0,"islands":[]}
{"ok":true}
WANT
diff "$tmp/want" "$tmp/out" >&2 || fail "segments differ"
# A comment that never ends: no segments.
printf '<!-- x <?= 1 ?>' > "$tmp/open.php"
"$dump" html-segments "$tmp/open.php" > "$tmp/out" || fail "open comment exit $?"
[ "$(cat "$tmp/out")" = '{"ok":false}' ] || fail "open comment: $(cat "$tmp/out")"
printf '<p>\n<?php\nif (\n' > "$tmp/bad.php"
"$dump" html-segments "$tmp/bad.php" > "$tmp/out" 2> "$tmp/err"; rc=$?
[ $rc = 1 ] || fail "syntax error exit $rc"
[ -s "$tmp/err" ] || fail "no errors on stderr"
"$dump" html-segments 2>/dev/null; [ $? = 2 ] || fail "no file exit"
"$dump" html-segments --bogus "$tmp/page.php" 2>/dev/null; [ $? = 2 ] || fail "unknown flag exit"
echo "html-segments: ok"
