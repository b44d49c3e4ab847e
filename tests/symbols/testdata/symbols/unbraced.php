<?php
namespace One;
use Lib\Thing;
class A extends Thing {}

namespace Two;
class B extends Thing {}
class_alias(Foo::class, 'Bar\Baz');
