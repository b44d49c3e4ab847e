#!/usr/bin/env bash
# phpq-dump html-tags: one JSON object a line for each PHP block, tag and raw
# content, then the element sets and the file's summary.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf '<!DOCTYPE html>\n<HEAD>\n<script type="text/x-template">var s = "</script>";</script>\n<a href="<?php echo url("x{$c->id}") ?>" title=\xff>x</a><?xml ?>\n<img src=x\n alt=y>\n' > "$tmp/a.php"
"$dump" html-tags --html='{"extraLiners":["head"],"wrapAttributes":"force","unformattedContentDelimiter":" x "}' \
  --layout=1,2 --attr=TYPE --attr=alt "$tmp/a.php" > "$tmp/out" || fail "exit $?"
cat > "$tmp/want" <<'JSON'
{"start":0,"end":15,"kind":4,"name":"","self_closing":false,"line":1,"extra_liner":false,"attrs":[]}
{"start":16,"end":22,"kind":1,"name":"head","self_closing":false,"line":2,"extra_liner":true,"attrs":[],"unformatted":false,"layout":["<HEAD>"],"attr":{"TYPE":null,"alt":null}}
{"start":23,"end":54,"kind":1,"name":"script","self_closing":false,"line":3,"extra_liner":false,"attrs":[{"raw":"type=\"text/x-template\"","line":3,"php":false,"dynamic":false}],"unformatted":false,"layout":["<script type=\"text/x-template\">"],"attr":{"TYPE":"text/x-template","alt":null},"javascript":false}
{"raw_content":"script","start":54,"end":74}
{"start":74,"end":83,"kind":2,"name":"script","self_closing":false,"line":3,"extra_liner":false,"attrs":[]}
{"start":84,"end":133,"kind":1,"name":"a","self_closing":false,"line":4,"extra_liner":false,"attrs":[{"raw":"href=\"<?php echo url(\"x{$c->id}\") ?>\"","line":4,"php":false,"dynamic":false},{"raw":"title=�","line":4,"php":false,"dynamic":false}],"unformatted":false,"layout":["<a href=\"<?php echo url(\"x{$c->id}\") ?>\"","title=�>"],"attr":{"TYPE":null,"alt":null}}
{"start":134,"end":138,"kind":2,"name":"a","self_closing":false,"line":4,"extra_liner":false,"attrs":[]}
{"start":147,"end":165,"kind":1,"name":"img","self_closing":true,"line":5,"extra_liner":false,"attrs":[{"raw":"src=x","line":5,"php":false,"dynamic":false},{"raw":"alt=y","line":6,"php":false,"dynamic":false}],"unformatted":false,"layout":["<img src=x","alt=y />"],"attr":{"TYPE":null,"alt":"y"}}
{"sets":{"raw_content":["pre","script","style","textarea"],"non_indenting":["html"],"delimiter":" x "}}
JSON
echo "{\"file\":\"$tmp/a.php\",\"tags\":7,\"bytes\":166}" >> "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "tags"; }
# PHP blocks, an unclosed one, template delimiters and an unclosed raw content.
printf '<?php echo 1; ?><div {{ a b }}><?= 2' > "$tmp/b.php"
"$dump" html-tags --delimiters=templating "$tmp/b.php" > "$tmp/out" || fail "exit $?"
head -3 "$tmp/out" > "$tmp/got"
printf '%s\n' '{"php":0,"end":16}' \
  '{"start":16,"end":31,"kind":1,"name":"div","self_closing":false,"line":1,"extra_liner":false,"attrs":[{"raw":"{{ a b }}","line":1,"php":false,"dynamic":true}],"unformatted":false}' \
  '{"php":31,"end":-1}' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/got" || { diff "$tmp/want" "$tmp/got" >&2; fail "php blocks"; }
printf '<pre><b>x</b>' > "$tmp/c.php"
"$dump" html-tags "$tmp/c.php" | sed -n 2p | grep -qx '{"raw_content":"pre","start":5,"end":-1}' || fail "unclosed raw content"
printf '<div title="x' > "$tmp/d.php"
"$dump" html-tags "$tmp/d.php" | head -1 | grep -qx '{"unclosed":0}' || fail "unclosed tag"
"$dump" html-tags --delimiters=tessary "$tmp/b.php" | sed -n 2p | grep -q '"raw":"{{ a b }}"' || fail "tessary"
"$dump" html-tags "$tmp/b.php" | sed -n 2p | grep -q '"raw":"{{"' || fail "no delimiters"
"$dump" html-tags --delimiters=erb "$tmp/b.php" 2>/dev/null; [ $? = 2 ] || fail "bad delimiters exit"
"$dump" html-tags --html='[1]' "$tmp/b.php" 2>/dev/null; [ $? = 2 ] || fail "bad html exit"
"$dump" html-tags --layout=x "$tmp/b.php" 2>/dev/null; [ $? = 2 ] || fail "bad layout exit"
"$dump" html-tags "$tmp/missing.php" >/dev/null 2>&1; [ $? = 2 ] || fail "missing file exit"
echo "phpq-dump html-tags: ok"
