<?php
isset($a, $b,);
isset($a);
empty($a);
eval('1;');
exit;
exit();
exit(1);
die('x');
include 'a.php';
include_once $a . '.php';
require 'b.php';
require_once 'c.php';
print $a . $b;
clone $a;
(int) $x; (integer) $x; (double) $x; (float) $x; (string) $x; (binary) $x;
(array) $x; (object) $x; (bool) $x; (boolean) $x; (unset) $x;
(string) (int) $x;
(int) $a + 1;
(int) $a ** 2;
function g() { yield; yield $a; yield $k => $v; yield from $g; $x = yield; }
$x = $y ?? throw new Exception();
