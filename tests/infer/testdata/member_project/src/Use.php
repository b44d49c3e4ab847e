<?php
namespace App;

use App\Models\Address;
use App\Models\Order;
use App\Models\User;

function touch(User $user, Order|User $either, ?Address $address): void
{
    $user->save();
    $user->name();
    $user->address->street = 'x';
    $either->save();
    $either->id++;
    if ($address !== null) {
        $address->street;
    }
    $later = [$user, 'name'];
}
