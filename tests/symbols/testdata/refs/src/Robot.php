<?php
namespace App;

class Robot
{
    use Greets;

    public static function hello(): string { return 'beep'; }
}
