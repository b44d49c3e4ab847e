<?php
namespace Foo\Baz;
class B {}
