#!/usr/bin/env bash
# Checks each #include "module/..." under src/ against the allowed
# dependencies of scripts/layering.txt; lists every edge that is not allowed
# and fails when there is one. A listed sub-folder ("lsp/assist") is a
# module of its own: a path belongs to the longest listed folder it is in.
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
    allowed["$module:$dep"]=1
  done
  known[$module]=1
done <"$table"

for dir in "$src"/*/; do
  module="$(basename "$dir")"
  [ -n "${known[$module]:-}" ] || fail "$shown: module $module has no line"
done

# The module of a path under src/: its sub-folder when that is listed.
module_of() {
  local top="${1%%/*}" rest="${1#*/}"
  local sub="$top/${rest%%/*}"
  if [[ "$rest" == */* && -n "${known[$sub]:-}" ]]; then
    echo "$sub"
  else
    echo "$top"
  fi
}

while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  lineno="${rest%%:*}"
  [[ "$rest" =~ \"(([a-z0-9_]+)/([^\"]*))\" ]] || continue
  target="$(module_of "${BASH_REMATCH[1]}")"
  included="${BASH_REMATCH[1]}"
  module="$(module_of "${file#"$src"/}")"
  [ "$target" = "$module" ] && continue
  if [ -z "${known[$target]:-}" ]; then
    fail "${file#"$root"/}:$lineno: $module includes $included, and $target is no module"
  elif [ -z "${allowed[$module:$target]:-}" ]; then
    fail "${file#"$root"/}:$lineno: $module may not include $included (see $shown)"
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' "$src" || true)

# Helpers of base stay in base: a definition elsewhere that takes one's name
# is a layering fault too.
bash "$root/scripts/check-base-helpers.sh" || failed=1

# Threads start only in base/sched: over the sources checked, and the tools
# beside them when those are the repository's.
thread_dirs=("$src")
[ "$src" = "$root/src" ] && thread_dirs+=("$root/tools")
bash "$root/scripts/check-threads.sh" "${thread_dirs[@]}" || failed=1

exit $failed
