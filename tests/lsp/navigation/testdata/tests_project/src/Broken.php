<?php
namespace App;

use App\Util\Zeta;
use App\Util\Alpha;

function broken(Alpha $a) {
    return $a->name(
}
