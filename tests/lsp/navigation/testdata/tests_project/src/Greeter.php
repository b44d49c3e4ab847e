<?php
namespace App;

use App\Util\Zeta;
use App\Unused\Gone;
use App\Util\Alpha;

class Greeter
{
    public function greet(Alpha $a, Zeta $z): string
    {
        return helper($a->name() . $z->name());
    }
}

function helper(string $s): string
{
    return $s;
}
