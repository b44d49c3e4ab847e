	<?php
class M {
    var $a;
    public static ?int $x = 1, $y;
    protected $z = [];
    final public const int LIMIT = 10;
    const list = 1, static = 2;
    abstract protected function f();
    public static function &g(): static { return $this; }
    private function __construct() {}
    public function list() {}
}
