<?php
$a + $b * $c - $d / $e % $f;
$a . $b + $c;
$a << $b . $c >> $d;
$a ** $b ** $c;
-$a ** 2;
$a & $b | $c ^ $d & 1;
$a && !$b || $c;
$a and $b or $c xor $d;
$a ?? $b ?? $c;
$a == $b; $a != $b; $a <> $b; $a === $b; $a !== $b; $a <=> $b;
$a < $b; $a <= $b; $a > $b; $a >= $b;
!$a instanceof Foo;
$a instanceof $b;
$a ? $b : $c;
$a ?: $b;
+$a; ~$a; @$a;
($a + $b) * $c;
