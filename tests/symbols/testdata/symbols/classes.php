<?php
namespace App;

use Lib\Base;
use Lib\{Models\User, function util, const LIMIT as MAX};
use function Lib\format;

/**
 * @template T of Base
 * @extends Base<T>
 * @mixin \Other\Thing
 * @mixin Helper
 * @phpstan-type Row = array{id: int}
 * @phpstan-import-type Other from \Lib\Types
 * @property-read int $count
 * @property string $label
 * @method static User make(int $id)
 * @deprecated 2.0 use Other
 */
final class Repo extends Base implements \Countable, Contract
{
    use Finder, Sorter {
        Finder::find insteadof Sorter;
        Sorter::find as sortFind;
        find as protected;
    }

    const A = 1;
    const B = self::A + 1;
    public const string C = 'c';

    /** @var list<User> */
    private array $users = [];
    public private(set) int $size = 0;
    public string $name { protected set { $this->name = $value; } }

    /** @param list<int> $ids */
    public function __CONSTRUCT(private readonly int $x, public public(set) string $y = '',
                                protected array $ids = []) {}

    /** @return static */
    public function self(): static
    {
        $f = function () { return $this; };
        if ($this->x) {
            return $this;
        }
        return null;
    }

    public function chain() { return $this->self(); }

    public function viaClosure() { $f = function () { return $this; }; return null; }

    /** @param list<int> $ids */
    public static function of(array $ids): array { return $ids; }

    /** @return $this */
    public function fluent(): self { return $this->chain(); }

    abstract protected function gone(): void;
}

interface Contract extends \Countable, \Traversable, Other\Named {}

#[\Deprecated(since: '8.1', message: 'use Other')]
interface Old {}

/** @deprecated */
trait Finder { public function find() {} }

#[\Deprecated(since: '8.1')]
enum Suit: string implements \JsonSerializable
{
    case Hearts = 'H';
    case Spades = 'S';
    const Wild = self::Hearts;

    /** @property int $weight */
    public function jsonSerialize(): mixed { return $this->value; }
}

enum Flag { case On; }

class_alias(Foo::class, 'Bar\Baz');
@class_alias('A', 'B');

#[\Deprecated('use Repo', since: '8.0')]
class Legacy {}

/** @deprecated 1.5 */
function old_helper(): void {}
