<?php
function () {};
function &($a, $b,) use ($c, &$d,): int { return $a; };
static function () use ($x) {};
#[A] function () {};
#[A] static fn ($x) => $x;
fn ($x): ?int => $x + 1;
fn &(array $x) => $x;
static fn () => fn () => 1;
