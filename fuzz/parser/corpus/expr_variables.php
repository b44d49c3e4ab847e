<?php
$a;
$$a;
${'a' . $b};
$a[0][];
$a{1};
$o->p;
$o?->p;
$o->$p;
$o->{$p . 'x'};
Foo::$p;
static::$p;
$c::$p;
Foo::BAR;
Foo::class;
$o::BAR;
FOO;
\Ns\FOO;
namespace\FOO;
true;
"abc"[0];
[1, 2][0];
FOO[1];
Foo::BAR::BAZ;
(new Foo)->p;
