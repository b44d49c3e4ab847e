<?php
namespace Foo\Bar;
class A {}
