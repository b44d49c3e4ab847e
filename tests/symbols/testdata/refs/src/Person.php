<?php
namespace App;

class Person
{
    use Greets;

    public static $count = 0;

    public function __construct(private string $name) {}
}
