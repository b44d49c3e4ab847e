#!/usr/bin/env bash
# Runs phpq-dump parse-dir, normalize-root and workspaces on a scratch tree
# and checks their lines.
set -euo pipefail
dump=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PHPQUENRIX_CACHE_DIR=$tmp/cache
mkdir -p "$tmp/proj/sub" "$tmp/proj/folder.php" "$tmp/outside"
printf '<?php\necho 1;\n' > "$tmp/proj/a.php"
printf '<?php\nfunction (\n' > "$tmp/proj/sub/broken.php"
printf '<?php\n$x = 1;\n' > "$tmp/outside/c.php"
printf 'not php' > "$tmp/proj/readme.txt"
ln -s "$tmp/outside" "$tmp/proj/linked"
ln -s "$tmp/outside/c.php" "$tmp/proj/file-link.php"

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$dump" parse-dir --workers=2 "$tmp/proj")
errors=$("$dump" errors "$tmp/proj/sub/broken.php" | wc -l || true)
expected=$(printf '%s\n' \
  "{\"path\":\"$tmp/proj/a.php\",\"errors\":0}" \
  "{\"path\":\"$tmp/proj/file-link.php\",\"errors\":0}" \
  "{\"path\":\"$tmp/proj/sub/broken.php\",\"errors\":$errors}" | sort)
[ "$(echo "$out" | head -n -1 | sort)" = "$expected" ] || fail "parse-dir lines: $out"
[ "$(echo "$out" | tail -n 1)" = '{"submitted":3,"results":3,"workers":2,"cancelled":false}' ] ||
  fail "parse-dir summary: $out"

out=$("$dump" parse-dir --workers=1 --cancel-after=1 "$tmp/proj")
echo "$out" | tail -n 1 | grep -q '"workers":1,"cancelled":true}$' || fail "cancel: $out"

real=$(cd "$tmp" && pwd -P)
out=$(cd "$tmp" && "$dump" normalize-root proj ./proj/ "$tmp/proj/linked")
expected=$(printf '%s\n' \
  "{\"path\":\"proj\",\"key\":\"$real/proj\"}" \
  "{\"path\":\"./proj/\",\"key\":\"$real/proj\"}" \
  "{\"path\":\"$tmp/proj/linked\",\"key\":\"$real/outside\"}")
[ "$out" = "$expected" ] || fail "normalize-root: $out"

out=$(cd "$tmp" && "$dump" workspaces --threads=8 proj outside proj/linked)
[ "$(echo "$out" | wc -l)" = 4 ] || fail "workspaces: $out"
echo "$out" | sed -n 1p | grep -q "\"key\":\"$real/proj\",\"workspace\":[12],\"ids_seen\":\[[12]\]}" ||
  fail "workspaces first root: $out"
# proj/linked is the outside folder: one workspace, one id.
id2=$(echo "$out" | sed -n 2p | sed 's/.*"workspace":\([0-9]*\).*/\1/')
echo "$out" | sed -n 3p | grep -q "\"workspace\":$id2,\"ids_seen\":\[$id2\]}" || fail "link: $out"
[ "$(echo "$out" | tail -n 1)" = '{"reopened":"proj","workspace":3}' ] || fail "reopen: $out"
echo "phpq-dump workspace commands: ok"
