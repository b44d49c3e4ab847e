#!/usr/bin/env bash
# phpq-dump tests over real code bases: no crash, and the test cases that
# Symfony ships are found with their providers' data sets.
set -uo pipefail
dump=$1
found=0
for base in /usr/share/wordpress /usr/share/php/Illuminate /usr/share/php/Symfony; do
  [ -d "$base" ] || continue
  found=1
  out=$("$dump" tests "$base"); code=$?
  [ "$code" = 0 ] || { echo "FAIL: $base exit $code" >&2; exit 1; }
  echo "$base: $(printf '%s' "$out" | grep -c '^{') files with tests"
done
[ "$found" = 1 ] || { echo "no corpus installed"; exit 77; }
symfony=/usr/share/php/Symfony/Contracts/Translation/Test/TranslatorTest.php
if [ -f "$symfony" ]; then
  line=$("$dump" tests /usr/share/php/Symfony/Contracts | grep -F 'TranslatorTest.php')
  case $line in
    *'"id":"Symfony\\Contracts\\Translation\\Test\\TranslatorTest::testTrans"'*'"dataSets":["#0","#1"],"dataProvider":"getTransTests"'*) ;;
    *) echo "FAIL: TranslatorTest: $line" >&2; exit 1 ;;
  esac
fi
echo "phpq-dump tests corpus: ok"
