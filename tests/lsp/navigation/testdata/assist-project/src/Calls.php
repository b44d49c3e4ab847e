<?php
namespace App;

/** Greets someone. */
function greet(string $who, &...$rest): void {}

class Base
{
    public function __construct(int $size = 0) {}
    public function run(array $opts = []) {}
}

class Child extends Base
{
    public function go()
    {
        $this->run([1, 2], );
        new Child(3);
        greet('a', $b, $c);
        parent::run(
    }
}
