#!/usr/bin/env bash
# Every top-level class and function of the Debian wordpress tree is found by
# the workspace lookup in a file declaring it; skipped without PHP's ast
# extension or the tree.
set -euo pipefail
dump=$1
root=${PHPQ_WORDPRESS_ROOT:-/usr/share/wordpress}
command -v php >/dev/null && php -r 'exit(extension_loaded("ast") ? 0 : 1);' || exit 77
[ -d "$root" ] || exit 77
php "$(dirname "$0")/wordpress_lookup_check.php" "$dump" "$root"
