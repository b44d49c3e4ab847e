<?php
namespace App;

[$a, [$b, $c]] = f();
list('k' => $d) = g();
/** @var Foo $x */
$x = make();
/** @var Foo */
$y = make();
/**
 * @var int $n1
 * @var string $n2
 */
$n = 1;
$cfg['k'][0] = 1;
$obj->p = $g = 2;
$h = $i = $j = 3;
$count += 1;

function body()
{
    $local = 1;
    $this->p = $g = 2;
    global $gl;
    $this->q = $gl = 3;
    $gl = 4;
    $other = 5;
}

class K
{
    public function m()
    {
        global $w;
        $w = 1;
        $f = function () {
            $w = 2;
        };
    }
}
