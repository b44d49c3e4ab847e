<?php
namespace App;

require_once __DIR__ . '/lib/helpers.php';
include $dynamic;
define('APP_MODE', 'test');

/**
 * @template T of object
 * @template-covariant U
 * @extends Base<T, array{id: int, name?: string}>
 * @implements \IteratorAggregate<int, U>
 */
class Box extends Base implements \IteratorAggregate
{
    /** @var list<T> */
    private array $items = [];

    /**
     * @param callable(T): bool $filter
     * @param ?int $limit
     * @return static<T>|null
     * @phpstan-assert-if-true non-empty-array<T> $this->items
     */
    public function filter(callable $filter, ?int $limit = null): ?static
    {
        return null;
    }

    /** @return \Closure(int, string...): (int&Countable) */
    public function make(): \Closure
    {
        return fn() => 1;
    }
}
