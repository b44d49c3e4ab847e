<?php
namespace App;

use Lib\Figure;

class Square extends Figure
{
}

class Circle extends Figure
{
    public function area(string $precision): int
    {
        return 1;
    }

    protected function draw(array $canvas, \Countable $c): ?Figure
    {
        return null;
    }

    #[\Override]
    public function radius(): float
    {
        return 1.0;
    }

    public function __get(int $name)
    {
        return null;
    }
}

final class Point
{
    public readonly $x;
    public static readonly int $y;

    public function __construct(public readonly int $z = 0)
    {
    }

    public function move(): void
    {
        $this->z = 1;
    }
}
