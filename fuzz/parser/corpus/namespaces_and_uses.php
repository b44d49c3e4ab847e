	<?php
namespace A\B;
use Foo;
use Foo\Bar as Baz, \X\Y, \Z as W;
use function f\g, \h;
use const C\D;
use Grp\{A, B as BB, function c, const DD,};
use function Fu\{a, b,};
use \Lead\{P};
const X = 1, Y = 2;
