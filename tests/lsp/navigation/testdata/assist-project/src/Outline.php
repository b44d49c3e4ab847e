<?php
namespace App\One;

/**
 * @method static int make(string $a)
 * @property int $magic
 */
class Alpha
{
    use Helper;
    public const A = 1;
    private const B = 2;
    public $prop;
    protected static int $count = 0;
    protected static function build(): int { return 1; }
}

function between(): string { return ''; }

enum Suit: string
{
    case Hearts = 'h';
}

namespace App\Two;

trait Helper { public function help() {} }
interface Shape { public function area(): float; }
