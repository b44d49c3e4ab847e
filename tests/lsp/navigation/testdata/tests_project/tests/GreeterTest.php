<?php
namespace Tests;

use PHPUnit\Framework\TestCase;

class GreeterTest extends TestCase
{
    public function testGreets(): void
    {
    }

    /**
     * @dataProvider names
     */
    public function testNames(string $name): void
    {
    }

    public static function names(): array
    {
        return ['one' => ['a'], ['b']];
    }

    public function helper(): void
    {
    }
}

class SecondTest extends TestCase
{
    public function testSecond(): void
    {
    }
}
