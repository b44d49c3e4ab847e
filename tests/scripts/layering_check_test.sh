#!/usr/bin/env bash
# The layering check passes on a scratch copy of src/ and fails, naming the
# edge, once a module includes one it may not, naming the line once a thread
# starts outside the scheduler, or once a module has no line in the table.
#   layering_check_test.sh CHECK_SCRIPT SRC_DIR TABLE
set -euo pipefail
check="$1" src="$2" table="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$src" "$scratch/src"
cp "$table" "$scratch/layering.txt"

"$check" "$scratch/src" "$scratch/layering.txt" || { echo "FAIL: the untouched copy does not pass"; exit 1; }

# A line added to lexer/token.h fails the check with the message named; the
# line goes again afterwards.
refused_in_lexer() {  # what, line, message pattern
  echo "$2" >>"$scratch/src/lexer/token.h"
  if out="$("$check" "$scratch/src" "$scratch/layering.txt" 2>&1)"; then
    echo "FAIL: $1 passes"; exit 1
  fi
  grep -q "src/lexer/token.h:.*$3" <<<"$out" || { echo "FAIL: $1 is not named: $out"; exit 1; }
  sed -i '$d' "$scratch/src/lexer/token.h"
}

# The lexer is below the parser, so it may not include it.
refused_in_lexer "a wrong include" '#include "parser/parser.h"' "lexer may not include parser/parser.h"
# Threads start only in base/sched.
refused_in_lexer "a thread outside the scheduler" \
  'inline void Spin() { std::thread([] {}).detach(); }' "start threads through base/sched"

mkdir "$scratch/src/newmodule"
if out="$("$check" "$scratch/src" "$scratch/layering.txt" 2>&1)"; then
  echo "FAIL: a module without a line passes"; exit 1
fi
grep -q "module newmodule has no line" <<<"$out" || { echo "FAIL: $out"; exit 1; }
echo "ok"
