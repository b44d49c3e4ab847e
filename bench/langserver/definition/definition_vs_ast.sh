#!/bin/bash
# Asks `phpq-dump definition` at every class, function and constant name of
# Debian's WordPress and Laravel that PHP's own parser (php-ast) resolves to a
# declaration of the same tree, and counts where definition answers that
# declaration. Needs php with the ast extension.
#
# Usage: bench/langserver/definition/definition_vs_ast.sh [PHPQ_DUMP] [SAMPLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dump=${1:-$here/../../../build/release/bin/phpq-dump}
samples=${2:-20}
export XDEBUG_MODE=off
php -r 'exit(extension_loaded("ast") ? 0 : 1);' || { echo "definition_vs_ast: php's ast extension is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PHPQUENRIX_CACHE_DIR="$work/cache"
for corpus in wordpress:/usr/share/wordpress laravel:/usr/share/php/Illuminate; do
  label=${corpus%%:*}
  root=${corpus#*:}
  [ -d "$root" ] || continue
  find "$root" -name '*.php' -not -path '*/Tests/*' -not -path '*/tests/*' | sort > "$work/files"
  xargs -a "$work/files" php -d memory_limit=2G "$here/definition_vs_ast.php" queries "$root" \
    > "$work/$label.queries"
  : > "$work/$label.answers"
  # One definition run per file, every name of the file in it.
  cut -f1 "$work/$label.queries" | uniq | while IFS= read -r file; do
    mapfile -t offsets < <(awk -F'\t' -v f="$file" '$1 == f { print $2 }' "$work/$label.queries")
    "$dump" definition "$root" "$file" "${offsets[@]}" >> "$work/$label.answers" 2>> "$work/$label.log" \
      || { echo "definition_vs_ast: phpq-dump failed on $file" >&2; tail -5 "$work/$label.log" >&2; exit 1; }
  done
  php "$here/definition_vs_ast.php" compare "$label" "$work/$label.queries" "$work/$label.answers" "$samples"
done
