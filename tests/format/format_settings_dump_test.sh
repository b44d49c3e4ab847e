#!/usr/bin/env bash
# phpq-dump format-settings: one JSON object with settings, layout and what
# the EditorConfig files said.
set -uo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/p/src"
printf 'root = true\n[*.php]\nindent_style = tab\nindent_size = tab\ntab_width = 8\n' > "$tmp/p/.editorconfig"
printf '[/a.php]\nend_of_line = crlf\n' > "$tmp/p/src/.editorconfig"
printf '<?php\n' > "$tmp/p/src/a.php"
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$("$dump" format-settings --options='{"tabSize":2,"insertSpaces":true}' \
  --config='{"html":{"unformatted":["PRE","a"]},"alignArrayArrows":true,"layout":{"arrays":"auto"}}' \
  "$tmp/p/src/a.php") || fail "exit $?"
check() { grep -qF -- "$1" <<<"$out" || fail "missing $1 in $out"; }
check '{"settings":{"IndentSize":8,"InsertSpaces":false,"TabWidth":8,"LineEnding":"\r\n",'
check '"alignVariableAssignments":false,"alignArrayArrows":true,'
check '"HtmlUnformatted":["a","pre"],'
check '"HtmlWrapAttributes":"auto",'
check '"layout":{"arrays":"auto","parameters":"preserve",'
check '"shortArraySyntax":"preserve",'
check "\"editorconfig\":{\"files\":[\"$tmp/p/.editorconfig\",\"$tmp/p/src/.editorconfig\"],"
check "\"matched\":[{\"file\":\"$tmp/p/.editorconfig\",\"pattern\":\"*.php\"},{\"file\":\"$tmp/p/src/.editorconfig\",\"pattern\":\"/a.php\"}],"
check '"indent_style":"tab","indent_size":"tab","tab_width":8,"end_of_line":"crlf","insert_final_newline":null,"trim_trailing_whitespace":null}}'
[ "$(grep -o '"layout":{[^}]*}' <<<"$out" | tr ',' '\n' | wc -l)" = 35 ] || fail "35 layout keys"
# Folder block for the root (the file's directory by default).
out=$("$dump" format-settings --root="$tmp/p" \
  --config="{\"layout\":{\"arrays\":\"auto\"},\"formattingByWorkspaceFolder\":{\"$tmp/p\":{\"alignMatchArrows\":true}}}" \
  "$tmp/p/src/a.php") || fail "exit $?"
check '"alignMatchArrows":true,'
check '"layout":{"arrays":"preserve",'
"$dump" format-settings --config='{"layout":' "$tmp/p/src/a.php" 2>/dev/null; [ $? = 2 ] || fail "bad config exit"
"$dump" format-settings 2>/dev/null; [ $? = 2 ] || fail "no file exit"
echo "phpq-dump format-settings: ok"
