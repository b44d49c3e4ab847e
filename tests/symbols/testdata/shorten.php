<?php
namespace App;

use Vendor\Lib;
use function Other\helper;

class Local {}

function f(\App\Models\User $u): \Lib2\Thing {
    $a = new \Vendor\Lib\Sub\Thing();
    $b = new \Other\Thing();
    $c = \App\Local::X;
    echo \strlen('x');
    \Other\helper();
    return new \Lib2\Thing();
}
