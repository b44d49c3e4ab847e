<?php
namespace App;
use Lib\Coll;
function f(int $a, ?string $b = null, Coll ...$rest) {
    $x = $a + 1;
    $y = $a / 2;
    $s = "v: $x";
    $arr = [1, 'a'];
    $arr[] = 2.5;
    [$p, [$q]] = [[1, 2]];
    if ($a > 1) { $z = 1; } else { $z = 'z'; }
    /** @var Coll $c */
    $c = make();
    foreach ($rest as $k => $item) { $n = $item; }
    try { $t = 1; } catch (\A|\B $e) { $t = 's'; }
    $fn = function (int $i) use ($x) { return $i * $x; };
    $ar = fn($j) => $j . 'x';
    return $z;
}
class K { function m() { return $this; } }
