<?php
namespace App;

class Shop
{
    public function buy(int $count, $what): bool
    {
        $total = $count;
        $t
        $s = $_SERVER['RE'];
        return true;
    }
}
/**
 * @pa
 */
$é = "ü"; \App\Sh
/**
function tail(int $n, ...$rest): void {}
