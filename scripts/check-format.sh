#!/usr/bin/env bash
# Lists the tracked C++ files that clang-format (.clang-format) would change,
# and fails when there is one. Fix them with clang-format -i.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 2; }
unformatted=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    unformatted=1
  fi
done < <(git ls-files -z -- '*.cc' '*.h' '*.cpp' '*.hpp')
exit $unformatted
