<?php
namespace Foo\Bar;

class Größe extends \Foo\Ba
