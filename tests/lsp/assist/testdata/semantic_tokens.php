<?php
/**
 * Süß: a summary.
 * @template T of \Countable
 * @param array<int, T> $list the items
 * @return T|null
 * @see {@link Foo::bar()}
 */
function first(array $list) { return $list[0] ?? null; } // FIXME: empty lists
/** @var string $s */
$s = '/** @var int in a string';
