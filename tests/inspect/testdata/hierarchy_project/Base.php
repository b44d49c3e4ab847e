<?php
namespace Lib;

use Countable as Counted;

interface Shape
{
    public function area(int $precision): float;
    public function name(): string;
}

abstract class Figure implements Shape
{
    abstract protected function draw(array &$canvas, Counted $c, $mode = 1): ?self;

    public function name(): string
    {
        return 'figure';
    }
}
