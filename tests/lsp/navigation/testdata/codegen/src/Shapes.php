<?php
namespace App\Shapes;

use App\Model\User;

interface Shape
{
    public function area(User $owner, ?Unit $unit = null, int &...$rest): float;
    public function name(): string;
}

abstract class Base implements Shape
{
    public function name(): string
    {
        return 'base';
    }

    /** @return list<int> */
    abstract protected function ids();

    abstract public static function make(array $options = []): self;
}

class Circle extends Base
{
    /** @var int|null */
    private $radius;
    private bool $visible = true;
    public static int $count = 0;

    public function __construct(private readonly User $owner)
    {
    }

    public function getRadius(): ?int
    {
        return $this->radius;
    }
}
