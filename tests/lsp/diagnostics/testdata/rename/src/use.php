<?php
namespace App;

use Lib\Net\Client as Conn;
use Lib\Net as N;
use function Lib\Net\helper as h;

/**
 * @param int $count how many
 * @param int $countLonger not this one
 */
function run(int $count, int $countLonger): int
{
    $c = new Conn();
    $d = new N\Client();
    $total = $count + $countLonger;
    $f = function () use ($total) {
        return $total * 2;
    };
    $g = fn() => $total + 1;
    /** @var int $total */
    return $c->send('x') + $f() + $g();
}

$top = 1;
echo $top;
?>
<p>html</p>
