<?php
namespace App\Models;

class User extends \App\Base
{
    public function save() {}
}

function make() { $u = new User(); $u->save(); return $u; }
