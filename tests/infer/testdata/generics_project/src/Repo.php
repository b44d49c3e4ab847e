<?php
namespace App;

/** @template T */
interface Repo
{
    /** @return T */
    public function find(int $id);

    /** @param T $item */
    public function save($item): void;
}

/** @template-covariant T */
class Box
{
    /** @param T $x */
    public function put($x): void {}
}
