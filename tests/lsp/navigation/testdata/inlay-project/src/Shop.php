<?php
namespace App;

use App\Model\User;

class Shop
{
    public function me()
    {
        return $this;
    }

    public function user()
    {
        return new User('ann', 41);
    }
}

function log_all($first, ...$rest)
{
}

log_all('é😀', 2, 3);
