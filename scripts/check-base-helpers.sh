#!/usr/bin/env bash
# Text and path helpers live once, in src/base: lists every definition under
# src/ and tools/ outside src/base that has the name of a function of base's
# helper headers (text.h, paths.h, utf8.h, line_table.h) and fails when one is
# not in scripts/base-helpers-allow.txt. A copy uses base's helper (a
# using-declaration is no definition); a function that means something else
# takes a name of its own, or an allow-list line saying why it keeps base's.
#   scripts/check-base-helpers.sh [DIR...]   (check-layering.sh runs it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=("$root/src" "$root/tools")
allow="$root/scripts/base-helpers-allow.txt"

names="$(grep -hoE '^(inline |constexpr |static )*[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]+[A-Z][A-Za-z0-9]*\(' \
  "$root"/src/base/{text,paths,utf8,line_table}.h | sed -E 's/.*[ *&]([A-Z][A-Za-z0-9]*)\($/\1/' | sort -u)"
pattern="$(echo "$names" | paste -sd'|')"

# A definition: a return type, the name and "(" on a line that does not end
# in ";" (a declaration or a call), without an assignment or a statement
# keyword before the name.
hits="$(grep -rnE "^\s*[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]+(${pattern})\(" "${dirs[@]}" \
  --include='*.cc' --include='*.h' \
  | grep -v "^$root/src/base/" \
  | grep -vE ':[0-9]+:\s*(return|else|case|if|while|for|switch|throw|co_return)\b' \
  | grep -vE ':[0-9]+:[^(]*=' | grep -vE ';\s*$' || true)"

bad=""
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  file="${hit%%:*}"
  file="${file#"$root"/}"
  name="$(echo "$hit" | sed -E "s/^[^:]*:[0-9]+:.*[ *&](${pattern})\(.*/\1/")"
  if ! grep -qE "^${file} ${name}( |$)" "$allow"; then
    bad+="${hit#"$root"/}  (base::${name} exists: use it, or name this one after what it does)"$'\n'
  fi
done <<< "$hits"
if [ -n "$bad" ]; then
  printf '%s' "$bad" >&2
  exit 1
fi
