<?php
namespace App;

trait Greets
{
    public static function hello(): string { return 'hi'; }
}
