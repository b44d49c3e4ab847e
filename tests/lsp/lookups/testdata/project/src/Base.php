<?php
namespace App;

abstract class Base
{
    /**
     * Finds one user.
     *
     * @param mixed $id the key
     */
    abstract public function find($id, int ...$more): User;
}

class User {}

const LIMIT = 10;
