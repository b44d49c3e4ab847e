<?php
namespace App\Main;

use App\Greeter;
use App\Suit;

require __DIR__ . '/Greeter.php';
$g = new Greeter();
echo $g->hi('x');
echo Suit::Hearts->name;
if (isset($g)) {
    echo $g;
}
// The Greeter in a comment.
