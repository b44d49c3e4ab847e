#!/bin/bash
# Asks phpq-dump's member_at for every `$this->`, `self::`, `static::`,
# `parent::` and `Name::` member use in Debian's Laravel and Symfony and
# counts where it names another class-like than PHP's Reflection (php-ast for
# the properties traits bring). Needs php with the ast extension.
#
# Usage: bench/infer/member_at_reflection.sh [PHPQ_DUMP] [SAMPLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dump=${1:-$here/../../build/release/bin/phpq-dump}
samples=${2:-20}
root=/usr/share/php
export XDEBUG_MODE=off
php -r 'exit(extension_loaded("ast") ? 0 : 1);' || { echo "member_at_reflection: php's ast extension is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for corpus in Illuminate Symfony; do
  [ -d "$root/$corpus" ] || continue
  find "$root/$corpus" -name '*.php' -not -path '*/Tests/*' -not -path '*/tests/*' | sort > "$work/files"
  xargs -a "$work/files" php -d memory_limit=2G "$here/member_at_reflection.php" "$root" \
    > "$work/$corpus.queries" 2> "$work/$corpus.log" || { cat "$work/$corpus.log" >&2; exit 1; }
  PHPQUENRIX_CACHE_DIR="$work/cache" "$dump" lookup --builtins "$root" < "$work/$corpus.queries" \
    > "$work/$corpus.answers" 2> "$work/$corpus.lookup.log" || { tail -5 "$work/$corpus.lookup.log" >&2; exit 1; }
  php "$here/member_at_compare.php" "$corpus" "$work/$corpus.queries" "$work/$corpus.answers" "$samples"
done
