#!/usr/bin/env bash
# phpq-dump tests DIR: one FileTests line per file with tests, in path order;
# a test case found through a parent in another file; usage errors exit 2.
set -uo pipefail
dump=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/p q/lib"
printf '<?php\nnamespace Lib;\nabstract class Base extends \\PHPUnit\\Framework\\TestCase {}\n' \
  > "$tmp/p q/lib/Base.php"
printf '<?php\nclass ATest extends Lib\\Base {\n  function testA() {}\n}\n' > "$tmp/p q/ATest.php"
printf "<?php\nit('works');\n" > "$tmp/p q/pest.php"
printf '<?php\necho 1;\n' > "$tmp/p q/plain.php"
out=$(cd "$tmp" && "$dump" tests "p q"); code=$?
uri="file://${tmp// /%20}/p%20q"
want="{\"uri\":\"$uri/ATest.php\",\"tests\":[{\"id\":\"ATest::testA\",\"className\":\"ATest\",\"classRange\":{\"start\":{\"line\":1,\"character\":0},\"end\":{\"line\":3,\"character\":0}},\"methodName\":\"testA\",\"methodRange\":{\"start\":{\"line\":2,\"character\":0},\"end\":{\"line\":2,\"character\":0}}}]}
{\"uri\":\"$uri/pest.php\",\"tests\":[{\"id\":\"it works\",\"className\":\"\",\"classRange\":{\"start\":{\"line\":1,\"character\":0},\"end\":{\"line\":1,\"character\":0}},\"methodName\":\"it works\",\"methodRange\":{\"start\":{\"line\":1,\"character\":0},\"end\":{\"line\":1,\"character\":0}},\"testKind\":\"pest\",\"testTitle\":\"it works\"}]}"
[ "$code" = 0 ] && [ "$out" = "$want" ] || { echo "FAIL: $code"; echo "$out"; echo "want:"; echo "$want"; exit 1; } >&2
"$dump" tests "$tmp/missing" 2> /dev/null; code=$?
[ "$code" = 2 ] || { echo "FAIL: missing folder exit $code" >&2; exit 1; }
"$dump" tests 2> /dev/null; code=$?
[ "$code" = 2 ] || { echo "FAIL: no folder exit $code" >&2; exit 1; }
echo "phpq-dump tests: ok"
