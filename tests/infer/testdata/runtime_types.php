<?php
namespace App;

// Every probe() call prints its label and the PHP type of its value.
function probe(string $label, mixed $value): void
{
    echo $label, "\t", get_debug_type($value), "\n";
}

class Item
{
    public function name(): string { return 'i'; }
}

/** @template T */
class Box
{
    /** @param T $item */
    public function __construct(public mixed $item) {}

    /** @return T */
    public function get(): mixed { return $this->item; }
}

/** @template T */
class SubBox extends Box {}

enum Suit
{
    case Hearts;
}

class Repo
{
    public ?Item $last = null;
    public static int $count = 3;
    const LIMIT = 10;

    public function find(int $id): ?Item { return $id > 0 ? new Item() : null; }
    public static function make(): static { return new static(); }
}

class Binder
{
    /** @param-closure-this Item $f */
    public function run(\Closure $f): mixed { return \Closure::bind($f, new Item())(); }
}

const GREETING = 'hi';

/** @param-out int $count */
function countInto(array $a, &$count): void { $count = count($a); }

/**
 * @template T
 * @param T $x
 * @return T
 */
function ident($x) { return $x; }

/** @param callable(int): mixed $f */
function withInt($f): mixed { return $f(3); }

$repo = Repo::make();
probe('static-call', $repo);
probe('method-null', $repo->find(0));
probe('method-object', $repo->find(1));
probe('property', $repo->last);
probe('static-property', Repo::$count);
probe('class-constant', Repo::LIMIT);
probe('constant', GREETING);
probe('enum-case', Suit::Hearts);
probe('new-generic', new Box(new Item()));
probe('inherited-constructor', new SubBox(new Item()));
probe('generic-return', (new Box(new Item()))->get());
probe('template-function', ident(1.5));
countInto([1, 2], $k);
probe('param-out', $k);
probe('named-param-out', countInto(count: $n, a: [1]) ?? $n);
probe('first-class-callable', ident(...));
probe('closure', function (int $x) { return $x; });
probe('class-string', Item::class);
withInt(function ($x) { probe('expected-parameter', $x); return $x; });
(new Binder())->run(function () { probe('closure-this', $this); });
(function () { probe('call-receiver', $this); })->call(new Item());
