<?php
namespace App\Util;

class Alpha
{
    public function name(): string
    {
        return 'a';
    }
}
