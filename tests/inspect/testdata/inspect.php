<?php
function f() {
    trait T {}
}
// @phpstan-ignore-next-line
echo self::X;
echo self::Y;
/**
 * @psalm-suppress UndefinedVariable, PhpUnused (reasons)
 */
function g() {
    echo static::Z;
}
use A\Foo;
use B\Foo;
$c = function () {
    class Inner {}
};
parent::m(); // @phpstan-ignore-line SelfStaticOutsideClass
