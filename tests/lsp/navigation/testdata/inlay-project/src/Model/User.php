<?php
namespace App\Model;

class User
{
    public function __construct(string $name, int $age = 0)
    {
    }
}
