<?php
namespace App;

class User
{
    public function name(): string { return ''; }
}

/** @implements Repo<User> */
class UserRepo implements Repo
{
    public function find(int $id) { return new User(); }

    public function save($item): void
    {
        $copy = $item;
    }
}

trait Greets
{
    public function hello(): string { return 'hi'; }
}

trait Waves
{
    public function hello(): int { return 1; }
}

class Person
{
    use Greets, Waves {
        Greets::hello insteadof Waves;
        Waves::hello as wave;
    }
}

class UserList implements \Iterator
{
    public function current(): User { return new User(); }
    public function key(): int { return 0; }
    public function next(): void {}
    public function rewind(): void {}
    public function valid(): bool { return false; }
}

function all(UserList $list): void
{
    foreach ($list as $i => $user) {
        echo $user->name();
    }
}
