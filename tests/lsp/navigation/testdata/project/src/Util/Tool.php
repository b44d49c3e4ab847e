<?php
namespace App\Util;

class Tool
{
    public function run(): string
    {
        return '!';
    }
}
