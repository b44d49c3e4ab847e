<?php
namespace App;

use App\Models\Model;
use App\Models\User;

function look(User $user, Model $model): void
{
    $user->save();
    $user->address;
    $model->id;
    $user->Name();
    $user->missing();
    User::class;
}
