<?php
namespace App\Util;

class Zeta
{
    public function name(): string
    {
        return 'z';
    }
}
