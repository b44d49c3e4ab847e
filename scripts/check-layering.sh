#!/usr/bin/env bash
# Checks each #include "module/..." under src/ against the allowed
# dependencies of scripts/layering.txt; lists every edge that is not allowed
# and fails when there is one.
#   scripts/check-layering.sh [SRC_DIR [TABLE]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/src}"
table="${2:-$root/scripts/layering.txt}"
shown="${table#"$root"/}"  # the table as messages name it
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

declare -A allowed known
while IFS= read -r line || [ -n "$line" ]; do
  line="${line%%#*}"
  [[ "$line" =~ ^[[:space:]]*$ ]] && continue
  if [[ ! "$line" =~ ^[[:space:]]*([a-z0-9_]+(/[a-z0-9_]+)?):(.*)$ ]]; then
    fail "$shown: not 'module: dependencies': $line"
    continue
  fi
  module="${BASH_REMATCH[1]}"
  [ -n "${known[$module]:-}" ] && fail "$shown: $module is listed twice"
  for dep in ${BASH_REMATCH[3]}; do
    [ -n "${known[$dep]:-}" ] || fail "$shown: $module depends on $dep, which is not listed above it"
    allowed["$module/$dep"]=1
  done
  known[$module]=1
done <"$table"

for dir in "$src"/*/; do
  module="$(basename "$dir")"
  [ -n "${known[$module]:-}" ] || fail "$shown: module $module has no line"
done

while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  lineno="${rest%%:*}"
  [[ "$rest" =~ \"([a-z0-9_]+)/([^\"]*)\" ]] || continue
  target="${BASH_REMATCH[1]}"
  path="${BASH_REMATCH[2]}"
  # A feature library (module/library) is a module of its own.
  if [[ "$path" =~ ^([a-z0-9_]+)/ ]] && [ -n "${known[$target/${BASH_REMATCH[1]}]:-}" ]; then
    target="$target/${BASH_REMATCH[1]}"
    path="${path#*/}"
  fi
  module="${file#"$src"/}"
  sub="${module#*/}"
  module="${module%%/*}"
  if [[ "$sub" == */* ]] && [ -n "${known[$module/${sub%%/*}]:-}" ]; then
    module="$module/${sub%%/*}"
  fi
  [ "$target" = "$module" ] && continue
  if [ -z "${known[$target]:-}" ]; then
    fail "${file#"$root"/}:$lineno: $module includes $target/$path, and $target is no module"
  elif [ -z "${allowed[$module/$target]:-}" ]; then
    fail "${file#"$root"/}:$lineno: $module may not include $target/$path (see $shown)"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' "$src" || true)

exit $failed
