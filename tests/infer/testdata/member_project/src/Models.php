<?php
namespace App\Models;

class Model
{
    public int $id = 0;

    public function save(): static
    {
        return $this;
    }
}

class User extends Model
{
    public ?Address $address = null;

    public function name(): string
    {
        return 'n';
    }
}

class Order extends Model
{
}

class Address
{
    public string $street = '';
}
