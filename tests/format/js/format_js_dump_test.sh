#!/usr/bin/env bash
# phpq-dump format-js: FILE as a script through the JavaScript formatter.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'function f(a,b){\nif(a){\nreturn b;\n}\n\n\n\nswitch(a){\ncase 1:\nx();\n}\n}\n' > "$tmp/a.js"
"$dump" format-js "$tmp/a.js" > "$tmp/out" || fail "exit $?"
printf 'function f(a, b) {\n    if (a) {\n        return b;\n    }\n\n    switch (a) {\n        case 1:\n            x();\n    }\n}\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "defaults"; }
# Tabs from the request, one level of base indentation, switches from --config.
"$dump" format-js --options='{"tabSize":8,"insertSpaces":false}' --level=1 \
  --config='{"js":{"indentSwitchCase":false,"insertSpaceAfterCommaDelimiter":false}}' \
  "$tmp/a.js" > "$tmp/out" || fail "exit $?"
printf '\tfunction f(a,b) {\n\t\tif (a) {\n\t\t\treturn b;\n\t\t}\n\n\t\tswitch (a) {\n\t\tcase 1:\n\t\t\tx();\n\t\t}\n\t}\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "tabs and config"; }
# EditorConfig under --root sets the indentation.
mkdir -p "$tmp/proj"
printf 'root = true\n[*.js]\nindent_style = space\nindent_size = 2\n' > "$tmp/proj/.editorconfig"
printf 'if(a){\nb()\n}\n' > "$tmp/proj/b.js"
"$dump" format-js --root="$tmp/proj" "$tmp/proj/b.js" > "$tmp/out" || fail "exit $?"
printf 'if (a) {\n  b()\n}\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "editorconfig"; }
# The settings template pads braces; the configuration can switch that off.
printf 'x = {};\ny = {a};\n' > "$tmp/c.js"
"$dump" format-js "$tmp/c.js" > "$tmp/out" || fail "exit $?"
printf 'x = { };\ny = { a };\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "template braces"; }
"$dump" format-js --config='{"js":{"insertSpaceAfterOpeningAndBeforeClosingEmptyBraces":false,"insertSpaceAfterOpeningAndBeforeClosingNonemptyBraces":false}}' \
  "$tmp/c.js" > "$tmp/out" || fail "exit $?"
cmp -s "$tmp/c.js" "$tmp/out" || { diff "$tmp/c.js" "$tmp/out" >&2; fail "braces off"; }
# PHP islands: one opening a loop indents the lines after it, its closer
# stands one step left, an echo island stays inline; brace switches apply.
printf 'function f(){\n<?php foreach ($l as $v) { ?>\ng(<?= $v ?>);\n<?php } ?>\n}\nif(a)\n{\nb()\n}\n' > "$tmp/d.js"
"$dump" format-js "$tmp/d.js" > "$tmp/out" || fail "exit $?"
printf 'function f() {\n    <?php foreach ($l as $v) { ?>\n        g(<?= $v ?>);\n    <?php } ?>\n}\nif (a) {\n    b()\n}\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "islands"; }
"$dump" format-js --config='{"js":{"placeOpenBraceOnNewLineForFunctions":true}}' "$tmp/d.js" > "$tmp/out" || fail "exit $?"
printf 'function f()\n{\n    <?php foreach ($l as $v) { ?>\n        g(<?= $v ?>);\n    <?php } ?>\n}\nif (a) {\n    b()\n}\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || { diff "$tmp/want" "$tmp/out" >&2; fail "function braces"; }
# The formatter's trace: one line on standard error, the output unchanged.
PHPQ_DEBUG_FORMATTER=1 "$dump" format-js "$tmp/c.js" > "$tmp/out" 2> "$tmp/err" || fail "exit $?"
printf 'x = { };\ny = { a };\n' > "$tmp/want"
cmp -s "$tmp/want" "$tmp/out" || fail "output with the trace"
grep -q '^FormatJavaScript: content="x = {};\\ny = {a};\\n" level=0 unit="    " settings={enable=true indentSwitchCase=' "$tmp/err" \
  || { cat "$tmp/err" >&2; fail "trace"; }
grep -q ' regions=\[\] offsets=\[\]$' "$tmp/err" || { cat "$tmp/err" >&2; fail "trace tail"; }
# An empty file gives one line feed.
: > "$tmp/empty.js"
"$dump" format-js "$tmp/empty.js" > "$tmp/out" || fail "exit $?"
[ "$(od -An -c "$tmp/out" | tr -d ' ')" = '\n' ] || fail "empty file"
"$dump" format-js 2>/dev/null; [ $? = 2 ] || fail "no file exit"
"$dump" format-js --level=x "$tmp/a.js" 2>/dev/null; [ $? = 2 ] || fail "bad level exit"
"$dump" format-js --config='[' "$tmp/a.js" 2>/dev/null; [ $? = 2 ] || fail "bad config exit"
"$dump" format-js "$tmp/missing.js" 2>/dev/null; [ $? = 2 ] || fail "missing file exit"
echo "phpq-dump format-js: ok"
